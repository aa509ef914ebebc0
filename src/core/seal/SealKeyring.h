// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "KeyringService.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// NOLINTBEGIN(bugprone-reserved-identifier): the struct tags are GLib's own.
using GAsyncResult = struct _GAsyncResult;
using GCancellable = struct _GCancellable;
using GObject = struct _GObject;
// NOLINTEND(bugprone-reserved-identifier)

namespace kelvo {

// One conversation with the user's desktop keyring about the seal key, through libsecret, whose
// answers come in Qt's event loop (Qt's GLib event dispatcher on GLib's default context): the
// key is looked up, or a fresh one stored. The key lives in the item that earlier versions
// stored through QtKeychain's Secret Service backend (its schema and attributes, the key as
// base64 text in the default keyring), so a key stored that way is found. On Plasma QtKeychain
// used KWallet instead: a key stored there is not found, and a fresh one takes its place.
//
// The keyring has answerMs to answer, counted afresh after each of its prompts; a prompt that
// the keyring shows is waited for as long as the user takes. Deleting the conversation cancels
// whatever it waits for and dismisses a prompt on the screen. Secrets travel in the encrypted
// session wherever the keyring offers one.
class SealKeyring : public QObject, private keyringservice::PromptListener
{
    Q_OBJECT
public:
    enum class Answer
    {
        Found,    // the key is in out
        Missing,  // the keyring holds no key of ours
        Stored,   // the fresh key is in the keyring
        NoKeyring // none answered, it failed, or its prompt was dismissed
    };

    // Why no keyring can be asked from here at all (not the main thread, Qt's event loop not
    // GLib's, no session bus); empty when one can. Decided at once, without asking anything.
    static QString unreachable();

    // Looks the key up into out (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes).
    static std::unique_ptr<SealKeyring> lookUp(unsigned char *out, int answerMs);
    // Stores key in the default keyring, replacing an item of ours.
    static std::unique_ptr<SealKeyring> store(const unsigned char *key, int answerMs);
    ~SealKeyring() override;

    // out and key must stay until finished, or until this is deleted.
    void start();
    // The window a prompt shown from now on stands over (KeyringWaiter::promptWindow()).
    void setPromptWindow(const QString &window) { m_promptWindow = window.toUtf8(); }

signals:
    // Once, from the event loop; never after the conversation was deleted.
    void finished(kelvo::SealKeyring::Answer answer);

private:
    enum class Task
    {
        LookUp,
        Store
    };
    SealKeyring(Task task, unsigned char *out, const unsigned char *key, int answerMs);

    // The conversation behind a callback's guard (which it deletes), unless deleted or done.
    static SealKeyring *alive(void *guard);
    static void connected(GObject *source, GAsyncResult *result, void *self);
    static void opened(GObject *source, GAsyncResult *result, void *self);
    static void lookedUp(GObject *source, GAsyncResult *result, void *self);
    static void stored(GObject *source, GAsyncResult *result, void *self);
    void promptRequested(SecretPrompt *prompt) override;
    void promptEnded(bool answered) override;
    QByteArray promptWindow() const override { return m_promptWindow; }
    void promptShown();
    void timedOut();
    void fail(const char *what, const QString &why);
    void finish(Answer answer);
    void letGo();

    Task m_task;
    unsigned char *m_out;
    const unsigned char *m_key;
    int m_answerMs;
    GCancellable *m_cancellable;
    GDBusConnection *m_bus = nullptr;
    SecretService *m_service = nullptr;
    QTimer m_answerTimer;
    std::unique_ptr<keyringservice::PromptShownWatch> m_promptWatch;
    QByteArray m_promptWindow;
    bool m_done = false;
};

} // namespace kelvo
