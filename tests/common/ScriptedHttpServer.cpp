// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ScriptedHttpServer.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

namespace kelvo::test {

void TlsCapableServer::setCertificate(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

void TlsCapableServer::incomingConnection(qintptr descriptor)
{
    if (!secure()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // A client that refuses the certificate ends the handshake; the socket closes.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
    addPendingConnection(socket);
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

bool ScriptedHttpServer::listen(const QHostAddress &address)
{
    return m_server.listen(address, 0);
}

QString ScriptedHttpServer::baseUrl() const
{
    const QHostAddress address = m_server.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    const QString scheme = m_server.secure() ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://%2:%3/").arg(scheme, host).arg(m_server.serverPort());
}

void ScriptedHttpServer::setBody(const QByteArray &body, const QByteArray &contentType)
{
    m_response = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [=, this] {
            *request += socket->readAll();
            if (*answered || !request->contains("\r\n\r\n"))
                return;
            *answered = true;
            m_requestLines << request->left(request->indexOf("\r\n"));
            m_requests << request->left(request->indexOf("\r\n\r\n") + 4);
            switch (m_mode) {
            case Mode::Silent:
                return;
            case Mode::Reply:
                if (m_cutAt > 0 && m_cutAt < m_response.size()) {
                    m_bytesSent += socket->write(m_response.left(m_cutAt));
                    QTimer::singleShot(m_cutPauseMs, socket, [=, this] {
                        m_bytesSent += socket->write(m_response.mid(m_cutAt));
                        socket->disconnectFromHost();
                    });
                    return;
                }
                m_bytesSent += socket->write(m_response);
                socket->disconnectFromHost();
                return;
            case Mode::Trickle: {
                auto *timer = new QTimer(socket);
                auto sent =
                    std::make_shared<qsizetype>(std::min(m_trickleAfter, m_response.size()));
                m_bytesSent += socket->write(m_response.left(*sent));
                connect(timer, &QTimer::timeout, socket, [=, this] {
                    if (*sent >= m_response.size()) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    m_bytesSent += socket->write(m_response.mid((*sent)++, 1));
                });
                timer->start(m_trickleMs);
                return;
            }
            case Mode::Huge: {
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                        "Connection: close\r\n\r\n";
                m_bytesSent += socket->write(head);
                auto left = std::make_shared<qint64>(m_hugeBytes);
                auto pump = [=, this] {
                    const QByteArray block(64 * 1024, 'x');
                    while (*left > 0 && socket->bytesToWrite() < 256 * 1024) {
                        const qint64 n = qMin<qint64>(*left, block.size());
                        m_bytesSent += socket->write(block.constData(), n);
                        *left -= n;
                    }
                    if (*left <= 0)
                        socket->disconnectFromHost();
                };
                connect(socket, &QTcpSocket::bytesWritten, socket, pump);
                pump();
                return;
            }
            }
        });
    }
}

QString closedLoopbackRoot()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

} // namespace kelvo::test
