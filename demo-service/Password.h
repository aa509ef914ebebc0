// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::demo {

// Argon2id through libsodium's crypto_pwhash_str (salt and parameters inside the result).
// sodium_init() must have succeeded first.
std::optional<std::string> hashPassword(std::string_view password);
bool verifyPassword(const std::string &stored, std::string_view password);

} // namespace kelvo::demo
