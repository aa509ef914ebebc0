// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QObject>

namespace kelvo::test {

// A loopback peer that serves a fixed HTML page for each path (the query is ignored) and an
// empty page for any other; every request is counted by its path.
class PageServer : public QObject
{
    Q_OBJECT
public:
    explicit PageServer(QObject *parent = nullptr);
    bool listen();
    QString baseUrl() const; // "http://127.0.0.1:PORT/"

    void setPage(const QByteArray &path, const QByteArray &html) { m_pages[path] = html; }
    int requestCount(const QByteArray &path) const { return m_counts.value(path); }
    int requestCount() const;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QByteArray, QByteArray> m_pages;
    QHash<QByteArray, int> m_counts;
};

} // namespace kelvo::test
