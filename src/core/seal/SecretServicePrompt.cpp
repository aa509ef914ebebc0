// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SecretServicePrompt.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace kelvo {
namespace {

const QString PromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");

} // namespace

SecretServicePrompt::SecretServicePrompt(const QDBusConnection &bus, const QString &owner,
                                         const QString &path)
    : m_bus(bus), m_owner(owner), m_path(path)
{}

SecretServicePrompt::Outcome SecretServicePrompt::run(int acknowledgeMs)
{
    // The owner's unique name ends with its process: a keyring that quits or restarts takes
    // its prompt with it.
    QDBusServiceWatcher gone(m_owner, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(&gone, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(Outcome::Failed); });
    // Listening starts before the prompt shows, so that an answer cannot slip past.
    if (!m_bus.connect(m_owner, m_path, PromptInterface, QStringLiteral("Completed"), this,
                       SLOT(completed(QDBusMessage))))
        return Outcome::Failed;

    QDBusMessage show =
        QDBusMessage::createMethodCall(m_owner, m_path, PromptInterface, QStringLiteral("Prompt"));
    show << QString(); // no parent window id: the keyring centres its own window
    QDBusPendingCallWatcher shown(m_bus.asyncCall(show, acknowledgeMs));
    connect(&shown, &QDBusPendingCallWatcher::finished, this, [this, &shown] {
        if (shown.isError())
            finish(Outcome::Failed);
    });
    if (!m_done)
        m_loop.exec(QEventLoop::ExcludeUserInputEvents);

    m_bus.disconnect(m_owner, m_path, PromptInterface, QStringLiteral("Completed"), this,
                     SLOT(completed(QDBusMessage)));
    if (m_outcome == Outcome::Failed) {
        QDBusMessage dismiss = QDBusMessage::createMethodCall(m_owner, m_path, PromptInterface,
                                                              QStringLiteral("Dismiss"));
        m_bus.send(dismiss);
    }
    return m_outcome;
}

void SecretServicePrompt::completed(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (message.signature() != QLatin1String("bv")) {
        finish(Outcome::Failed);
        return;
    }
    if (arguments.at(0).toBool()) {
        finish(Outcome::Dismissed);
        return;
    }
    m_result = qvariant_cast<QDBusVariant>(arguments.at(1)).variant();
    finish(Outcome::Answered);
}

void SecretServicePrompt::finish(Outcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_outcome = outcome;
    m_loop.quit();
}

} // namespace kelvo
