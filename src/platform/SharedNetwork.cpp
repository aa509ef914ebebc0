/*
 * Keeps one network manager and its cookie jar for the process, made on the first call of
 * manager() or cookieJar(). Cookies accepted from a URL are announced through cookieStored; the
 * two browser functions emit nothing themselves.
 */
#include "SharedNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxyFactory>
#include <QPointer>

namespace kelvo {

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    bool any = false;
    for (const QNetworkCookie &cookie : cookies) {
        // Passed one by one, because the base class returns true if it took at least one of a list
        // and would not tell which.
        if (QNetworkCookieJar::setCookiesFromUrl({cookie}, url)) {
            any = true;
            QNetworkCookie stored = cookie;
            if (stored.domain().isEmpty())
                stored.setDomain(url.host());
            if (stored.path().isEmpty())
                stored.setPath(QStringLiteral("/"));
            emit cookieStored(stored, url);
        }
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

namespace SharedNetwork {
namespace {

// The application object owns the manager; once that is destroyed this reads null instead of
// dangling.
QPointer<QNetworkAccessManager> s_manager;

} // namespace

QNetworkAccessManager *manager()
{
    if (!s_manager) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        s_manager = new QNetworkAccessManager(QCoreApplication::instance());
        s_manager->setCookieJar(new CookieJar(s_manager));
        s_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return s_manager;
}

CookieJar *cookieJar()
{
    // The cast holds because manager() installs a CookieJar when it makes the manager.
    return static_cast<CookieJar *>(manager()->cookieJar());
}

} // namespace SharedNetwork
} // namespace kelvo
