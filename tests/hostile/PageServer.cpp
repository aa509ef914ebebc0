// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageServer.h"

#include <QTcpSocket>

#include <memory>

namespace kelvo::test {

PageServer::PageServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &PageServer::onConnection);
}

bool PageServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString PageServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

int PageServer::requestCount() const
{
    int total = 0;
    for (const int n : m_counts)
        total += n;
    return total;
}

void PageServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [=, this] {
            *request += socket->readAll();
            while (request->contains("\r\n\r\n")) {
                const QByteArray line = request->left(request->indexOf("\r\n"));
                request->remove(0, request->indexOf("\r\n\r\n") + 4);
                // "GET /path?query HTTP/1.1"
                QByteArray path = line.split(' ').value(1).mid(1);
                path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                ++m_counts[path];
                const QByteArray body = m_pages.value(path, "<html><body></body></html>");
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    }
}

} // namespace kelvo::test
