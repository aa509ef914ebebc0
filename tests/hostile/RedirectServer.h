// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QObject>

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
    void setStatus(int code) { m_status = code; }

    int requestCount() const { return m_requests; }

private:
    QByteArray locationFor(const QUrl &asked) const;

    QHttpServer m_server;
    quint16 m_port = 0;
    Target m_target = Target::SamePath;
    QByteArray m_fixed;
    int m_status = 302;
    int m_requests = 0;
};

} // namespace kelvo::test
