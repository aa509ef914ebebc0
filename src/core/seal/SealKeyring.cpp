// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SealKeyring.h"

#include <sodium.h>

#include <cstring>

namespace kelvo {
namespace {

constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

// How QtKeychain 0.13 (libsecret) stores binary data: its schema's attributes, the value as
// base64 text.
const SecretServiceClient::Attributes &keyAttributes()
{
    static const SecretServiceClient::Attributes attributes{
        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
        {QStringLiteral("server"), QStringLiteral("kelvo")},
        {QStringLiteral("user"), QStringLiteral("password-seal-key")},
        {QStringLiteral("type"), QStringLiteral("base64")}};
    return attributes;
}
const QString Label = QStringLiteral("kelvo");
const QString ContentType = QStringLiteral("text/plain");

void wipe(QByteArray &bytes)
{
    sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace

SealKeyring::Answer SealKeyring::readKey(unsigned char *out)
{
    const auto items = m_service.unlockedItems(keyAttributes());
    if (!items)
        return Answer::NoKeyring;
    if (items->isEmpty())
        return Answer::Missing;
    auto text = m_service.secret(items->first());
    if (!text)
        return Answer::NoKeyring;
    unsigned char key[KeyBytes];
    size_t size = 0;
    const bool decoded =
        sodium_base642bin(key, KeyBytes, text->constData(), size_t(text->size()), nullptr, &size,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
        size == KeyBytes;
    wipe(*text);
    if (decoded)
        std::memcpy(out, key, KeyBytes);
    sodium_memzero(key, KeyBytes);
    // Somebody else's value under our name: a fresh key replaces it.
    return decoded ? Answer::Found : Answer::Missing;
}

bool SealKeyring::writeKey(const unsigned char *key)
{
    const size_t textSize = sodium_base64_encoded_len(KeyBytes, sodium_base64_VARIANT_ORIGINAL);
    QByteArray text(qsizetype(textSize), Qt::Uninitialized);
    sodium_bin2base64(text.data(), textSize, key, KeyBytes, sodium_base64_VARIANT_ORIGINAL);
    text.chop(1); // its NUL
    const bool stored = m_service.store(Label, keyAttributes(), text, ContentType);
    wipe(text);
    return stored;
}

} // namespace kelvo
