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
    // No routes: every request comes here, whatever its path.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            answer(request, std::move(responder));
        });
}

bool ReplyServer::listen()
{
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QString ReplyServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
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

void ReplyServer::answer(const QHttpServerRequest &asked, QHttpServerResponder &&responder)
{
    Request request;
    const QUrl url = asked.url();
    request.path = url.path(QUrl::FullyEncoded).mid(1).toUtf8();
    request.query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[name, value] : asked.headers())
        request.headers.insert(name.toLower(), value);
    m_requests << request;

    const Reply reply = m_replies.value(request.path, {"404 Not Found", {}, {}});
    // The responder writes to its connection when the delay is over, if it is still open.
    auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> connection(later->socket());
    QTimer::singleShot(reply.delayMs, this, [later, connection, reply] {
        if (!connection)
            return;
        // The reason is Qt's own for the code.
        later->writeStatusLine(QHttpServerResponder::StatusCode(reply.status.left(3).toInt()));
        for (const QByteArray &line : reply.headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                later->writeHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        later->writeHeader("Cache-Control", "no-store");
        later->writeHeader("Connection", "close");
        later->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        later->writeBody(reply.body);
        connection->disconnectFromHost();
    });
}

} // namespace kelvo::test
