// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace kelvo {

// The one cookie store of the program (the application context owns it). The service knows the
// signed-in user only by the session cookie that the sign-in reply sets, so account requests and
// every embedded browser must see the same cookies. cookieStored() lets the browser side mirror
// what arrives here; a reply's cookie that the browser would refuse is refused here too
// (IsCookieAcceptable).
class KELVO_CORE_EXPORT CookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;
    // A cookie that came from a browser page: stored without echoing it back.
    void insertFromBrowser(const QNetworkCookie &cookie);
    void removeFromBrowser(const QNetworkCookie &cookie);
    QList<QNetworkCookie> allCookies() const { return QNetworkCookieJar::allCookies(); }

signals:
    // A cookie stored from a reply, or one that has already expired and ended its namesake.
    void cookieStored(const QNetworkCookie &cookie, const QUrl &url);
};

} // namespace kelvo
