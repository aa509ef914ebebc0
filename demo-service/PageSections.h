// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvo::demo {

struct Visitor;

// One section page of the service, named by its path (exact case).
struct PageSection
{
    std::string_view path;
    std::string_view title;
    std::string_view lead;
    std::string (*body)(const Visitor &visitor);
};

std::span<const PageSection> pageSections();
const PageSection *findPageSection(std::string_view path);

std::span<const std::string_view> newsHeadlines();

} // namespace kelvo::demo
