// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>

namespace kelvo::test {

// A server socket that speaks TLS on each connection once it has a certificate.
class TlsCapableServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
    void setCertificate(const QSslCertificate &certificate, const QSslKey &key);
    bool secure() const { return !m_certificate.isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A loopback HTTP peer with a fixed behaviour, for what the demo service never does:
// never answering, trickling, oversized or malformed replies. With a certificate it is an
// HTTPS peer.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Reply,   // send `response` (raw bytes: status line, headers, body) and close
        Silent,  // accept and read, never answer
        Trickle, // send `response` one byte every trickleIntervalMs
        Huge,    // a 200 reply whose body is hugeBytes long, sent as fast as the peer reads
    };

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    // Before listen(): answer over TLS with this certificate.
    void setCertificate(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_server.setCertificate(certificate, key);
    }
    bool listen(const QHostAddress &address = QHostAddress::LocalHost);
    QString baseUrl() const; // "http://127.0.0.1:PORT/", "http://[::1]:PORT/", "https://…"
    quint16 port() const { return m_server.serverPort(); }

    void setMode(Mode mode) { m_mode = mode; }
    void setResponse(const QByteArray &raw) { m_response = raw; }
    // A 200 reply with this body and a Content-Length.
    void setBody(const QByteArray &body, const QByteArray &contentType = "text/plain");
    void setHugeBytes(qint64 bytes) { m_hugeBytes = bytes; }
    void setTrickleIntervalMs(int ms) { m_trickleMs = ms; }
    // Trickle: the first `bytes` of the response go at once (a status line and headers, say).
    void setTrickleAfter(qsizetype bytes) { m_trickleAfter = bytes; }
    // Reply: the response in two writes, the first `bytes` and, pauseMs later, the rest, so that
    // the client reads them apart. 0 sends it whole.
    void setCutAt(qsizetype bytes, int pauseMs = 20)
    {
        m_cutAt = bytes;
        m_cutPauseMs = pauseMs;
    }

    int requestCount() const { return static_cast<int>(m_requestLines.size()); }
    QList<QByteArray> requestLines() const { return m_requestLines; } // "GET /… HTTP/1.1"
    QList<QByteArray> requests() const { return m_requests; }         // each request's head
    qint64 bytesSent() const { return m_bytesSent; }
    // Connections accepted and not yet closed by either side.
    int openConnections() const { return m_open; }

private:
    void onConnection();

    TlsCapableServer m_server;
    Mode m_mode = Mode::Reply;
    QByteArray m_response;
    qint64 m_hugeBytes = 0;
    int m_trickleMs = 1000;
    qsizetype m_trickleAfter = 0;
    qsizetype m_cutAt = 0;
    int m_cutPauseMs = 20;
    QList<QByteArray> m_requestLines;
    QList<QByteArray> m_requests;
    qint64 m_bytesSent = 0;
    int m_open = 0;
};

// A loopback root where nothing listens: a transfer to it fails at once.
QString closedLoopbackRoot();

} // namespace kelvo::test
