// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "NetworkSession.h"

#include "NetLog.h"
#include "ProxyRoutes.h"

#include <QNetworkProxyFactory>
#include <QtConcurrent/QtConcurrentRun>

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
    m_workers.setMaxThreadCount(1);
}

NetworkSession::~NetworkSession()
{
    m_workers.clear();
    m_workers.waitForDone();
    m_multi.reset();
    m_curl.reset();
}

void NetworkSession::prepare()
{
    if (m_curl || m_loading.isValid())
        return;
    m_loading = QtConcurrent::run(&m_workers, [] { return std::make_unique<CurlLibrary>(); });
}

CurlMulti *NetworkSession::multi()
{
    if (m_multi)
        return m_multi.get();
    if (!m_curl) {
        // Not behind a question for proxies that may be slow: unprepared, curl is opened here.
        if (m_loading.isValid()) {
            m_loading.waitForFinished();
            m_curl = m_loading.takeResult();
        } else {
            m_curl = std::make_unique<CurlLibrary>();
        }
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

QFuture<QList<QNetworkProxy>> NetworkSession::findRoutes(const QUrl &url)
{
    if (proxyroutes::isLoopback(url.host()))
        return QtFuture::makeReadyFuture(
            QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::NoProxy)});
    return QtConcurrent::run(&m_workers,
                             [lookup = m_lookup, url] { return proxyroutes::usable(lookup(url)); });
}

} // namespace kelvo
