// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "CurlMulti.h"
#include "ProxyCredentialsKeeper.h"

#include <QFuture>
#include <QList>
#include <QNetworkProxy>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>

namespace kelvo {

class CookieJar;

// What every transfer of the program shares: curl (opened once, ahead of time by prepare() or
// on the first transfer, for the life of this object) and its multi handle in the event loop, the
// cookie jar, the way to the proxies and the credentials the user gave them. The application
// context owns it.
class KELVO_CORE_EXPORT NetworkSession
{
public:
    using ProxyLookup = std::function<QList<QNetworkProxy>(const QUrl &)>;

    explicit NetworkSession(CookieJar &jar);
    ~NetworkSession();
    NetworkSession(const NetworkSession &) = delete;
    NetworkSession &operator=(const NetworkSession &) = delete;

    CookieJar &cookieJar() const { return m_jar; }
    // Opens libcurl on a thread of its own, so that the first transfer finds it ready; the
    // program's start does not wait for it. Once is enough; later calls do nothing.
    void prepare();
    // The multi handle, made on first use (after curl's loading, waited for here if it is
    // still under way, done here if it never started); null when libcurl could not be opened,
    // which is logged once.
    CurlMulti *multi();
    ProxyCredentialsKeeper &proxyCredentials() { return m_credentials; }
    // Who asks the user for a proxy's credentials (not owned): the context's presenter, or a
    // test's.
    void setMessagePresenter(MessagePresenter *presenter) { m_credentials.setPresenter(presenter); }

    // Where the proxies for an address come from: the desktop's settings
    // (QNetworkProxyFactory::systemProxyForQuery: the environment, GNOME's settings, a PAC
    // file) unless a test names its own. Called off the event loop's thread.
    void setProxyLookup(ProxyLookup lookup);

    // The routes to try for an address, in turn, found off the event loop. This machine's own
    // addresses go direct without asking anyone.
    QFuture<QList<QNetworkProxy>> findRoutes(const QUrl &url);

private:
    CookieJar &m_jar;
    // What may take its time runs here, off the event loop, one job after the other: curl's
    // loading and the questions for proxies (a PAC file may be slow; the desktop's lookup need
    // not be safe to ask twice at once).
    QThreadPool m_workers;
    QFuture<std::unique_ptr<CurlLibrary>> m_loading;
    std::unique_ptr<CurlLibrary> m_curl; // before the multi handle, and gone after it
    std::unique_ptr<CurlMulti> m_multi;
    ProxyCredentialsKeeper m_credentials;
    ProxyLookup m_lookup;
};

} // namespace kelvo
