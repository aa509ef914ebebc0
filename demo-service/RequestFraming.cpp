// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RequestFraming.h"

#include <algorithm>
#include <charconv>

namespace kelvo::demo {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isToken(std::string_view text)
{
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               others.find(c) != std::string_view::npos;
    });
}

std::string_view headerBlockOf(std::string_view bytes)
{
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? bytes : bytes.substr(0, end + 2);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool headerLinesClear(std::string_view bytes)
{
    const std::string_view block = headerBlockOf(bytes);
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\r' && (i + 1 == block.size() || block[i + 1] != '\n'))
            return false;
        // Any LF starts a line, as the library reads them.
        if (block[i] == '\n' && i + 1 < block.size() && isBlank(block[i + 1]))
            return false;
    }
    return true;
}

bool fieldLinesWellFormed(std::string_view bytes)
{
    const std::string_view block = headerBlockOf(bytes);
    if (block.find('\0') != std::string_view::npos)
        return false;
    // Each line after the request line.
    std::size_t start = block.find('\n');
    while (start != std::string_view::npos && start + 1 < block.size()) {
        const std::size_t end = block.find('\n', start + 1);
        std::string_view line = block.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return false;
        start = end;
    }
    return true;
}

DeclaredLength declaredLength(const std::vector<std::string> &values)
{
    DeclaredLength declared;
    for (const std::string &value : values) {
        std::string_view rest = value;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = trimmed(rest.substr(0, comma));
            std::uint64_t length = 0;
            const auto [end, error] =
                std::from_chars(item.data(), item.data() + item.size(), length);
            // Digits only: no sign, no blank inside.
            const bool number =
                !item.empty() && error == std::errc() && end == item.data() + item.size();
            if (!number ||
                (declared.kind == DeclaredLength::Kind::Length && declared.length != length))
                return {DeclaredLength::Kind::Invalid, 0};
            declared = {DeclaredLength::Kind::Length, length};
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return declared;
}

} // namespace kelvo::demo
