// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace kelvo::test {

DemoService::~DemoService()
{
    stop();
}

bool DemoService::start(const Options &options)
{
    if (!m_dir.isValid())
        return false;
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                     m_dir.filePath(QStringLiteral("demo.sqlite"))};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (options.signupClosed)
        args << QStringLiteral("--signup-closed");
    if (!options.demoUser.isEmpty()) {
        args << QStringLiteral("--demo-user") << options.demoUser;
        env.insert(QStringLiteral("KELVO_DEMO_PASSWORD"), options.demoPassword);
    }
    args << options.extraArguments;
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // A test killed by its time-out must not leave its service running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral(KELVO_DEMO_SERVICE_EXE), args);
    if (!m_process.waitForStarted(10000))
        return false;
    // First stdout line: "listening http://127.0.0.1:PORT/".
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            return false;
        out += m_process.readAllStandardOutput();
    }
    const QRegularExpression re(QStringLiteral("listening (http://127\\.0\\.0\\.1:(\\d+)/)"));
    const QRegularExpressionMatch match = re.match(QString::fromUtf8(out));
    if (!match.hasMatch())
        return false;
    m_baseUrl = match.captured(1);
    m_port = match.captured(2).toUShort();
    return true;
}

void DemoService::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

void DemoService::readLog()
{
    m_pending += m_process.readAllStandardError();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        m_log << QString::fromUtf8(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
}

QStringList DemoService::log()
{
    readLog();
    return m_log;
}

QStringList DemoService::requests(const QString &pathPrefix)
{
    QStringList found;
    for (const QString &line : log()) {
        LoggedRequest request;
        if (parseLogLine(line, &request) && request.path.startsWith(pathPrefix))
            found << line;
    }
    return found;
}

bool DemoService::waitForRequest(const QString &pathPrefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (!requests(pathPrefix).isEmpty())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return !requests(pathPrefix).isEmpty();
}

void DemoService::clearLog()
{
    readLog();
    m_log.clear();
}

bool parseLogLine(const QString &line, LoggedRequest *out)
{
    static const QRegularExpression re(
        QStringLiteral("^\\S+ GET /([^?\\s]*)(?:\\?(\\S*))? ua=\"(.*)\" cookie=(yes|no)$"));
    const QRegularExpressionMatch match = re.match(line);
    if (!match.hasMatch())
        return false;
    out->path = match.captured(1);
    out->query = match.captured(2);
    out->userAgent = match.captured(3);
    out->cookie = match.captured(4) == QLatin1String("yes");
    return true;
}

} // namespace kelvo::test
