// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

namespace kelvo::test {

// One connection of many held open at once in the test's own thread: it sends its bytes all at
// once or one at a time, and keeps what comes back until the service closes it.
class RawConnection : public QObject
{
    Q_OBJECT
public:
    explicit RawConnection(quint16 port, QObject *parent = nullptr);
    ~RawConnection() override;

    void send(const QByteArray &bytes);
    // One byte every intervalMs, the first at once, until the bytes run out or the peer closes.
    void trickle(const QByteArray &bytes, int intervalMs);

    bool connected() const { return m_connected; }
    // Connected, and everything handed to send() is on its way.
    bool sent() const { return m_connected && m_socket.bytesToWrite() == 0; }
    bool closed() const { return m_closed; }
    // Since the connection was made; -1 while it is open.
    qint64 closedAfterMs() const { return m_closedAfter; }
    qsizetype bytesSent() const { return m_sent; }
    QByteArray received() const { return m_received; }

signals:
    void established(); // the connection is made
    void finished();    // the service closed the connection

private:
    void sendNext();

    QTcpSocket m_socket;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QByteArray m_pending;
    qsizetype m_sent = 0;
    QByteArray m_received;
    bool m_connected = false;
    bool m_closed = false;
    qint64 m_closedAfter = -1;
};

} // namespace kelvo::test
