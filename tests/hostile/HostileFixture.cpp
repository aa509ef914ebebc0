// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "HostileFixture.h"

#include <QEvent>
#include <QFile>
#include <QList>

namespace kelvo::test {
namespace {

qint64 statusFieldKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

ResponsivenessProbe::ResponsivenessProbe(QWidget *window, int tickMs) : m_window(window)
{
    window->installEventFilter(this);
    m_sinceTick.start();
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_longestGap = qMax(m_longestGap, m_sinceTick.restart());
        ++m_ticks;
        if (m_window)
            m_window->update();
    });
    m_timer.start(tickMs);
}

qint64 ResponsivenessProbe::longestGapMs() const
{
    // A wait that is still going on counts too.
    return qMax(m_longestGap, m_sinceTick.elapsed());
}

bool ResponsivenessProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Paint)
        ++m_paints;
    return QObject::eventFilter(watched, event);
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 peakMemoryKb()
{
    return statusFieldKb("VmHWM:");
}

qint64 currentMemoryKb()
{
    return statusFieldKb("VmRSS:");
}

QByteArray withoutSealLine(const QByteArray &ini)
{
    QList<QByteArray> kept;
    for (const QByteArray &line : ini.split('\n'))
        if (!line.startsWith("Upass="))
            kept << line;
    return kept.join('\n');
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kelvo::test
