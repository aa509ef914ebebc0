// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Query.h"

#include "Gbk.h"

namespace kelvo::demo {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <typename Visit> void forEachPair(std::string_view raw, Visit visit)
{
    // Every segment counts, empty ones too, so that a masked query keeps its shape.
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = raw.find('&', start);
        const std::string_view pair = raw.substr(start, amp == raw.npos ? raw.npos : amp - start);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            visit(pair, std::string_view{}, false);
        else
            visit(pair.substr(0, eq), pair.substr(eq + 1), true);
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
}

} // namespace

Target splitTarget(std::string_view target)
{
    Target out;
    const std::size_t mark = target.find('?');
    out.path = target.substr(0, mark);
    if (mark != std::string_view::npos) {
        out.query = target.substr(mark + 1);
        out.hasQuery = true;
    }
    return out;
}

std::string percentDecode(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

Query::Query(std::string_view raw)
{
    forEachPair(raw, [this](std::string_view key, std::string_view value, bool) {
        if (!key.empty() || !value.empty())
            m_pairs.emplace_back(percentDecode(key), percentDecode(value));
    });
}

std::optional<std::string> Query::bytes(std::string_view key) const
{
    for (const auto &[k, v] : m_pairs) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

std::optional<std::string> Query::text(std::string_view key) const
{
    const std::optional<std::string> raw = bytes(key);
    if (!raw)
        return std::nullopt;
    return gbkToUtf8(*raw);
}

std::string maskPasswords(std::string_view rawQuery)
{
    std::string out;
    out.reserve(rawQuery.size());
    bool first = true;
    forEachPair(rawQuery, [&](std::string_view key, std::string_view value, bool hasValue) {
        if (!first)
            out += '&';
        first = false;
        out += key;
        if (hasValue) {
            out += '=';
            // The key may itself arrive percent-encoded; the password must never reach the log.
            out += percentDecode(key) == "upass" ? std::string_view("***") : value;
        }
    });
    return out;
}

} // namespace kelvo::demo
