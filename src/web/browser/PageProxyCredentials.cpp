// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageProxyCredentials.h"

#include "Later.h"

#include "BrowserLogging.h"
#include "net/NetworkSession.h"
#include "net/ProxyRoutes.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace kelvo {
namespace {

bool sameHost(const QString &proxyHost, const QNetworkProxy &proxy)
{
    return proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy &&
           proxy.hostName().compare(proxyHost, Qt::CaseInsensitive) == 0;
}

// The routes of an address depend on its scheme, host and port only.
QString originOf(const QUrl &url)
{
    return url
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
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

QString PageProxyCredentials::knownRoute(const QUrl &url, const QString &proxyHost) const
{
    // Without the desktop's settings the browser takes Qt's application proxy.
    if (!QNetworkProxyFactory::usesSystemConfiguration()) {
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        return sameHost(proxyHost, proxy) ? proxyroutes::nameOf(proxy) : QString();
    }
    // With them it reads the same settings as the transfers, which are looked up away from
    // the event loop's thread: what an earlier question of this page found.
    const QString found = m_routes.value(originOf(url));
    return hostOf(found).compare(proxyHost, Qt::CaseInsensitive) == 0 ? found : QString();
}

void PageProxyCredentials::answer(const QUrl &url, QAuthenticator *authenticator,
                                  const QString &proxyHost)
{
    qCWarning(lcBrowser).noquote()
        << "the proxy" << proxyHost << "asks for credentials for" << loggedAddress(url);
    if (const QString name = knownRoute(url, proxyHost); !name.isEmpty()) {
        answerFor(name, url, authenticator);
        return;
    }
    // Refused for now: once the port is known, the page loads again or the user is asked.
    *authenticator = QAuthenticator();
    if (QNetworkProxyFactory::usesSystemConfiguration())
        findRoute(url, proxyHost);
    else
        askFor(proxyHost, url, m_initiative); // not the application proxy's: its port is unknown
}

void PageProxyCredentials::findRoute(const QUrl &url, const QString &proxyHost)
{
    if (m_asking)
        return;
    m_asking = true;
    // The question belongs to the navigation under way now, which may have ended by the answer.
    whenReady(
        m_session.findRoutes(url), this,
        [this, url, proxyHost, initiative = m_initiative](const QList<QNetworkProxy> &routes) {
            m_asking = false;
            QString name = proxyHost;
            for (const QNetworkProxy &route : routes) {
                if (sameHost(proxyHost, route)) {
                    name = proxyroutes::nameOf(route);
                    m_routes.insert(originOf(url), name);
                    break;
                }
            }
            if (m_session.proxyCredentials().known(name))
                emit credentialsGiven(); // the next question of the load finds them
            else
                askFor(name, url, initiative);
        });
}

void PageProxyCredentials::answerFor(const QString &name, const QUrl &url,
                                     QAuthenticator *authenticator)
{
    ProxyCredentialsKeeper &keeper = m_session.proxyCredentials();
    // A tunnel's 407 (https) is the proxy's own; a plain page's may be the service's.
    if (url.scheme() != QLatin1String("https") && !keeper.mayAskForPlainRequest(name)) {
        *authenticator = QAuthenticator();
        return;
    }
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
        // Asked again within the same load: this proxy refused them.
        qCWarning(lcBrowser).noquote() << "the proxy" << name << "refused the credentials";
        keeper.forget(name);
    }
    // A null authenticator refuses: the user's answer comes later, and the page loads again.
    *authenticator = QAuthenticator();
    askFor(name, url, m_initiative);
}

void PageProxyCredentials::askFor(const QString &name, const QUrl &url, Initiative initiative)
{
    if (m_asking)
        return;
    if (url.scheme() != QLatin1String("https") &&
        !m_session.proxyCredentials().mayAskForPlainRequest(name))
        return;
    m_asking = true;
    whenReady(m_session.proxyCredentials().ask(name, initiative), this,
              [this, name](const std::optional<ProxyCredentials> &answer) {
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
