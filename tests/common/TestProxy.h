// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

namespace kelvo::test {

// A loopback HTTP proxy of the test's own: it relays plain requests (absolute addresses) and
// opens CONNECT tunnels, and sends every host to this machine, keeping the port, so that a
// service on loopback can be asked under a name that is no loopback name (which the client
// would never send through a proxy). It may ask for credentials, Basic or Digest; its 407
// page reads "ok", so that a client taking it for the service's answer shows it.
class TestProxy : public QObject
{
    Q_OBJECT
public:
    enum class Asks
    {
        Nothing,
        Basic,
        Digest,
    };

    explicit TestProxy(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url() const; // "http://127.0.0.1:PORT"

    void require(Asks scheme, const QString &user = {}, const QString &password = {});
    // Plain requests go on with the client's own Proxy-* headers, as a careless proxy passes
    // them: whatever answers behind it reads them.
    void passHeadersOn() { m_passHeadersOn = true; }

    // Every request head that reached the proxy, and the first lines of those it let through.
    QList<QByteArray> heads() const { return m_heads; }
    QList<QByteArray> relayed() const { return m_relayed; }
    int challenges() const { return m_challenges; } // 407s sent

private:
    struct Connection;
    void onConnection();
    void serve(Connection *connection);
    bool authorized(const QByteArray &head, const QByteArray &method, const QByteArray &target);
    QByteArray challenge() const;
    void relay(Connection *connection, const QByteArray &head, const QByteArray &target);
    void tunnel(Connection *connection, const QByteArray &target);

    QTcpServer m_server;
    Asks m_asks = Asks::Nothing;
    bool m_passHeadersOn = false;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_nonce;
    QList<QByteArray> m_heads;
    QList<QByteArray> m_relayed;
    int m_challenges = 0;
};

} // namespace kelvo::test
