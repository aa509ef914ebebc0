// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/ProxyCredentials.h"

#include <QHash>
#include <QObject>
#include <QString>

class QAuthenticator;
class QUrl;

namespace kelvo {

class NetworkSession;

// A page's answers to a proxy that asks for credentials, from what the user gave this run (the
// network session's keeper, which the transfers share). The browser wants the answer inside its
// own call: credentials already given for that proxy go at once; otherwise the load is refused
// and the user is asked through the keeper (once for the run, however many pages and transfers
// wait), and credentialsGiven() tells the page to load again. No event loop runs inside the
// browser's call.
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

signals:
    // The user gave credentials after a load had been refused for want of them.
    void credentialsGiven();

private:
    QString knownName(const QString &proxyHost) const;
    void ask(const QUrl &url, const QString &proxyHost);
    void askFor(const QString &name);

    NetworkSession &m_session;
    QHash<QString, ProxyCredentials> m_given; // what went to each proxy during this load
    bool m_asking = false;
};

} // namespace kelvo
