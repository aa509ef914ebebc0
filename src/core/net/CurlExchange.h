// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "CurlLibrary.h"
#include "HeaderValidator.h"
#include "ProxyCredentials.h"
#include "ReplyHold.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <optional>

namespace kelvo {

// What one GET over one route asks for.
struct ExchangeRequest
{
    QUrl url;
    QByteArray cookieHeader; // the Cookie header's value, or empty for none
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    std::optional<ProxyCredentials> proxyCredentials;
    qint64 bodyLimit = 0;
    qint64 timeoutMs = 0; // for the whole exchange, from the request to the last byte
    QString caFile;       // the authorities to trust (TrustStore); empty: none
    QStringList caDirs;
};

// One GET of one address on one curl easy handle, over the route its request names: the
// request's headers as this program sends them, the reply's head judged by HeaderValidator
// (on a plain connection first as its bytes lie in the socket, ReplyHold), the body held to
// its limit. Whoever drives curl (CurlMulti, or a test of its own) runs handle(), has the held
// reply watched from the event loop or looks at it itself, and hands curl's result to finish().
class KELVO_CORE_EXPORT CurlExchange
{
public:
    enum class Outcome
    {
        Answered,           // a whole reply arrived (whatever its status code)
        Unreachable,        // nothing answered on this route (no connection, refused, no proxy)
        Failed,             // no HTTP reply, one cut short, or a connection broken off
        Malformed,          // an HTTP reply that cannot be read whole
        TooLarge,           // its body passed the limit
        TimedOut,           // no whole reply within the time-out
        CertificateRefused, // the peer's certificate is not trusted for its name
        ProxyAuthRequired,  // the proxy asked for credentials, or refused the ones given
    };

    CurlExchange(const CurlApi &api, const ExchangeRequest &request);
    ~CurlExchange();
    CurlExchange(const CurlExchange &) = delete;
    CurlExchange &operator=(const CurlExchange &) = delete;

    CURL *handle() const { return m_curl; }
    bool throughProxy() const { return m_proxied; }
    // Through a tunnel (CONNECT, SOCKS) the proxy's own answers never mix with the service's.
    bool throughTunnel() const { return m_tunnelled; }
    bool sentProxyCredentials() const { return m_sentCredentials; }
    // A reply held in its socket is looked at as its bytes come, from the event loop.
    void watchHeldReplies();
    // For a driver without an event loop: looks at a held reply; true when none is held.
    bool lookAtHeldReply();

    // curl's result for the handle; decides the outcome once.
    Outcome finish(CURLcode code);

    Outcome outcome() const { return m_outcome; }
    // The head of the final reply, and its body (empty unless Answered).
    const HeaderValidator &head() const { return m_head; }
    const QByteArray &body() const { return m_body; }
    // Why it did not answer, for the log: curl's reason or the rule the reply broke.
    const QString &reason() const { return m_reason; }

    // The request's headers after the request line, as they go out.
    static QList<QByteArray> requestHeaders(const QUrl &url, const QByteArray &cookieHeader);

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static CURLcode onTlsContext(CURL *curl, void *context, void *self);
    static int onSocketMade(void *self, curl_socket_t socket, curlsocktype purpose);
    static int onRequest(void *self, char *peerAddress, char *localAddress, int peerPort,
                         int localPort);
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool proxyAsksForCredentials() const;
    Outcome classify(CURLcode code);

    const CurlApi &m_api;
    CURL *m_curl = nullptr;
    curl_slist *m_headers = nullptr;
    bool m_proxied = false;
    bool m_tunnelled = false;
    bool m_sentCredentials = false;
    QString m_host;           // the certificate must name it
    bool m_ruleUnset = false; // the certificate rule could not be put on the connection
    qint64 m_bodyLimit;
    HeaderValidator m_head;
    ReplyHold m_hold;
    HeaderValidator::Verdict m_refusal = HeaderValidator::Verdict::Continue;
    const char *m_brokenRule = "";
    QByteArray m_body;
    bool m_bodyOverLimit = false;
    Outcome m_outcome = Outcome::Failed;
    QString m_reason;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace kelvo
