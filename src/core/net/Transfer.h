// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CurlExchange.h"
#include "TransferControl.h"

#include <QDeadlineTimer>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace kelvo {

class NetworkSession;

// One transfer of a TransferControl: the redirects it follows hop by hop (each hop's
// cookies stored, the next hop's sent), the routes of each hop tried in turn, a proxy's
// question for credentials, the deadline. done() comes once, from the event loop, unless the
// transfer was abandoned.
class Transfer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 20;

    Transfer(NetworkSession &session, const QUrl &url, int timeoutMs, qint64 bodyLimit,
             Initiative initiative);
    ~Transfer() override;

    void start();
    // Stops at once and reports nothing; deleted later by who abandons it, as its own code may
    // be on the stack (a cookie jar's signal may reach a window that closes).
    void abandon();

signals:
    void done(const kelvo::TransferResult &result);

private:
    void beginHop(const QUrl &url);
    void routesFound(const QList<QNetworkProxy> &routes);
    void tryRoute();
    void exchangeDone(CURLcode code);
    void answered(CurlExchange &exchange);
    void proxyWantsCredentials(const CurlExchange &exchange);
    std::optional<ProxyCredentials> credentialsFor(const QNetworkProxy &proxy) const;
    void dropExchange();
    void finish(TransferStatus status);

    NetworkSession &m_session;
    QUrl m_url; // of this hop
    const int m_timeoutMs;
    const qint64 m_bodyLimit;
    const Initiative m_initiative;
    QDeadlineTimer m_deadline;
    QTimer m_clock; // the deadline while no exchange runs (the routes may take their time)
    QList<QNetworkProxy> m_routes;
    qsizetype m_route = 0;
    int m_hops = 0;
    bool m_askedForCredentials = false;
    bool m_abandoned = false;
    bool m_finished = false;
    std::unique_ptr<CurlExchange> m_exchange;
    QString m_body;
};

} // namespace kelvo
