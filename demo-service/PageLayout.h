// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "Database.h"

#include <optional>
#include <string>

namespace kelvo::demo {

// Who asks for a page: the user of a valid session cookie, with the account when it could be read.
struct Visitor
{
    std::optional<std::string> name;
    std::optional<AccountRecord> account;
};

struct PageSection;

// Every page is UTF-8 here; the service converts it to GBK on the way out.
std::string renderSectionPage(const PageSection &section, const Visitor &visitor);
std::string renderNewsStrip();
std::string renderErrorPage(int status);

} // namespace kelvo::demo
