// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace kelvo::demo {

// The pages under "/compat/" that use the old embedded browser's idioms, one or more each, as
// the service's pages of that time did. Each says in its title whether its idiom worked
// ("ok", "ready" before the user's part, "fail: …" with what went wrong), so that the client's
// tests can drive them in its content view. Static, UTF-8 here (GBK on the wire).
struct CompatPage
{
    std::string_view path; // under the root, "compat/…"
    std::string_view type; // the Content-Type
    std::string_view body;
};

const CompatPage *findCompatPage(std::string_view path);

} // namespace kelvo::demo
