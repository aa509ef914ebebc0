// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

namespace kelvo::test {

// A loopback peer that answers every request with a redirect, and never with a body.
class RedirectServer : public QObject
{
    Q_OBJECT
public:
    enum class Target
    {
        SamePath,   // back to the address asked for
        LongerPath, // the address asked for, one letter longer each time
        Fixed,      // always the address given to setFixedTarget()
    };

    explicit RedirectServer(QObject *parent = nullptr);
    bool listen();
    QString baseUrl() const; // "http://127.0.0.1:PORT/"

    void setTarget(Target target) { m_target = target; }
    void setFixedTarget(const QByteArray &location) { m_fixed = location; }
    void setStatus(const QByteArray &statusLine) { m_status = statusLine; }

    int requestCount() const { return m_requests; }

private:
    void onConnection();
    QByteArray locationFor(const QByteArray &requestLine) const;

    QTcpServer m_server;
    Target m_target = Target::SamePath;
    QByteArray m_fixed;
    QByteArray m_status = "HTTP/1.1 302 Found";
    int m_requests = 0;
};

} // namespace kelvo::test
