// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::demo {

// What the client's windows can type and its sign-up checks let through: each box holds at most
// 12 characters, the name and the password need at least 6 once trimmed, the contact at least one.
// The service stores no account that a user could not type, or not type again.
enum class AccountField
{
    Name,
    Password,
    Contact
};

// Nothing when the UTF-8 value could come from the windows; otherwise why not, in Chinese.
std::optional<std::string> untypeable(AccountField field, std::string_view value);

} // namespace kelvo::demo
