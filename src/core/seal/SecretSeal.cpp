// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SecretSeal.h"

#include <QByteArray>
#include <QObject>

#include <sodium.h>

namespace kelvo {
namespace {

// Version 1, then which key sealed it, then the nonce and the ciphertext in unpadded URL-safe
// base64. The prefix is bound into the seal as associated data.
const QByteArray KeyringPrefix = QByteArrayLiteral("K1R.");
const QByteArray KeyFilePrefix = QByteArrayLiteral("K1F.");
constexpr int Base64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr size_t NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const QByteArray &prefixOf(SealKeySource source)
{
    return source == SealKeySource::Keyring ? KeyringPrefix : KeyFilePrefix;
}

void wipe(QByteArray &bytes)
{
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

QString SealedPasswordWith(SealKeys &keys, SealKeySource source, const QString &password)
{
    if (password.isEmpty())
        return {};
    const unsigned char *key = keys.key(source, true);
    if (!key)
        return {};
    const QByteArray &prefix = prefixOf(source);
    QByteArray plain = password.toUtf8();
    QByteArray sealed(qsizetype(NonceBytes + size_t(plain.size()) + TagBytes), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, NonceBytes);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NonceBytes, &sealedSize, reinterpret_cast<const unsigned char *>(plain.constData()),
        size_t(plain.size()), reinterpret_cast<const unsigned char *>(prefix.constData()),
        size_t(prefix.size()), nullptr, nonce, key);
    wipe(plain);

    const size_t textSize = sodium_base64_encoded_len(size_t(sealed.size()), Base64Variant);
    QByteArray text(qsizetype(textSize), Qt::Uninitialized);
    sodium_bin2base64(text.data(), textSize, nonce, size_t(sealed.size()), Base64Variant);
    text.chop(1); // its NUL
    return QString::fromLatin1(prefix + text);
}

QString SealedPassword(SealKeys &keys, const QString &password)
{
    QString sealed = SealedPasswordWith(keys, SealKeySource::Keyring, password);
    if (!sealed.isEmpty())
        return sealed;
    return SealedPasswordWith(keys, SealKeySource::KeyFile, password);
}

bool IsSealedForm(const QString &text)
{
    const bool prefixed = text.startsWith(QLatin1String(KeyringPrefix)) ||
                          text.startsWith(QLatin1String(KeyFilePrefix));
    if (!prefixed || text.size() <= KeyringPrefix.size())
        return false;
    for (const QChar c : QStringView(text).sliced(KeyringPrefix.size())) {
        const char16_t u = c.unicode();
        const bool base64 = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                            (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!base64)
            return false;
    }
    return true;
}

bool IsKeyringSeal(const QString &text)
{
    return text.startsWith(QLatin1String(KeyringPrefix));
}

std::optional<QString> UnsealedPassword(SealKeys &keys, const QString &sealed)
{
    const QByteArray text = sealed.toLatin1();
    SealKeySource source;
    if (text.startsWith(KeyringPrefix))
        source = SealKeySource::Keyring;
    else if (text.startsWith(KeyFilePrefix))
        source = SealKeySource::KeyFile;
    else
        return std::nullopt;
    const QByteArray &prefix = prefixOf(source);
    const QByteArray encoded = text.sliced(prefix.size());

    QByteArray bytes(encoded.size(), Qt::Uninitialized); // base64 never grows when decoded
    size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bytes.data()), size_t(bytes.size()),
                          encoded.constData(), size_t(encoded.size()), nullptr, &size, nullptr,
                          Base64Variant) != 0 ||
        size < NonceBytes + TagBytes)
        return std::nullopt;
    const unsigned char *key = keys.key(source, false);
    if (!key)
        return std::nullopt;

    const auto *nonce = reinterpret_cast<const unsigned char *>(bytes.constData());
    QByteArray plain(qsizetype(size - NonceBytes - TagBytes), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainSize, nullptr,
            nonce + NonceBytes, size - NonceBytes,
            reinterpret_cast<const unsigned char *>(prefix.constData()), size_t(prefix.size()),
            nonce, key) != 0)
        return std::nullopt;
    const QString password = QString::fromUtf8(plain);
    wipe(plain);
    return password;
}

void SealPassword(SealKeys &keys, const QString &password, QObject *receiver,
                  std::function<void(const QString &sealed)> sealed)
{
    if (password.isEmpty()) {
        sealed(QString());
        return;
    }
    keys.settleKeyring(KeyringUse::Seal, receiver, [&keys, password, sealed = std::move(sealed)] {
        sealed(SealedPassword(keys, password));
    });
}

void OpenSealedPassword(SealKeys &keys, const QString &sealed, QObject *receiver,
                        std::function<void(const std::optional<QString> &password)> opened)
{
    if (!IsKeyringSeal(sealed)) {
        opened(UnsealedPassword(keys, sealed));
        return;
    }
    keys.settleKeyring(KeyringUse::Open, receiver, [&keys, sealed, opened = std::move(opened)] {
        opened(UnsealedPassword(keys, sealed));
    });
}

} // namespace kelvo
