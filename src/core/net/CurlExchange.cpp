// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CurlExchange.h"

#include "ProxyRoutes.h"
#include "TrustStore.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/opensslv.h>
#include <openssl/ssl.h>

#include <algorithm>

#include <dlfcn.h>

namespace kelvo {
namespace {

QByteArray curlProxy(const QNetworkProxy &proxy)
{
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = "socks5h"; // the proxy resolves the name, as Qt's own sockets let it
        break;
    default:
        return {}; // straight to the host
    }
    QByteArray host = QUrl::toAce(proxy.hostName());
    if (host.isEmpty())
        host = proxy.hostName().toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    return scheme + "://" + host + ':' + QByteArray::number(proxy.port());
}

// The authorities a handle trusts: only what exists, since curl refuses a handle whose file or
// folder is missing or empty where OpenSSL would merely trust less.
void setTrust(const CurlApi &api, CURL *curl, const QString &file, const QStringList &dirs)
{
    const QFileInfo fileInfo(file);
    const QByteArray caFile = !file.isEmpty() && fileInfo.isFile() && fileInfo.size() > 0
                                  ? QFile::encodeName(file)
                                  : QByteArray();
    QByteArray caPath;
    for (const QString &dir : dirs) {
        if (!QFileInfo(dir).isDir())
            continue;
        if (!caPath.isEmpty())
            caPath += ':';
        caPath += QFile::encodeName(dir);
    }
    const char *fileOrNone = caFile.isEmpty() ? nullptr : caFile.constData();
    const char *pathOrNone = caPath.isEmpty() ? nullptr : caPath.constData();
    api.setString<CURLOPT_CAINFO>(curl, fileOrNone);
    api.setString<CURLOPT_CAPATH>(curl, pathOrNone);
    api.setString<CURLOPT_PROXY_CAINFO>(curl, fileOrNone);
    api.setString<CURLOPT_PROXY_CAPATH>(curl, pathOrNone);
}

// The calls of libssl that the certificate rule needs, from the libssl that libcurl brought in:
// linked, it would be mapped at every start, where nothing else needs it.
struct TlsCalls
{
    decltype(&SSL_CTX_get0_param) param = nullptr;
    decltype(&SSL_CTX_get_security_level) level = nullptr;
    decltype(&SSL_CTX_set_security_level) setLevel = nullptr;
    bool found() const { return param && level && setLevel; }
};

const TlsCalls &tlsCalls()
{
    static const TlsCalls calls = [] {
        TlsCalls found;
        void *ssl =
            ::dlopen("libssl.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD);
        if (!ssl)
            return found;
        found.param = reinterpret_cast<decltype(found.param)>(::dlsym(ssl, "SSL_CTX_get0_param"));
        found.level =
            reinterpret_cast<decltype(found.level)>(::dlsym(ssl, "SSL_CTX_get_security_level"));
        found.setLevel =
            reinterpret_cast<decltype(found.setLevel)>(::dlsym(ssl, "SSL_CTX_set_security_level"));
        return found;
    }();
    return calls;
}

} // namespace

QList<QByteArray> CurlExchange::requestHeaders(const QUrl &url, const QByteArray &cookieHeader)
{
    const QUrl plain = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QList<QByteArray> headers{
        "Host: " + plain.authority(QUrl::FullyEncoded).toLatin1(),
        "User-Agent: Mozilla/5.0",
        // Asked for none, a compressed reply arrives as the bytes sent and is judged by them
        // and by the size limit.
        "Accept-Encoding: identity",
    };
    // The jar holds no control bytes; a line break here would start a header of its own.
    if (!cookieHeader.isEmpty() && !cookieHeader.contains('\r') && !cookieHeader.contains('\n') &&
        !cookieHeader.contains('\0'))
        headers << "Cookie: " + cookieHeader;
    headers << "Connection: close";
    return headers;
}

CurlExchange::CurlExchange(const CurlApi &api, const ExchangeRequest &request)
    : m_api(api), m_curl(m_api.easyInit()), m_bodyLimit(request.bodyLimit),
      m_head(request.bodyLimit), m_hold(api, m_curl, request.bodyLimit)
{
    const QUrl plain = request.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    for (const QByteArray &header : requestHeaders(request.url, request.cookieHeader))
        m_headers = m_api.slistAppend(m_headers, header.constData());
    // curl's own Accept and, towards a proxy, Proxy-Connection stay out.
    m_headers = m_api.slistAppend(m_headers, "Accept:");
    m_headers = m_api.slistAppend(m_headers, "Proxy-Connection:");

    CURL *c = m_curl;
    m_api.setPointer<CURLOPT_PRIVATE>(c, this);
    m_api.setString<CURLOPT_URL>(c, plain.toEncoded().constData());
    m_api.setString<CURLOPT_PROTOCOLS_STR>(c, "http,https");
    m_api.setLong<CURLOPT_HTTPGET>(c, 1L);
    m_api.setLong<CURLOPT_HTTP_VERSION>(c, long(CURL_HTTP_VERSION_1_1));
    m_api.setLong<CURLOPT_PATH_AS_IS>(c, 1L);
    m_api.setList<CURLOPT_HTTPHEADER>(c, m_headers);
    m_api.setLong<CURLOPT_HTTP_CONTENT_DECODING>(c, 0L);
    m_api.setLong<CURLOPT_FOLLOWLOCATION>(c, 0L);
    m_api.setLong<CURLOPT_NOSIGNAL>(c, 1L);
    m_api.setLong<CURLOPT_FORBID_REUSE>(c, 1L);
    m_api.setLong<CURLOPT_FRESH_CONNECT>(c, 1L);
    m_api.setLong<CURLOPT_TIMEOUT_MS>(c, long(std::max<qint64>(1, request.timeoutMs)));
    m_api.setErrorBuffer(c, m_error);
    m_api.setCallback<CURLOPT_HEADERFUNCTION>(c, &CurlExchange::onHeader);
    m_api.setPointer<CURLOPT_HEADERDATA>(c, this);
    m_api.setCallback<CURLOPT_WRITEFUNCTION>(c, &CurlExchange::onBody);
    m_api.setPointer<CURLOPT_WRITEDATA>(c, this);
    setTrust(m_api, c, request.caFile, request.caDirs);
    // curl checks the name itself, and takes one found only in the CN; OpenSSL, given the
    // rule, refuses that during the handshake, before anything is sent. A libcurl whose TLS is
    // not OpenSSL's cannot take the rule: such a handle speaks plain HTTP only.
    m_host = plain.host();
    if (m_api.setCallback<CURLOPT_SSL_CTX_FUNCTION>(c, &CurlExchange::onTlsContext) != CURLE_OK ||
        m_api.setPointer<CURLOPT_SSL_CTX_DATA>(c, this) != CURLE_OK) {
        m_ruleUnset = plain.scheme() == QLatin1String("https");
        m_api.setString<CURLOPT_PROTOCOLS_STR>(c, "http");
    }
    // A plain reply is held in its socket until its head is in (ReplyHold); a refused one ends
    // the transfer at once.
    if (plain.scheme() == QLatin1String("http")) {
        m_api.setCallback<CURLOPT_SOCKOPTFUNCTION>(c, &CurlExchange::onSocketMade);
        m_api.setPointer<CURLOPT_SOCKOPTDATA>(c, this);
        m_api.setCallback<CURLOPT_PREREQFUNCTION>(c, &CurlExchange::onRequest);
        m_api.setPointer<CURLOPT_PREREQDATA>(c, this);
        m_api.setCallback<CURLOPT_XFERINFOFUNCTION>(c, &CurlExchange::onProgress);
        m_api.setPointer<CURLOPT_XFERINFODATA>(c, this);
        m_api.setLong<CURLOPT_NOPROGRESS>(c, 0L);
    }

    // The route is ours alone: curl reads no proxy variables of its own.
    const QByteArray proxy = curlProxy(request.proxy);
    m_proxied = !proxy.isEmpty();
    m_tunnelled = m_proxied && proxyroutes::tunnels(request.proxy, plain);
    m_api.setString<CURLOPT_PROXY>(c, proxy.constData());
    m_api.setString<CURLOPT_NOPROXY>(c, "");
    m_api.setLong<CURLOPT_SUPPRESS_CONNECT_HEADERS>(c, 1L);
    m_sentCredentials = m_proxied && request.proxyCredentials;
    if (m_sentCredentials) {
        m_api.setLong<CURLOPT_PROXYAUTH>(c, long(CURLAUTH_ANY));
        m_api.setString<CURLOPT_PROXYUSERNAME>(c,
                                               request.proxyCredentials->user.toUtf8().constData());
        m_api.setString<CURLOPT_PROXYPASSWORD>(
            c, request.proxyCredentials->password.toUtf8().constData());
    }
}

CurlExchange::~CurlExchange()
{
    m_api.easyCleanup(m_curl);
    m_api.slistFreeAll(m_headers);
}

void CurlExchange::watchHeldReplies()
{
    m_hold.watchFromEventLoop();
}

bool CurlExchange::lookAtHeldReply()
{
    return m_hold.look();
}

bool CurlExchange::proxyAsksForCredentials() const
{
    // Through a proxy that reads plain requests, a 407 is the proxy's, never the service's.
    return m_proxied && !m_tunnelled && m_head.statusSeen() && m_head.statusCode() == 407;
}

CURLcode CurlExchange::onTlsContext(CURL *, void *context, void *self)
{
    auto *exchange = static_cast<CurlExchange *>(self);
    auto *tls = static_cast<SSL_CTX *>(context);
    const TlsCalls &calls = tlsCalls();
    if (calls.found())
        calls.setLevel(tls, std::max(calls.level(tls), TrustStore::SecurityLevel));
    if (!calls.found() || !TrustStore::applyServerRule(calls.param(tls), exchange->m_host)) {
        exchange->m_ruleUnset = true;
        return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

int CurlExchange::onSocketMade(void *self, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<CurlExchange *>(self)->m_hold.socketMade(socket);
    return CURL_SOCKOPT_OK;
}

int CurlExchange::onRequest(void *self, char *peerAddress, char *, int peerPort, int localPort)
{
    static_cast<CurlExchange *>(self)->m_hold.requestGoes(localPort, peerAddress, peerPort);
    return CURL_PREREQFUNC_OK;
}

int CurlExchange::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A head refused where it lay in the socket: curl need not read it.
    return static_cast<CurlExchange *>(self)->m_hold.verdict() !=
           HeaderValidator::Verdict::Continue;
}

size_t CurlExchange::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<CurlExchange *>(self);
    const size_t bytes = size * count;
    if (exchange->m_hold.verdict() != HeaderValidator::Verdict::Continue)
        return 0;
    const HeaderValidator::Verdict verdict =
        exchange->m_head.line(QByteArrayView(data, qsizetype(bytes)));
    if (verdict == HeaderValidator::Verdict::Continue)
        return bytes;
    exchange->m_refusal = verdict;
    exchange->m_brokenRule = exchange->m_head.brokenRule();
    return 0; // ends the transfer: nothing more is read
}

size_t CurlExchange::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<CurlExchange *>(self);
    const size_t bytes = size * count;
    if (exchange->proxyAsksForCredentials())
        return bytes; // the proxy's own page
    if (exchange->m_body.size() + qint64(bytes) > exchange->m_bodyLimit) {
        // The rest stays with the peer.
        exchange->m_bodyOverLimit = true;
        return 0;
    }
    exchange->m_body.append(data, qsizetype(bytes));
    return bytes;
}

CurlExchange::Outcome CurlExchange::finish(CURLcode code)
{
    // The head as the peer sent it comes before the lines curl made of it.
    if (m_hold.verdict() != HeaderValidator::Verdict::Continue) {
        m_refusal = m_hold.verdict();
        m_brokenRule = m_hold.brokenRule();
    }
    m_outcome = classify(code);
    if (m_outcome != Outcome::Answered)
        m_body.clear();
    return m_outcome;
}

CurlExchange::Outcome CurlExchange::classify(CURLcode code)
{
    const QString curlReason = m_error[0] ? QString::fromUtf8(m_error).trimmed()
                                          : QString::fromUtf8(m_api.easyStrerror(code));
    long connectCode = 0;
    if (m_proxied)
        m_api.infoLong<CURLINFO_HTTP_CONNECTCODE>(m_curl, &connectCode);
    if (connectCode == 407 || proxyAsksForCredentials()) {
        m_reason = QStringLiteral("the proxy asks for credentials");
        return Outcome::ProxyAuthRequired;
    }
    if (m_ruleUnset) {
        m_reason = QStringLiteral("the certificate rule cannot be put on this connection");
        return Outcome::CertificateRefused;
    }
    if (m_bodyOverLimit) {
        m_reason = QStringLiteral("a body past %1 bytes").arg(m_bodyLimit);
        return Outcome::TooLarge;
    }
    switch (m_refusal) {
    case HeaderValidator::Verdict::Continue:
        break;
    case HeaderValidator::Verdict::NotHttp:
        m_reason = QStringLiteral("no HTTP reply: ") + QLatin1String(m_brokenRule);
        return Outcome::Failed;
    case HeaderValidator::Verdict::Malformed:
        m_reason = QLatin1String(m_brokenRule);
        return Outcome::Malformed;
    case HeaderValidator::Verdict::TooLarge:
        m_reason = QLatin1String(m_brokenRule);
        return Outcome::TooLarge;
    }
    m_reason = curlReason;
    switch (code) {
    case CURLE_OK:
        if (m_head.complete())
            return Outcome::Answered;
        // curl ends a head that breaks off (or that it cuts at a NUL byte) as if whole.
        m_reason = QStringLiteral("the head of the reply breaks off");
        return m_head.statusSeen() ? Outcome::Malformed : Outcome::Failed;
    case CURLE_OPERATION_TIMEDOUT:
        return Outcome::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: // a store that cannot be read vouches for nobody
        return Outcome::CertificateRefused;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return Outcome::Unreachable;
    default:
        break;
    }
    if (connectCode >= 300) // the proxy would not open a tunnel
        return Outcome::Unreachable;
    if (!m_head.statusSeen())
        return Outcome::Failed;
    // A broken chunk or trailer, whatever code curl gives it ("… in chunked-encoding",
    // "Failed reading the chunked-encoded stream"); any other receive error is a connection
    // broken off.
    if (curlReason.contains(QLatin1String("chunked-encod")))
        return Outcome::Malformed;
    switch (code) {
    case CURLE_WEIRD_SERVER_REPLY:   // a header curl cannot read (a length that is no number)
    case CURLE_UNSUPPORTED_PROTOCOL: // no status line where the next reply's belongs
    case CURLE_OUT_OF_MEMORY:        // a header line past curl's own limit
    case CURLE_BAD_CONTENT_ENCODING:
        return Outcome::Malformed;
    default:
        return Outcome::Failed;
    }
}

} // namespace kelvo
