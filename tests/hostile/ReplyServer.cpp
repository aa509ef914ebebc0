// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ReplyServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace kelvo::test {

ReplyServer::ReplyServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ReplyServer::onConnection);
}

bool ReplyServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString ReplyServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void ReplyServer::setPage(const QByteArray &path, const QByteArray &html)
{
    setReply(path, {"200 OK", "Content-Type: text/html; charset=utf-8\r\n", html});
}

void ReplyServer::setRedirect(const QByteArray &path, const QString &location)
{
    setReply(path, {"302 Found", "Location: " + location.toUtf8() + "\r\n", QByteArray()});
}

QList<ReplyServer::Request> ReplyServer::requestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests)
        if (request.path == path)
            found << request;
    return found;
}

void ReplyServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [=, this] {
            *buffer += socket->readAll();
            // GET requests only: a request ends with its headers.
            for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                answer(socket, head);
            }
        });
    }
}

void ReplyServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    Request request;
    // "GET /path?query HTTP/1.1"
    const QByteArray target = lines.takeFirst().trimmed().split(' ').value(1).mid(1);
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
    }
    m_requests << request;

    const Reply reply = m_replies.value(request.path, {"404 Not Found", {}, {}});
    const QByteArray bytes = "HTTP/1.1 " + reply.status + "\r\n" + reply.headers +
                             "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    const QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [guard, bytes] {
        if (guard) {
            guard->write(bytes);
            guard->disconnectFromHost();
        }
    });
}

} // namespace kelvo::test
