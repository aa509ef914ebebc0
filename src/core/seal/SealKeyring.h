// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "SecretServiceClient.h"

namespace kelvo {

// The seal key kept in the user's desktop keyring, in the item that earlier versions stored
// through QtKeychain (so either finds the other's key). The keyring has answerMs to answer;
// its own prompts are waited for until the user answers them (SecretServiceClient). A keyring
// that does not answer in time counts as no keyring.
class KELVO_CORE_EXPORT SealKeyring
{
public:
    enum class Answer
    {
        Found,
        Missing,
        NoKeyring
    };

    explicit SealKeyring(int answerMs) : m_service(answerMs) {}

    // The key is copied into out, which holds crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes.
    Answer readKey(unsigned char *out);
    bool writeKey(const unsigned char *key);

private:
    SecretServiceClient m_service;
};

} // namespace kelvo
