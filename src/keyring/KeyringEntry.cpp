// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The keyring library's entry: the one symbol it exports.
#include "SealKeyring.h"

#include "seal/KeyringLog.h"

namespace {

class SecretServiceBackend final : public kelvo::KeyringBackend
{
public:
    QString unreachable() override { return kelvo::SealKeyring::unreachable(); }
    std::unique_ptr<kelvo::KeyringConversation> lookUp(unsigned char *out, int answerMs) override
    {
        return kelvo::SealKeyring::lookUp(out, answerMs);
    }
    std::unique_ptr<kelvo::KeyringConversation> store(const unsigned char *key,
                                                      int answerMs) override
    {
        return kelvo::SealKeyring::store(key, answerMs);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT kelvo::KeyringBackend *kelvo_keyring_entry(int version)
{
    if (version != kelvo::KeyringInterfaceVersion) {
        qCWarning(kelvo::lcKeyring,
                  "the keyring library is asked for interface version %d, "
                  "and is built for version %d",
                  version, kelvo::KeyringInterfaceVersion);
        return nullptr;
    }
    return new SecretServiceBackend;
}
