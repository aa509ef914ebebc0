// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>

namespace kelvo::test {

// A loopback peer that answers each path with its own scripted reply (status, extra header
// lines, body, an optional delay before the answer) and keeps every request with its headers.
// Paths without a reply get 404. Every reply says no-store and closes its connection.
class ReplyServer : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        QByteArray status = "200 OK"; // its code and reason
        QByteArray headers;           // whole lines, each ending in CR LF
        QByteArray body;
        int delayMs = 0;
    };
    struct Request
    {
        QByteArray path; // without the leading "/" and the query
        QByteArray query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit ReplyServer(QObject *parent = nullptr);
    bool listen();
    QString baseUrl() const; // "http://127.0.0.1:PORT/"

    void setReply(const QByteArray &path, const Reply &reply) { m_replies[path] = reply; }
    void setPage(const QByteArray &path, const QByteArray &html);
    void setRedirect(const QByteArray &path, const QString &location);

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void answer(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QByteArray, Reply> m_replies;
    QList<Request> m_requests;
};

} // namespace kelvo::test
