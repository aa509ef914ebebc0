// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RawConnection.h"

#include <QHostAddress>

namespace kelvo::test {

RawConnection::RawConnection(quint16 port, QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        m_clock.start();
        emit established();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_received += m_socket.readAll(); });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        // A connection reset has closed the device already.
        if (m_socket.isOpen())
            m_received += m_socket.readAll();
        m_closed = true;
        m_closedAfter = m_clock.isValid() ? m_clock.elapsed() : 0;
        m_timer.stop();
        emit finished();
    });
    connect(&m_timer, &QTimer::timeout, this, &RawConnection::sendNext);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

RawConnection::~RawConnection()
{
    // ~QAbstractSocket closes the connection and says so after the timer and the clock have
    // gone: nothing of ours may hear it.
    m_socket.disconnect(this);
}

void RawConnection::send(const QByteArray &bytes)
{
    m_sent += m_socket.write(bytes);
}

void RawConnection::trickle(const QByteArray &bytes, int intervalMs)
{
    m_pending = bytes;
    m_timer.start(intervalMs);
    sendNext();
}

void RawConnection::sendNext()
{
    if (m_pending.isEmpty() || m_closed) {
        m_timer.stop();
        return;
    }
    // Written before the connection is up, a byte waits in the socket and goes out with it.
    m_sent += m_socket.write(m_pending.left(1));
    m_pending.remove(0, 1);
}

} // namespace kelvo::test
