// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kelvo {

// One of the keyring's own prompts (org.freedesktop.Secret.Prompt): a password to choose for a
// new keyring, or to unlock one. Once the service has shown it, its answer is waited for as long
// as the user takes, in a local event loop that takes no user input: windows keep painting and
// no second request can start meanwhile. A service that does not acknowledge the prompt within
// its bound, or that leaves the bus, ends the wait; the prompt is then dismissed, so that none
// is left on the screen.
class KELVO_CORE_EXPORT SecretServicePrompt : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Answered,
        Dismissed,
        Failed
    };

    // owner: the unique bus name of the service that made the prompt.
    SecretServicePrompt(const QDBusConnection &bus, const QString &owner, const QString &path);

    Outcome run(int acknowledgeMs);
    // What the answered prompt made (a collection, an item, the unlocked objects).
    QVariant result() const { return m_result; }

private slots:
    void completed(const QDBusMessage &message);

private:
    void finish(Outcome outcome);

    QDBusConnection m_bus;
    QString m_owner;
    QString m_path;
    QEventLoop m_loop;
    bool m_done = false;
    Outcome m_outcome = Outcome::Failed;
    QVariant m_result;
};

} // namespace kelvo
