// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "SecretServiceValue.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace kelvo {

// A conversation with the desktop's Secret Service (org.freedesktop.secrets) on the session
// bus. Each call waits in a local event loop that takes no user input. The service has
// answerMs to answer, counted afresh after each of its prompts; a prompt, once shown, is
// waited for as long as the user takes (SecretServicePrompt). Secrets travel in the "plain"
// session: the session bus is the user's own.
class KELVO_CORE_EXPORT SecretServiceClient
{
public:
    using Attributes = SecretServiceAttributes;

    explicit SecretServiceClient(int answerMs);
    ~SecretServiceClient();
    SecretServiceClient(const SecretServiceClient &) = delete;
    SecretServiceClient &operator=(const SecretServiceClient &) = delete;

    // The unlocked items that carry these attributes, unlocking them if need be; nothing
    // when the service fails, does not answer in time, or the user refuses to unlock.
    std::optional<QList<QDBusObjectPath>> unlockedItems(const Attributes &attributes);
    // The secret of an unlocked item; nothing when it cannot be had.
    std::optional<QByteArray> secret(const QDBusObjectPath &item);
    // Stores the secret in the default collection, creating or unlocking that as need be
    // and replacing an item with the same attributes.
    bool store(const QString &label, const Attributes &attributes, const QByteArray &secret,
               const QString &contentType);

private:
    bool openSession();
    std::optional<QDBusMessage> call(const QString &path, const QString &interface,
                                     const QString &method, const QVariantList &arguments,
                                     const char *signature, QString *error = nullptr);
    // The result of a prompt the user answered; nothing when dismissed or failed.
    std::optional<QVariant> prompt(const QDBusObjectPath &path);
    std::optional<QList<QDBusObjectPath>> unlock(const QList<QDBusObjectPath> &objects);
    std::optional<QDBusObjectPath> defaultCollection();

    QDBusConnection m_bus;
    int m_answerMs;
    QDeadlineTimer m_deadline;
    QString m_owner;
    QDBusObjectPath m_session;
    bool m_gaveUp = false;
};

} // namespace kelvo
