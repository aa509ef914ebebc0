// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageProxyCredentials.h"

#include "BrowserLogging.h"
#include "net/NetworkSession.h"
#include "net/ProxyRoutes.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QUrl>

namespace kelvo {
namespace {

bool sameHost(const QString &proxyHost, const QNetworkProxy &proxy)
{
    return proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy &&
           proxy.hostName().compare(proxyHost, Qt::CaseInsensitive) == 0;
}

// "host:port" (an IPv6 host in brackets) back to its host.
QString hostOf(const QString &name)
{
    QString host = name.left(name.lastIndexOf(QLatin1Char(':')));
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

} // namespace

PageProxyCredentials::PageProxyCredentials(NetworkSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{}

QString PageProxyCredentials::knownName(const QString &proxyHost) const
{
    for (const QString &name : m_session.proxyCredentials().knownProxies()) {
        if (hostOf(name).compare(proxyHost, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

void PageProxyCredentials::answer(const QUrl &url, QAuthenticator *authenticator,
                                  const QString &proxyHost)
{
    qCWarning(lcBrowser).noquote()
        << "the proxy" << proxyHost << "asks for credentials for" << loggedAddress(url);
    ProxyCredentialsKeeper &keeper = m_session.proxyCredentials();
    if (const QString name = knownName(proxyHost); !name.isEmpty()) {
        const auto known = keeper.known(name);
        const auto given = m_given.constFind(name);
        const bool givenAlready = known && given != m_given.cend() && given->user == known->user &&
                                  given->password == known->password;
        if (known && !givenAlready) {
            m_given.insert(name, *known);
            authenticator->setUser(known->user);
            authenticator->setPassword(known->password);
            return;
        }
        if (givenAlready) {
            // Asked again within the same load: the proxy refused them.
            qCWarning(lcBrowser).noquote() << "the proxy" << name << "refused the credentials";
            keeper.forget(name);
        }
    }
    // A null authenticator refuses: the user's answer comes later, and the page loads again.
    *authenticator = QAuthenticator();
    ask(url, proxyHost);
}

void PageProxyCredentials::ask(const QUrl &url, const QString &proxyHost)
{
    if (m_asking)
        return;
    m_asking = true;
    // The proxy the browser took, under the name the transfers keep its credentials by. Without
    // the desktop's settings the browser takes Qt's application proxy; with them it reads the
    // same settings as the transfers, which are looked up away from the event loop's thread.
    if (!QNetworkProxyFactory::usesSystemConfiguration()) {
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        askFor(sameHost(proxyHost, proxy) ? proxyroutes::nameOf(proxy) : proxyHost);
        return;
    }
    m_session.findRoutes(url, this, [this, proxyHost](const QList<QNetworkProxy> &routes) {
        for (const QNetworkProxy &route : routes) {
            if (sameHost(proxyHost, route)) {
                askFor(proxyroutes::nameOf(route));
                return;
            }
        }
        askFor(proxyHost);
    });
}

void PageProxyCredentials::askFor(const QString &name)
{
    m_session.proxyCredentials().ask(
        name, this, [this, name](const std::optional<ProxyCredentials> &answer) {
            m_asking = false;
            if (!answer) {
                qCWarning(lcBrowser).noquote()
                    << "the proxy" << name << "asks for credentials; none were given";
                return;
            }
            qCDebug(lcBrowser).noquote() << "credentials given for the proxy" << name;
            emit credentialsGiven();
        });
}

} // namespace kelvo
