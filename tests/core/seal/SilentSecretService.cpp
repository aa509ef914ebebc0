// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SilentSecretService.h"

#include <QDBusConnection>

namespace kelvo::keyringtest {

namespace {
const QString ConnectionName = QStringLiteral("silent secret service");
}

SilentSecretService::~SilentSecretService()
{
    if (m_connected)
        QDBusConnection::disconnectFromBus(ConnectionName);
}

bool SilentSecretService::serveOn(const QString &busAddress)
{
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, ConnectionName);
    m_connected = true;
    return connection.isConnected() &&
           connection.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
           connection.registerService(QStringLiteral("org.freedesktop.secrets"));
}

bool SilentSecretService::handleMessage(const QDBusMessage &, const QDBusConnection &)
{
    if (++m_calls == 1 && m_firstCall)
        m_firstCall();
    return true; // taken, never answered
}

} // namespace kelvo::keyringtest
