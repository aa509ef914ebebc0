/*
 * Hands out the seal key from the keyring or from a key file, and caches each source's key in its
 * own sodium buffer until the process ends. sealKey() returns a cached key at once; otherwise the
 * source's obtain function fills the buffer and sets the state that decides the result. The
 * returned pointer refers to the cache, so callers must not free it.
 */
#include "SealKeys.h"

#include "SealKeyFile.h"
#include "SealKeyring.h"

#include <QDeadlineTimer>

#include <sodium.h>

namespace kelvo {
namespace {

constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// How long the sign-in window may wait for a keyring that is locked or still starting.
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

CachedKey &cached(SealKeySource source)
{
    static CachedKey keyring;
    static CachedKey keyFile;
    return source == SealKeySource::Keyring ? keyring : keyFile;
}

void obtainKeyringKey(CachedKey &key, bool create)
{
    // One deadline spans read and write: a read that takes 2000 ms leaves the write about 1000.
    const QDeadlineTimer deadline(KeyringWaitMs);
    if (key.state == State::Unknown) {
        switch (sealkeyring::readKey(key.buffer(), deadline)) {
        case sealkeyring::Answer::Found:
            key.state = State::Present;
            return;
        case sealkeyring::Answer::Missing:
            // Remembered, so a later call with create set makes a key without reading again.
            key.state = State::Missing;
            break;
        case sealkeyring::Answer::NoKeyring:
            // Final for this process: later calls return null without waiting for the keyring
            // again.
            key.state = State::Unavailable;
            return;
        }
    }
    if (key.state != State::Missing || !create)
        return;
    randombytes_buf(key.buffer(), KeyBytes);
    if (sealkeyring::writeKey(key.buffer(), deadline)) {
        key.state = State::Present;
    } else {
        // What an unstored key sealed might never open in a later run, so the key is wiped, not
        // used.
        sodium_memzero(key.buffer(), KeyBytes);
        key.state = State::Unavailable;
    }
}

void obtainFileKey(CachedKey &key, bool create)
{
    const bool found =
        create ? sealkeyfile::obtainKey(key.buffer()) : sealkeyfile::readKey(key.buffer());
    // Missing is not final here: the next call tries the file again.
    key.state = found ? State::Present : State::Missing;
}

} // namespace

const unsigned char *sealKey(SealKeySource source, bool create)
{
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady)
        return nullptr;
    CachedKey &key = cached(source);
    if (key.state == State::Present)
        return key.buffer();
    // sodium_malloc can fail, and the obtain functions write to the buffer unchecked.
    if (!key.buffer())
        return nullptr;
    if (source == SealKeySource::Keyring)
        obtainKeyringKey(key, create);
    else
        obtainFileKey(key, create);
    return key.state == State::Present ? key.buffer() : nullptr;
}

} // namespace kelvo
