// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Password.h"

#include <semaphore>
#include <sodium.h>

namespace kelvo::demo {
namespace {

// Each hash takes 64 MiB for a moment; a burst of sign-ins must not add up to an exhausted machine.
std::counting_semaphore<2> &hashSlots()
{
    static std::counting_semaphore<2> slots(2);
    return slots;
}

class HashSlot
{
public:
    HashSlot() { hashSlots().acquire(); }
    ~HashSlot() { hashSlots().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;
};

} // namespace

std::optional<std::string> hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

bool verifyPassword(const std::string &stored, std::string_view password)
{
    HashSlot slot;
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

} // namespace kelvo::demo
