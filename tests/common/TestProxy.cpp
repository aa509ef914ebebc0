// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TestProxy.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

namespace kelvo::test {
namespace {

const QByteArray Realm = "kelvo-test";

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The fields of a Digest answer: name="value" or name=value, joined by commas.
QHash<QByteArray, QByteArray> digestFields(QByteArray text)
{
    QHash<QByteArray, QByteArray> fields;
    while (!text.isEmpty()) {
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            break;
        const QByteArray name = text.left(equals).trimmed().toLower();
        text = text.mid(equals + 1).trimmed();
        QByteArray value;
        if (text.startsWith('"')) {
            const qsizetype end = text.indexOf('"', 1);
            value = text.mid(1, end - 1);
            text = end < 0 ? QByteArray() : text.mid(end + 1);
        } else {
            const qsizetype end = text.indexOf(',');
            value = text.left(end).trimmed();
            text = end < 0 ? QByteArray() : text.mid(end);
        }
        fields.insert(name, value);
        const qsizetype comma = text.indexOf(',');
        text = comma < 0 ? QByteArray() : text.mid(comma + 1);
    }
    return fields;
}

} // namespace

struct TestProxy::Connection
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray pending;
    bool piping = false;
};

TestProxy::TestProxy(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestProxy::onConnection);
}

bool TestProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void TestProxy::require(Asks scheme, const QString &user, const QString &password)
{
    m_asks = scheme;
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray TestProxy::challenge() const
{
    if (m_asks == Asks::Basic)
        return "Proxy-Authenticate: Basic realm=\"" + Realm + "\"\r\n";
    return "Proxy-Authenticate: Digest realm=\"" + Realm + "\", nonce=\"" + m_nonce +
           "\", qop=\"auth\", algorithm=MD5\r\n";
}

bool TestProxy::authorized(const QByteArray &head, const QByteArray &method,
                           const QByteArray &target)
{
    const QByteArray given = headerValue(head, "Proxy-Authorization");
    switch (m_asks) {
    case Asks::Nothing:
        return true;
    case Asks::Basic:
        return given == "Basic " + (m_user + ':' + m_password).toBase64();
    case Asks::Digest: {
        if (!given.startsWith("Digest "))
            return false;
        const QHash<QByteArray, QByteArray> f = digestFields(given.mid(7));
        // The uri names the request's target; for a plain request clients send the whole
        // address or (curl, as proxies accept) its path alone.
        const QByteArray uri = f.value("uri");
        const bool sameTarget =
            uri == target ||
            (method != "CONNECT" && uri == QUrl::fromEncoded(target).toEncoded(
                                               QUrl::RemoveScheme | QUrl::RemoveAuthority));
        if (f.value("username") != m_user || f.value("realm") != Realm ||
            f.value("nonce") != m_nonce || !sameTarget)
            return false;
        const QByteArray ha1 = md5Hex(m_user + ':' + Realm + ':' + m_password);
        const QByteArray ha2 = md5Hex(method + ':' + uri);
        const QByteArray expected =
            f.contains("qop") ? md5Hex(ha1 + ':' + m_nonce + ':' + f.value("nc") + ':' +
                                       f.value("cnonce") + ':' + f.value("qop") + ':' + ha2)
                              : md5Hex(ha1 + ':' + m_nonce + ':' + ha2);
        return f.value("response") == expected;
    }
    }
    return false;
}

void TestProxy::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new Connection{socket, nullptr, {}, false};
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { serve(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [connection] {
            if (connection->upstream)
                connection->upstream->disconnectFromHost();
            connection->client->deleteLater();
        });
        connect(socket, &QObject::destroyed, this, [connection] { delete connection; });
    }
}

void TestProxy::serve(Connection *connection)
{
    QTcpSocket *client = connection->client;
    if (connection->piping) {
        if (connection->upstream)
            connection->upstream->write(client->readAll());
        return;
    }
    connection->pending += client->readAll();
    // One request head at a time; after a 407 the client may ask again on this connection.
    while (!connection->piping) {
        const qsizetype end = connection->pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = connection->pending.left(end + 4);
        connection->pending.remove(0, end + 4);
        m_heads << head;
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        if (!authorized(head, method, target)) {
            ++m_challenges;
            const QByteArray page = "ok"; // what the service's sign-in would take as success
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\n" + challenge() +
                          "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            continue;
        }
        m_relayed << head.left(head.indexOf("\r\n"));
        if (method == "CONNECT")
            tunnel(connection, target);
        else
            relay(connection, head, target);
    }
}

void TestProxy::tunnel(Connection *connection, const QByteArray &target)
{
    const quint16 port = quint16(target.mid(target.lastIndexOf(':') + 1).toUInt());
    connection->piping = true;
    auto *upstream = new QTcpSocket(connection->client);
    connection->upstream = upstream;
    QPointer<QTcpSocket> client = connection->client;
    connect(upstream, &QTcpSocket::connected, client, [client, connection, upstream] {
        upstream->setProperty("reached", true);
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!connection->pending.isEmpty())
            connection->upstream->write(std::exchange(connection->pending, {}));
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
        if (!upstream->property("reached").toBool())
            client->disconnectFromHost(); // nothing listens there
    });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

void TestProxy::relay(Connection *connection, const QByteArray &head, const QByteArray &target)
{
    const QUrl url = QUrl::fromEncoded(target);
    const quint16 port = quint16(url.port(80));
    // The request as the service sees it: its own path, none of the proxy's headers unless
    // it passes them on.
    QByteArray request =
        "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
    for (const QByteArray &line : head.split('\n').mid(1)) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (!line.trimmed().isEmpty() && (m_passHeadersOn || !name.startsWith("proxy-")))
            request += line.trimmed() + "\r\n";
    }
    request += "\r\n";
    connection->piping = true;
    auto *upstream = new QTcpSocket(connection->client);
    connection->upstream = upstream;
    QPointer<QTcpSocket> client = connection->client;
    connect(upstream, &QTcpSocket::connected, client, [upstream, request] {
        upstream->setProperty("reached", true);
        upstream->write(request);
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
        if (upstream->property("reached").toBool())
            return; // it closed after answering
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
    });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

} // namespace kelvo::test
