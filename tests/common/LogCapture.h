// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvo::test {

// The messages logged while it lives, from any thread, as "category: text"; each still goes on
// to the handler that was there before. One at a time.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    // The texts of one category at type or above (warnings: warnings, criticals, fatals).
    QStringList texts(const QString &category, QtMsgType atLeast = QtDebugMsg) const;
    // Every text logged, of every category, one a line.
    QString all() const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace kelvo::test
