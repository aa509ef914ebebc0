// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/ProxyCredentials.h"

#include <QHash>
#include <QObject>
#include <QString>

class QAuthenticator;
class QNetworkProxy;
class QUrl;

namespace kelvo {

class NetworkSession;

// A page's answers to a proxy that asks for credentials, from what the user gave this run (the
// network session's keeper, which the transfers share), for that proxy alone: the browser names
// only its host, so the proxy's port comes from the settings the browser takes its proxy from.
// The browser wants the answer inside its own call: credentials already given for that proxy
// go at once; otherwise the load is refused and the user is asked through the keeper (once for
// the run, however many pages and transfers wait; after 取消 only for a load of the user's own),
// and credentialsGiven() tells the page to load again. A plain page's 407 through a proxy that
// has served requests without credentials is not the proxy's: nothing is asked or sent. No
// event loop runs inside the browser's call.
class PageProxyCredentials : public QObject
{
    Q_OBJECT
public:
    PageProxyCredentials(NetworkSession &session, QObject *parent = nullptr);

    // The browser's question: proxyHost (its host only, as the browser names it) asks for
    // credentials for url. Fills authenticator, or leaves it null, which refuses.
    void answer(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost);
    // A new load of the page: credentials already given may go again.
    void loadStarted() { m_given.clear(); }
    // Whose the navigation under way is: the user's own, or the program's or the page's. A
    // question that comes after its load has ended (a script's request) is the page's own.
    void setInitiative(Initiative initiative) { m_initiative = initiative; }

signals:
    // Credentials for the proxy came after a load had been refused for want of them.
    void credentialsGiven();

private:
    // "host:port" of the proxy the browser took for url, when it is known without a wait.
    QString knownRoute(const QUrl &url, const QString &proxyHost) const;
    void findRoute(const QUrl &url, const QString &proxyHost);
    // Refuses the load (a null authenticator) unless credentials for name may go now.
    void answerFor(const QString &name, const QUrl &url, QAuthenticator *authenticator);
    void askFor(const QString &name, const QUrl &url, Initiative initiative);

    NetworkSession &m_session;
    Initiative m_initiative = Initiative::Automatic; // of the navigation under way
    QHash<QString, ProxyCredentials> m_given;        // what went to each proxy during this load
    QHash<QString, QString> m_routes; // the proxy ("host:port") found for each origin
    bool m_asking = false;
};

} // namespace kelvo
