// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "NetworkSession.h"

#include "NetLog.h"
#include "ProxyRoutes.h"

#include <QFuture>
#include <QNetworkProxyFactory>
#include <QPromise>

namespace kelvo {
namespace {

QList<QNetworkProxy> desktopProxies(const QUrl &url)
{
    // Asked per address, as it stands now; nothing process-wide is switched on for it.
    return QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
}

} // namespace

NetworkSession::NetworkSession(CookieJar &jar) : m_jar(jar), m_lookup(&desktopProxies)
{
    // One question at a time: the desktop's lookup need not be safe to ask twice at once.
    m_lookups.setMaxThreadCount(1);
}

NetworkSession::~NetworkSession()
{
    m_lookups.clear();
    m_lookups.waitForDone();
    m_multi.reset();
    if (m_loading.valid())
        m_loading.wait();
    m_curl.reset();
}

void NetworkSession::prepare()
{
    if (m_curl || m_loading.valid())
        return;
    m_loading = std::async(std::launch::async, [] { return std::make_unique<CurlLibrary>(); });
}

CurlMulti *NetworkSession::multi()
{
    if (m_multi)
        return m_multi.get();
    if (!m_curl) {
        prepare();
        m_curl = m_loading.get();
        if (!m_curl->api())
            qCWarning(lcNet).noquote()
                << "libcurl could not be opened, no request can go out:" << m_curl->error();
    }
    if (const CurlApi *api = m_curl->api())
        m_multi = std::make_unique<CurlMulti>(*api);
    return m_multi.get();
}

void NetworkSession::setProxyLookup(ProxyLookup lookup)
{
    m_lookup = lookup ? std::move(lookup) : ProxyLookup(&desktopProxies);
}

void NetworkSession::findRoutes(const QUrl &url, QObject *context, RoutesFound done)
{
    if (proxyroutes::isLoopback(url.host())) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done({QNetworkProxy(QNetworkProxy::NoProxy)}); },
            Qt::QueuedConnection);
        return;
    }
    auto promise = std::make_shared<QPromise<QList<QNetworkProxy>>>();
    QFuture<QList<QNetworkProxy>> future = promise->future();
    promise->start();
    m_lookups.start([promise, lookup = m_lookup, url] {
        promise->addResult(proxyroutes::usable(lookup(url)));
        promise->finish();
    });
    future.then(context,
                [done = std::move(done)](const QList<QNetworkProxy> &routes) { done(routes); });
}

} // namespace kelvo
