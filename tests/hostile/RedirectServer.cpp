// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RedirectServer.h"

#include <QTcpSocket>

#include <memory>

namespace kelvo::test {

RedirectServer::RedirectServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RedirectServer::onConnection);
}

bool RedirectServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString RedirectServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

QByteArray RedirectServer::locationFor(const QByteArray &requestLine) const
{
    // "GET /path?query HTTP/1.1"
    const QList<QByteArray> parts = requestLine.split(' ');
    QByteArray asked = parts.size() >= 2 ? parts[1] : QByteArray("/");
    switch (m_target) {
    case Target::SamePath:
        return asked;
    case Target::LongerPath:
        return asked + (asked.contains('?') ? "x" : "?x");
    case Target::Fixed:
        return m_fixed;
    }
    return asked;
}

void RedirectServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [=, this] {
            *request += socket->readAll();
            // Keep-alive connections carry one request after another.
            while (request->contains("\r\n\r\n")) {
                const qsizetype end = request->indexOf("\r\n\r\n") + 4;
                const QByteArray line = request->left(request->indexOf("\r\n"));
                request->remove(0, end);
                ++m_requests;
                socket->write(m_status + "\r\nLocation: " + locationFor(line) +
                              "\r\nContent-Length: 0\r\n\r\n");
            }
        });
    }
}

} // namespace kelvo::test
