// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace kelvo {

// Who waits for the keyring on a window's behalf: the receiver of SealKeys::settleKeyring that
// also names the window on the display, so that a prompt of the keyring's stands over it (on X11
// the window's id in decimal, as the keyring's prompter reads it; empty where no id can be
// given). The window's own code gives it; core knows no windows. It goes with the window, and
// its waits with it.
class KELVO_CORE_EXPORT KeyringWaiter : public QObject
{
    Q_OBJECT
public:
    explicit KeyringWaiter(QString promptWindow, QObject *parent = nullptr)
        : QObject(parent), m_promptWindow(std::move(promptWindow))
    {}
    const QString &promptWindow() const { return m_promptWindow; }

private:
    QString m_promptWindow;
};

// The two keys a password can be sealed under; the sealed text names the one it used.
enum class SealKeySource
{
    Keyring,
    KeyFile
};

// What the keyring's key is wanted for: opening a seal needs the key the keyring holds;
// sealing needs a key, so a keyring that holds none is given a fresh one.
enum class KeyringUse
{
    Open,
    Seal
};

// The keys of this program's seals, each obtained once and kept (in memory that is locked and
// wiped when it is let go) for as long as the object lives. The key file is read at once; the
// keyring is asked in the background, and its key is known from then on. A keyring that did
// not answer in time, failed, or whose prompt the user dismissed, is not asked again.
class KELVO_CORE_EXPORT SealKeys
{
public:
    SealKeys();
    ~SealKeys();
    SealKeys(const SealKeys &) = delete;
    SealKeys &operator=(const SealKeys &) = delete;

    // The key of that source (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes); nullptr when
    // it cannot be had. Never waits: with create, a missing key file is made at once; the
    // keyring's key is the one settleKeyring() brought, if any.
    const unsigned char *key(SealKeySource source, bool create);

    // Whether key(Keyring, …) already gives what the keyring has for that use: it has answered
    // in this run, or no keyring can be reached from here at all.
    bool keyringSettled(KeyringUse use);
    // Asks the keyring unless that is settled, then runs settled in the event loop, or before
    // returning when nothing was to be asked. Nothing runs once receiver is gone; when every
    // receiver waiting for the keyring has gone, its wait is cancelled and a prompt of its on
    // the screen dismissed. A prompt stands over the window of the latest KeyringWaiter among
    // the receivers. This object must outlive the wait.
    void settleKeyring(KeyringUse use, QObject *receiver, std::function<void()> settled);
    // The user goes on without the keyring (a second click on 登录 while it waits): its wait
    // ends at once, a prompt on the screen is dismissed, and the rest of this run does without
    // it, as after a dismissed prompt. Every receiver waiting is served (by the key file).
    void giveUpKeyring();

private:
    class Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace kelvo
