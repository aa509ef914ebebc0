// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "LogCapture.h"

#include <atomic>

namespace kelvo::test {
namespace {

std::atomic<LogCapture *> current{nullptr};

// QtMsgType's values are not in the order of severity (info comes after fatal).
int severity(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 0;
}

} // namespace

LogCapture::LogCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogCapture *capture = current;
    if (!capture)
        return;
    {
        const QMutexLocker lock(&capture->m_mutex);
        capture->m_entries.append(
            {type, QString::fromLatin1(context.category ? context.category : "default"), text});
    }
    if (capture->m_previous)
        capture->m_previous(type, context, text);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    const QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogCapture::texts(const QString &category, QtMsgType atLeast) const
{
    QStringList found;
    for (const Entry &entry : entries()) {
        if (entry.category == category && severity(entry.type) >= severity(atLeast))
            found << entry.text;
    }
    return found;
}

QString LogCapture::all() const
{
    QStringList lines;
    for (const Entry &entry : entries())
        lines << entry.category + QStringLiteral(": ") + entry.text;
    return lines.join(QLatin1Char('\n'));
}

void LogCapture::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

} // namespace kelvo::test
