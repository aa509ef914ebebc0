// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::demo {

// A request target split at the first '?', both parts exactly as received.
struct Target
{
    std::string_view path;
    std::string_view query;
    bool hasQuery = false;
};
Target splitTarget(std::string_view target);

// "%XX" to its byte. A '+' stays a '+' (the client writes a blank as %20), and a '%' that is not
// followed by two hex digits stays as it is.
std::string percentDecode(std::string_view raw);

// The pairs of a raw query string, keys and values decoded to bytes (still GBK).
class Query
{
public:
    explicit Query(std::string_view raw);

    // The bytes of the first pair with this key; a key without "=" has an empty value.
    std::optional<std::string> bytes(std::string_view key) const;
    // The first value with this key as UTF-8; nothing when it is missing or not GBK.
    std::optional<std::string> text(std::string_view key) const;

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// The raw query with every value of the key "upass" written as "***".
std::string maskPasswords(std::string_view rawQuery);

} // namespace kelvo::demo
