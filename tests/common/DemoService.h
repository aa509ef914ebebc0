// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kelvo::test {

// The real demo service, started on an ephemeral loopback port with a database of its own.
// Its request log (stderr, one line a request) is the witness of what the client sent.
class DemoService
{
public:
    struct Options
    {
        bool signupClosed = false;
        QString demoUser;     // seeded when not empty
        QString demoPassword; // passed through the environment, never the command line
        QStringList extraArguments;
    };

    DemoService() = default;
    ~DemoService();
    DemoService(const DemoService &) = delete;
    DemoService &operator=(const DemoService &) = delete;

    bool start(const Options &options);
    bool start() { return start(Options{}); }
    void stop();

    QString baseUrl() const { return m_baseUrl; } // "http://127.0.0.1:PORT/"
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }

    // Request log lines received so far (each without its line break).
    QStringList log();
    // Lines whose request path (after the leading "/") starts with pathPrefix.
    QStringList requests(const QString &pathPrefix);
    // Waits, serving the event loop, until a logged request path starts with pathPrefix.
    bool waitForRequest(const QString &pathPrefix, int timeoutMs = 10000);
    void clearLog();

private:
    void readLog();

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_baseUrl;
    quint16 m_port = 0;
    QByteArray m_pending;
    QStringList m_log;
};

// Parsed parts of one request log line:
//   <time> GET /<path>[?<query>] ua="<User-Agent>" cookie=<yes|no>
struct LoggedRequest
{
    QString path;  // without the leading "/"
    QString query; // as sent, percent-encoded; upass shown as ***
    QString userAgent;
    bool cookie = false;
};
bool parseLogLine(const QString &line, LoggedRequest *out);

} // namespace kelvo::test
