// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::demo {

// The wire speaks code page 936; inside, everything is UTF-8.

// UTF-8 of GBK bytes, or nothing when the bytes are not GBK (a bad or missing trail byte, 0xFF).
std::optional<std::string> gbkToUtf8(std::string_view bytes);

// GBK bytes of UTF-8 text; a character GBK cannot hold (or a broken UTF-8 byte) becomes '?'.
std::string utf8ToGbk(std::string_view text);

// Whether every character of the UTF-8 text has a GBK form.
bool fitsGbk(std::string_view text);

// Characters of UTF-8 text, or nothing when it is not UTF-8.
std::optional<std::size_t> utf8Length(std::string_view text);

} // namespace kelvo::demo
