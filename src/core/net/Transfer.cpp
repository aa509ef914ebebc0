// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Transfer.h"

#include "CookieJar.h"
#include "Gbk.h"
#include "Later.h"
#include "NetLog.h"
#include "NetworkSession.h"
#include "ProxyRoutes.h"
#include "TrustStore.h"

#include <QNetworkCookie>

namespace kelvo {
namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QByteArray cookieHeaderFor(CookieJar &jar, const QUrl &url)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url)) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

void storeCookies(CookieJar &jar, const HeaderValidator &head, const QUrl &url)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : head.values("Set-Cookie"))
        cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        jar.setCookiesFromUrl(cookies, url);
}

// Where a redirect leads, or an empty address when the reply is no redirect to follow; an
// invalid one when it leads nowhere this control may go. A secure address is never left for
// a plain one.
QUrl redirectTarget(const HeaderValidator &head, const QUrl &from)
{
    static constexpr int codes[] = {301, 302, 303, 307, 308};
    if (std::find(std::begin(codes), std::end(codes), head.statusCode()) == std::end(codes))
        return {};
    const QList<QByteArray> location = head.values("Location");
    if (location.size() != 1)
        return {};
    QUrl target = from.resolved(QUrl::fromEncoded(location.constFirst(), QUrl::StrictMode));
    if (!isWebAddress(target) ||
        (from.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
        return QUrl(QStringLiteral("invalid:"));
    return target;
}

QString routeName(const QNetworkProxy &proxy)
{
    return proxy.type() == QNetworkProxy::NoProxy
               ? QStringLiteral("a direct connection")
               : QStringLiteral("the proxy ") + proxyroutes::nameOf(proxy);
}

const char *statusName(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Ok:
        return "answered";
    case TransferStatus::Failed:
        return "failed";
    case TransferStatus::TimedOut:
        return "timed out";
    case TransferStatus::TooLarge:
        return "too large";
    case TransferStatus::Malformed:
        return "malformed";
    case TransferStatus::CertificateRefused:
        return "refused: certificate not trusted";
    }
    return "ended";
}

} // namespace

Transfer::Transfer(NetworkSession &session, const QUrl &url, int timeoutMs, qint64 bodyLimit,
                   Initiative initiative)
    : m_session(session), m_url(url), m_timeoutMs(timeoutMs), m_bodyLimit(bodyLimit),
      m_initiative(initiative)
{
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        qCWarning(lcNet).noquote()
            << "no route to" << netlog::place(m_url) << "within" << m_timeoutMs << "ms";
        finish(TransferStatus::TimedOut);
    });
}

Transfer::~Transfer()
{
    dropExchange();
}

void Transfer::start()
{
    if (!isWebAddress(m_url)) {
        qCWarning(lcNet).noquote() << "not a web address:" << netlog::place(m_url);
        finish(TransferStatus::Failed);
        return;
    }
    m_deadline.setRemainingTime(m_timeoutMs);
    beginHop(m_url);
}

void Transfer::abandon()
{
    m_abandoned = true;
    m_clock.stop();
    dropExchange();
}

void Transfer::dropExchange()
{
    if (!m_exchange)
        return;
    if (CurlMulti *multi = m_session.multi())
        multi->remove(m_exchange->handle());
    m_exchange.reset();
}

void Transfer::beginHop(const QUrl &url)
{
    m_url = url;
    m_clock.start(int(std::max<qint64>(0, m_deadline.remainingTime())));
    whenReady(m_session.findRoutes(url), this, [this](const QList<QNetworkProxy> &routes) {
        if (!m_abandoned && !m_finished)
            routesFound(routes);
    });
}

void Transfer::routesFound(const QList<QNetworkProxy> &routes)
{
    m_routes = routes;
    m_route = 0;
    tryRoute();
}

std::optional<ProxyCredentials> Transfer::credentialsFor(const QNetworkProxy &proxy) const
{
    if (proxy.type() == QNetworkProxy::NoProxy)
        return std::nullopt;
    const QString name = proxyroutes::nameOf(proxy);
    ProxyCredentialsKeeper &keeper = m_session.proxyCredentials();
    // A proxy that has served without them gets none on a plain request: a 407 that comes then
    // is not its own, and curl would answer it with them.
    if (!proxyroutes::tunnels(proxy, m_url) && keeper.needsNoCredentials(name))
        return std::nullopt;
    // What the user gave this run comes before what the settings name.
    if (auto given = keeper.known(name))
        return given;
    if (!proxy.user().isEmpty())
        return ProxyCredentials{proxy.user(), proxy.password()};
    return std::nullopt;
}

void Transfer::tryRoute()
{
    m_clock.stop();
    if (m_deadline.hasExpired()) {
        qCWarning(lcNet).noquote()
            << "no complete answer from" << netlog::place(m_url) << "within" << m_timeoutMs << "ms";
        finish(TransferStatus::TimedOut);
        return;
    }
    const QNetworkProxy &proxy = m_routes.at(m_route);
    ExchangeRequest request{
        .url = m_url,
        .cookieHeader = cookieHeaderFor(m_session.cookieJar(), m_url),
        .proxy = proxy,
        .proxyCredentials = credentialsFor(proxy),
        .bodyLimit = m_bodyLimit,
        .timeoutMs = std::max<qint64>(1, m_deadline.remainingTime()),
        .caFile = TrustStore::caFile(),
        .caDirs = TrustStore::caDirs(),
    };
    CurlMulti *multi = m_session.multi(); // curl is set up before its first handle
    if (!multi) {
        finish(TransferStatus::Failed);
        return;
    }
    m_exchange = std::make_unique<CurlExchange>(multi->api(), request);
    m_exchange->watchHeldReplies();
    multi->add(m_exchange->handle(), [this](CURLcode code) { exchangeDone(code); });
}

void Transfer::exchangeDone(CURLcode code)
{
    // curl has let go of the handle; it ends with this call.
    const std::unique_ptr<CurlExchange> exchange = std::move(m_exchange);
    const QNetworkProxy route = m_routes.at(m_route);
    const CurlExchange::Outcome outcome = exchange->finish(code);
    const QString place = netlog::place(m_url);
    const QString reason = netlog::scrubbed(exchange->reason(), m_url);
    switch (outcome) {
    case CurlExchange::Outcome::Answered:
        if (exchange->throughProxy() && !exchange->sentProxyCredentials())
            m_session.proxyCredentials().servedWithoutCredentials(proxyroutes::nameOf(route));
        answered(*exchange);
        return;
    case CurlExchange::Outcome::Unreachable:
        qCWarning(lcNet).noquote()
            << place << "not reached through" << routeName(route) + QLatin1Char(':') << reason;
        if (m_route + 1 < m_routes.size()) {
            ++m_route;
            tryRoute();
        } else {
            finish(TransferStatus::Failed);
        }
        return;
    case CurlExchange::Outcome::ProxyAuthRequired:
        proxyWantsCredentials(*exchange);
        return;
    case CurlExchange::Outcome::CertificateRefused:
        qCWarning(lcNet).noquote() << "certificate of" << place << "not trusted:" << reason;
        finish(TransferStatus::CertificateRefused);
        return;
    case CurlExchange::Outcome::TimedOut:
        qCWarning(lcNet).noquote()
            << "no complete answer from" << place << "within" << m_timeoutMs << "ms";
        finish(TransferStatus::TimedOut);
        return;
    case CurlExchange::Outcome::TooLarge:
        qCWarning(lcNet).noquote() << "reply from" << place << "refused:" << reason;
        finish(TransferStatus::TooLarge);
        return;
    case CurlExchange::Outcome::Malformed:
        qCWarning(lcNet).noquote() << "reply from" << place << "cannot be read whole:" << reason;
        finish(TransferStatus::Malformed);
        return;
    case CurlExchange::Outcome::Failed:
        break;
    }
    qCWarning(lcNet).noquote() << "transfer from" << place << "through" << routeName(route)
                               << "failed:" << reason;
    finish(TransferStatus::Failed);
}

void Transfer::answered(CurlExchange &exchange)
{
    const HeaderValidator &head = exchange.head();
    // Each hop's cookies are stored before the next hop asks the jar for its own.
    storeCookies(m_session.cookieJar(), head, m_url);
    if (m_abandoned)
        return;
    const QUrl next = redirectTarget(head, m_url);
    if (next.isEmpty()) {
        // Any reply with a status line is an answer: its body counts, whatever the code.
        qCDebug(lcNet).noquote() << "GET" << netlog::place(m_url) << "through"
                                 << routeName(m_routes.at(m_route)) + QLatin1Char(':') << "status"
                                 << head.statusCode() << exchange.body().size() << "bytes";
        m_body = gbk::decode(exchange.body());
        finish(TransferStatus::Ok);
        return;
    }
    if (!isWebAddress(next)) {
        qCWarning(lcNet).noquote() << "redirect from" << netlog::place(m_url)
                                   << "refused: it leaves https or leads to no web address";
        finish(TransferStatus::Failed);
        return;
    }
    if (m_hops + 1 >= MaxRedirects) {
        qCWarning(lcNet).noquote() << "redirect from" << netlog::place(m_url)
                                   << "refused: more than" << MaxRedirects << "hops";
        finish(TransferStatus::Failed);
        return;
    }
    ++m_hops;
    qCDebug(lcNet).noquote() << "GET" << netlog::place(m_url) << "redirects to"
                             << netlog::place(next);
    beginHop(next);
}

void Transfer::proxyWantsCredentials(const CurlExchange &exchange)
{
    const QNetworkProxy proxy = m_routes.at(m_route);
    const QString name = proxyroutes::nameOf(proxy);
    ProxyCredentialsKeeper &keeper = m_session.proxyCredentials();
    // Outside a tunnel, a 407 from a proxy that asks for nothing is what stands behind it.
    if (!exchange.throughTunnel() && !keeper.mayAskForPlainRequest(name)) {
        qCDebug(lcNet).noquote() << "GET" << netlog::place(m_url) << "through the proxy" << name
                                 << "met a 407 that is not the proxy's";
        finish(TransferStatus::Failed);
        return;
    }
    qCDebug(lcNet).noquote() << "the proxy" << name << "asks for credentials for"
                             << netlog::place(m_url);
    if (exchange.sentProxyCredentials()) {
        qCWarning(lcNet).noquote() << "the proxy" << name << "refused the credentials";
        keeper.forget(name);
    }
    if (m_askedForCredentials) {
        finish(TransferStatus::Failed);
        return;
    }
    // The user is asked once per transfer; the answer counts for the rest of the run.
    m_askedForCredentials = true;
    whenReady(keeper.ask(name, m_initiative), this,
              [this, name](const std::optional<ProxyCredentials> &answer) {
                  if (m_abandoned || m_finished)
                      return;
                  if (!answer) {
                      qCWarning(lcNet).noquote()
                          << "the proxy" << name << "asks for credentials; none were given";
                      finish(TransferStatus::Failed);
                      return;
                  }
                  m_deadline.setRemainingTime(m_timeoutMs);
                  tryRoute();
              });
}

void Transfer::finish(TransferStatus status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_clock.stop();
    if (status != TransferStatus::Ok)
        qCDebug(lcNet).noquote() << "GET" << netlog::place(m_url) << statusName(status);
    TransferResult result{status, status == TransferStatus::Ok ? m_body : QString()};
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (!m_abandoned)
                emit done(result);
        },
        Qt::QueuedConnection);
}

} // namespace kelvo
