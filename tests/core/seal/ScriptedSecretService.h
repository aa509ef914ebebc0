// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "SecretServiceTypes.h"
#include "ServiceSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kelvo::keyringtest {

// A Secret Service of the test's own on a private bus, as gnome-keyring behaves: one
// collection that is the default (or none yet), items in memory, secrets that travel in the
// encrypted session (or in the plain one, where the service offers only that), and prompts
// that a script answers in place of the user, some time after the keyring has shown them.
class ScriptedSecretService : public QDBusVirtualObject
{
public:
    enum class Keyring
    {
        NoDefault,   // no default collection yet: storing means choosing a keyring password
        Locked,      // the default collection is locked
        AsksPerItem, // unlocked, but every new item needs the user's consent
        // The default alias names a collection that is not there (its keyring file is gone):
        // storing fails without a prompt.
        DefaultGone,
    };
    enum class User
    {
        Answers,            // after answerAfterMs
        Dismisses,          // after answerAfterMs
        KeyringQuits,       // after answerAfterMs the keyring's process ends
        NeverSeesThePrompt, // the keyring does not even acknowledge showing it
        AnswersWhenTold,    // once answerOpenPrompts() is called
        NeverCompletes,     // the prompt shows and never ends, not even when dismissed
    };
    struct Item
    {
        QString label;
        SecretServiceAttributes attributes;
        QByteArray value;
        QString contentType;
    };

    ScriptedSecretService(Keyring keyring, User user, int answerAfterMs);
    ~ScriptedSecretService() override;
    // Connects to the bus and takes the service's name.
    bool start(const QString &busAddress);

    // Only the "plain" session, as a keyring built without encryption.
    void offerPlainSessionOnly() { m_plainOnly = true; }

    void addItem(const Item &item);
    QList<Item> items() const { return m_items.values(); }
    int promptsShown() const { return m_promptsShown; }
    // The window each prompt was to stand over (Prompt's window-id), in order.
    QStringList promptWindows() const { return m_promptWindows; }
    // Called each time the keyring shows a prompt, while the client waits for its answer.
    void setPromptShownHook(std::function<void()> hook) { m_promptShown = std::move(hook); }
    // The user answers every prompt on the screen (AnswersWhenTold).
    void answerOpenPrompts();
    int promptsOpen() const { return int(m_open.size()); }
    // How often a client dismissed a prompt (Prompt.Dismiss).
    int dismissals() const { return m_dismissals; }
    // The session algorithms clients asked for, refused ones included, in order.
    QStringList sessionsAsked() const { return m_sessionsAsked; }
    // Each secret a client stored, as it travelled on the bus.
    QList<QByteArray> secretsReceived() const { return m_secretsReceived; }
    // Requests that arrived while one of the keyring's prompts was on the screen.
    int callsDuringPrompts() const { return m_callsDuringPrompts; }
    // Every call received, "Interface.Method path", for messages of failed checks.
    QString log() const { return m_log.join(QLatin1Char('\n')); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection bus() const { return QDBusConnection(m_connectionName); }
    void reply(const QDBusMessage &message, const QVariantList &arguments);
    void fail(const QDBusMessage &message, const QString &name, const QString &text);
    // A prompt that does `action` once answered; its path.
    QString makePrompt(const std::function<QVariant()> &action);
    void complete(const QString &prompt, bool dismissed, const QVariant &result);
    void answerLater(const QString &prompt);

    void service(const QDBusMessage &message);
    void collection(const QDBusMessage &message);
    void getSecrets(const QDBusMessage &message);
    void item(const QDBusMessage &message);
    void prompt(const QDBusMessage &message);
    void session(const QDBusMessage &message);
    QString storeItem(const Item &item);

    Keyring m_keyring;
    User m_user;
    int m_answerAfterMs;
    QString m_connectionName;
    bool m_hasDefault;
    bool m_locked;
    QMap<QString, Item> m_items;
    QMap<QString, std::function<QVariant()>> m_prompts; // made, not yet completed
    QStringList m_open;                                 // shown, not yet completed
    bool m_plainOnly = false;
    QMap<QString, ServiceSession> m_sessions;
    QStringList m_sessionsAsked;
    QList<QByteArray> m_secretsReceived;
    int m_dismissals = 0;
    int m_promptsShown = 0;
    QStringList m_promptWindows;
    int m_callsDuringPrompts = 0;
    int m_counter = 0;
    QStringList m_log;
    std::function<void()> m_promptShown;
};

} // namespace kelvo::keyringtest
