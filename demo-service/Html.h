// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace kelvo::demo {

// Text for HTML content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace kelvo::demo
