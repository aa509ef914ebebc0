// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SealKeys.h"

#include "SealKeyFile.h"
#include "SealKeyring.h"

#include <sodium.h>

namespace kelvo {
namespace {

constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// How long the sign-in window may wait for a keyring that is still starting or does not
// answer. A prompt of the keyring's own is waited for until the user answers it.
constexpr int KeyringWaitMs = 3000;

enum class State
{
    Unknown,
    Present,
    Missing,
    Unavailable
};

class CachedKey
{
public:
    ~CachedKey()
    {
        if (m_bytes)
            sodium_free(m_bytes); // wipes them
    }
    unsigned char *buffer()
    {
        if (!m_bytes)
            m_bytes = static_cast<unsigned char *>(sodium_malloc(KeyBytes));
        return m_bytes;
    }
    State state = State::Unknown;

private:
    unsigned char *m_bytes = nullptr;
};

void obtainKeyringKey(CachedKey &key, bool create)
{
    SealKeyring keyring(KeyringWaitMs);
    if (key.state == State::Unknown) {
        switch (keyring.readKey(key.buffer())) {
        case SealKeyring::Answer::Found:
            key.state = State::Present;
            return;
        case SealKeyring::Answer::Missing:
            key.state = State::Missing;
            break;
        case SealKeyring::Answer::NoKeyring:
            key.state = State::Unavailable;
            return;
        }
    }
    if (key.state != State::Missing || !create)
        return;
    randombytes_buf(key.buffer(), KeyBytes);
    if (keyring.writeKey(key.buffer())) {
        key.state = State::Present;
    } else {
        sodium_memzero(key.buffer(), KeyBytes);
        key.state = State::Unavailable;
    }
}

void obtainFileKey(CachedKey &key, bool create)
{
    const bool found =
        create ? sealkeyfile::obtainKey(key.buffer()) : sealkeyfile::readKey(key.buffer());
    key.state = found ? State::Present : State::Missing;
}

} // namespace

struct SealKeys::Cache
{
    CachedKey keyring;
    CachedKey keyFile;
};

SealKeys::SealKeys() : m_cache(std::make_unique<Cache>()) {}

SealKeys::~SealKeys() = default;

const unsigned char *SealKeys::key(SealKeySource source, bool create)
{
    // Safe to call again; it sets up libsodium's random source once per process.
    if (sodium_init() < 0)
        return nullptr;
    CachedKey &key = source == SealKeySource::Keyring ? m_cache->keyring : m_cache->keyFile;
    if (key.state == State::Present)
        return key.buffer();
    if (!key.buffer())
        return nullptr;
    if (source == SealKeySource::Keyring)
        obtainKeyringKey(key, create);
    else
        obtainFileKey(key, create);
    return key.state == State::Present ? key.buffer() : nullptr;
}

bool SealKeys::asked(SealKeySource source) const
{
    const CachedKey &key = source == SealKeySource::Keyring ? m_cache->keyring : m_cache->keyFile;
    return key.state != State::Unknown;
}

} // namespace kelvo
