// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CookieJar.h"

#include "CookieRules.h"

#include <QNetworkCookie>

namespace kelvo {

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    bool any = false;
    for (QNetworkCookie cookie : cookies) {
        // What the browser would refuse stays out of both stores.
        if (!IsCookieAcceptable(cookie, url))
            continue;
        cookie.normalize(url);
        if (!validateCookie(cookie, url))
            continue;
        // A cookie that has already expired only ends its namesake (insertCookie gives
        // false then); the browser must end its own as well.
        any = insertCookie(cookie) || any;
        emit cookieStored(cookie, url);
    }
    return any;
}

void CookieJar::insertFromBrowser(const QNetworkCookie &cookie)
{
    insertCookie(cookie) || updateCookie(cookie);
}

void CookieJar::removeFromBrowser(const QNetworkCookie &cookie)
{
    deleteCookie(cookie);
}

} // namespace kelvo
