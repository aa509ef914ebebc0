// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyRoutes.h"

#include <QHostAddress>

namespace kelvo::proxyroutes {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QList<QNetworkProxy> usable(const QList<QNetworkProxy> &answer)
{
    QList<QNetworkProxy> routes;
    for (const QNetworkProxy &proxy : answer) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
        case QNetworkProxy::Socks5Proxy:
            if (proxy.type() == QNetworkProxy::NoProxy || !proxy.hostName().isEmpty())
                routes.append(proxy);
            break;
        default:
            break;
        }
    }
    if (routes.isEmpty())
        routes.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return routes;
}

bool tunnels(const QNetworkProxy &proxy, const QUrl &url)
{
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        return url.scheme() == QLatin1String("https");
    case QNetworkProxy::Socks5Proxy:
        return true;
    default:
        return false; // no proxy at all
    }
}

QString nameOf(const QNetworkProxy &proxy)
{
    const QString host = proxy.hostName().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + proxy.hostName() + QLatin1Char(']')
                             : proxy.hostName();
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

} // namespace kelvo::proxyroutes
