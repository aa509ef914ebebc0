// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "HttpReplyParser.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QUrl>

class QTcpSocket;

namespace kelvo {

// One GET of one address over a connection of its own, read by HttpReplyParser. It knows no
// time: its owner ends it with abort() when its deadline passes. finished() comes once, never
// from inside start() or abort().
class KELVO_CORE_EXPORT HttpExchange : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Running,
        Answered,  // a whole reply arrived (whatever its status code)
        Failed,    // no connection, or the peer closed before any HTTP reply
        NotHttp,   // the peer answered, but not with HTTP
        Malformed, // an HTTP reply that cannot be read whole
        TooLarge,  // its body passed the limit
        Truncated, // the peer closed before the body was complete
        Aborted,
    };

    // cookieHeader: the value of the Cookie header, or empty for none.
    HttpExchange(const QUrl &url, const QByteArray &cookieHeader, qint64 bodyLimit,
                 QObject *parent = nullptr);
    ~HttpExchange() override;

    void start();
    void abort();

    Outcome outcome() const { return m_outcome; }
    const HttpReplyParser &reply() const { return m_parser; }

    // The request's bytes as they go out (for the tests of the wire format).
    static QByteArray requestBytes(const QUrl &url, const QByteArray &cookieHeader,
                                   const QNetworkProxy &proxy);

signals:
    void finished();

private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void finish(Outcome outcome);

    QUrl m_url;
    QByteArray m_cookieHeader;
    QNetworkProxy m_proxy;
    QTcpSocket *m_socket = nullptr;
    HttpReplyParser m_parser;
    Outcome m_outcome = Outcome::Running;
    bool m_received = false;
};

} // namespace kelvo
