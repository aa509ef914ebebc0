// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace kelvo {

// A secret as the Secret Service sends it on the bus: (oayays).
struct KELVO_CORE_EXPORT SecretServiceValue
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

KELVO_CORE_EXPORT QDBusArgument &operator<<(QDBusArgument &argument,
                                            const SecretServiceValue &secret);
KELVO_CORE_EXPORT const QDBusArgument &operator>>(const QDBusArgument &argument,
                                                  SecretServiceValue &secret);

// Item attributes: a{ss}.
using SecretServiceAttributes = QMap<QString, QString>;

// Lets QtDBus carry the types above and lists of object paths; safe to call more than once.
KELVO_CORE_EXPORT void registerSecretServiceTypes();

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::SecretServiceValue)
