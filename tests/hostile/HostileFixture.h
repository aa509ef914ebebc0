// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace kelvo::test {

// What a window does while a handler waits in it: how often a short timer fired, the longest
// gap between two of its ticks, and how many paint events the window (asked to repaint at
// every tick) received.
class ResponsivenessProbe : public QObject
{
    Q_OBJECT
public:
    explicit ResponsivenessProbe(QWidget *window, int tickMs = 50);

    int ticks() const { return m_ticks; }
    int paints() const { return m_paints; }
    qint64 longestGapMs() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
    int m_ticks = 0;
    int m_paints = 0;
};

// Peak memory of this process: forget the peak so far, then read the one reached since.
void resetPeakMemory();
qint64 peakMemoryKb();
qint64 currentMemoryKb();

// An INI file's bytes without its "Upass=" line, whose seal is made afresh at every write.
QByteArray withoutSealLine(const QByteArray &ini);

QByteArray fileBytes(const QString &path);

} // namespace kelvo::test
