// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kelvo {

// One conversation with the user's desktop keyring about the seal key (the keyring library's
// SealKeyring): the key looked up, or a fresh one stored. Deleting it cancels whatever it waits
// for and dismisses a prompt of the keyring's on the screen.
class KELVO_CORE_EXPORT KeyringConversation : public QObject
{
    Q_OBJECT
public:
    enum class Answer
    {
        Found,    // the key is in the buffer given
        Missing,  // the keyring holds no key of ours
        Stored,   // the fresh key is in the keyring
        NoKeyring // none answered, it failed, or its prompt was dismissed
    };
    // The buffers given stay until finished, or until this is deleted.
    virtual void start() = 0;
    // The window a prompt shown from now on stands over (KeyringWaiter::promptWindow()).
    virtual void setPromptWindow(const QString &window) = 0;

signals:
    // Once, from the event loop; never after the conversation was deleted.
    void finished(kelvo::KeyringConversation::Answer answer);
};

// The keyring library's side: libsecret, GIO and GObject come with it, so they are loaded only
// when a keyring is first asked for, never at the program's start.
class KeyringBackend
{
public:
    virtual ~KeyringBackend() = default;
    // Why no keyring can be asked from here at all; empty when one can.
    virtual QString unreachable() = 0;
    // Looks the key up into out (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes), or stores
    // key; answerMs for the keyring to answer, counted afresh after each of its prompts.
    virtual std::unique_ptr<KeyringConversation> lookUp(unsigned char *out, int answerMs) = 0;
    virtual std::unique_ptr<KeyringConversation> store(const unsigned char *key, int answerMs) = 0;
};

// The keyring library, loaded from beside this library when its side is first asked for; its
// side goes with this object, its code stays mapped for the run (GLib's and libsecret's types
// are registered for good).
class KeyringLibrary
{
public:
    KeyringLibrary();
    ~KeyringLibrary();
    KeyringLibrary(const KeyringLibrary &) = delete;
    KeyringLibrary &operator=(const KeyringLibrary &) = delete;

    // nullptr when it cannot be loaded, with why (logged once).
    KeyringBackend *backend(QString *why = nullptr);

private:
    bool m_tried = false;
    std::unique_ptr<KeyringBackend> m_backend;
    QString m_why;
};

inline constexpr int KeyringInterfaceVersion = 2;

} // namespace kelvo

// The keyring library's one entry: its side for interface version, or nullptr for another.
#define KELVO_KEYRING_ENTRY "kelvo_keyring_entry"
extern "C" {
using KelvoKeyringEntry = kelvo::KeyringBackend *(*)(int interfaceVersion);
}
