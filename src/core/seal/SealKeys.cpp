// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SealKeys.h"

#include "KeyringLog.h"
#include "SealKeyFile.h"
#include "SealKeyring.h"

#include <QObject>
#include <QPointer>

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace kelvo {
namespace {

constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// How long the keyring may take to answer (it may be starting, or lost behind a prompt nobody
// sees). A prompt of the keyring's own on the screen is waited for until the user answers it.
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
    void wipe()
    {
        if (m_bytes)
            sodium_memzero(m_bytes, KeyBytes);
    }
    State state = State::Unknown;

private:
    unsigned char *m_bytes = nullptr;
};

struct Waiter
{
    QPointer<QObject> receiver;
    KeyringUse use;
    std::function<void()> settled;
    QMetaObject::Connection gone;
    QString promptWindow; // of a KeyringWaiter
};

} // namespace

// The two keys, and those who wait for the keyring's. One conversation with the keyring at a
// time; its answer serves every receiver whose use it settles.
class SealKeys::Cache : public QObject
{
public:
    ~Cache() override
    {
        for (const Waiter &waiter : m_waiters)
            disconnect(waiter.gone);
    }

    bool settled(KeyringUse use) const
    {
        switch (keyring.state) {
        case State::Present:
        case State::Unavailable:
            return true;
        case State::Missing:
            return use == KeyringUse::Open;
        case State::Unknown:
            return false;
        }
        return false;
    }

    // A keyring that cannot be reached at all is settled without asking it.
    void checkReachable()
    {
        if (keyring.state != State::Unknown || m_reachableChecked)
            return;
        m_reachableChecked = true;
        QString why = SealKeyring::unreachable();
        if (why.isEmpty() && (sodium_init() < 0 || !keyring.buffer()))
            why = QStringLiteral("no locked memory for its key");
        if (why.isEmpty())
            return;
        qCWarning(lcKeyring, "no keyring is asked (%s): the seal key file is used instead",
                  qUtf8Printable(why));
        keyring.state = State::Unavailable;
    }

    void wait(KeyringUse use, QObject *receiver, std::function<void()> settled)
    {
        const auto *window = qobject_cast<const KeyringWaiter *>(receiver);
        Waiter waiter{
            receiver, use, std::move(settled), {}, window ? window->promptWindow() : QString()};
        waiter.gone = connect(receiver, &QObject::destroyed, this, [this] { dropGone(); });
        m_waiters.push_back(std::move(waiter));
        if (m_conversation)
            m_conversation->setPromptWindow(promptWindow());
        advance();
    }

    // The user goes on without the keyring: as a dismissed prompt, without waiting for the
    // keyring to say so (a broken one never does).
    void giveUp()
    {
        if (!m_conversation)
            return; // its answer is on its way to the receivers
        qCWarning(lcKeyring, "the user went on without the keyring: the seal key file is used "
                             "instead");
        m_conversation.reset(); // cancels, and dismisses its prompt
        keyring.wipe();
        keyring.state = State::Unavailable;
        serveSettled();
    }

    CachedKey keyring;
    CachedKey keyFile;

private:
    void advance()
    {
        if (m_conversation)
            return; // its answer moves on
        serveSettled();
        if (m_waiters.empty())
            return;
        if (keyring.state == State::Unknown) {
            m_conversation = SealKeyring::lookUp(keyring.buffer(), KeyringWaitMs);
        } else {
            // Missing, and somebody wants to seal.
            randombytes_buf(keyring.buffer(), KeyBytes);
            m_conversation = SealKeyring::store(keyring.buffer(), KeyringWaitMs);
        }
        connect(m_conversation.get(), &SealKeyring::finished, this,
                [this](SealKeyring::Answer answer) { answered(answer); });
        m_conversation->setPromptWindow(promptWindow());
        m_conversation->start();
    }

    void answered(SealKeyring::Answer answer)
    {
        m_conversation.release()->deleteLater();
        switch (answer) {
        case SealKeyring::Answer::Found:
        case SealKeyring::Answer::Stored:
            keyring.state = State::Present;
            break;
        case SealKeyring::Answer::Missing:
            keyring.wipe();
            keyring.state = State::Missing;
            break;
        case SealKeyring::Answer::NoKeyring:
            keyring.wipe();
            keyring.state = State::Unavailable;
            break;
        }
        advance();
    }

    void serveSettled()
    {
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (!settled(it->use)) {
                ++it;
                continue;
            }
            disconnect(it->gone);
            // From the event loop, not from inside libsecret's callback or this loop.
            QMetaObject::invokeMethod(
                this,
                [receiver = it->receiver, settled = std::move(it->settled)] {
                    if (receiver)
                        settled();
                },
                Qt::QueuedConnection);
            it = m_waiters.erase(it);
        }
    }

    void dropGone()
    {
        std::erase_if(m_waiters, [](const Waiter &waiter) { return waiter.receiver.isNull(); });
        if (m_waiters.empty() && m_conversation) {
            qCDebug(lcKeyring, "nobody waits for the keyring any more: its wait is given up");
            m_conversation.reset(); // cancels, and dismisses its prompt
        } else if (m_conversation) {
            m_conversation->setPromptWindow(promptWindow());
        }
    }

    // The window of the latest waiter that named one.
    QString promptWindow() const
    {
        const auto named =
            std::find_if(m_waiters.rbegin(), m_waiters.rend(),
                         [](const Waiter &waiter) { return !waiter.promptWindow.isEmpty(); });
        return named == m_waiters.rend() ? QString() : named->promptWindow;
    }

    std::vector<Waiter> m_waiters;
    std::unique_ptr<SealKeyring> m_conversation;
    bool m_reachableChecked = false;
};

SealKeys::SealKeys() : m_cache(std::make_unique<Cache>()) {}

SealKeys::~SealKeys() = default;

const unsigned char *SealKeys::key(SealKeySource source, bool create)
{
    // Safe to call again; it sets up libsodium's random source once per process.
    if (sodium_init() < 0)
        return nullptr;
    if (source == SealKeySource::Keyring) {
        CachedKey &key = m_cache->keyring;
        return key.state == State::Present ? key.buffer() : nullptr;
    }
    CachedKey &key = m_cache->keyFile;
    if (key.state != State::Present && key.buffer()) {
        const bool found =
            create ? sealkeyfile::obtainKey(key.buffer()) : sealkeyfile::readKey(key.buffer());
        key.state = found ? State::Present : State::Missing;
    }
    return key.state == State::Present ? key.buffer() : nullptr;
}

bool SealKeys::keyringSettled(KeyringUse use)
{
    m_cache->checkReachable();
    return m_cache->settled(use);
}

void SealKeys::giveUpKeyring()
{
    m_cache->giveUp();
}

void SealKeys::settleKeyring(KeyringUse use, QObject *receiver, std::function<void()> settled)
{
    if (keyringSettled(use)) {
        settled();
        return;
    }
    if (receiver)
        m_cache->wait(use, receiver, std::move(settled));
}

} // namespace kelvo
