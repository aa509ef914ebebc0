#include "BrowserProfile.h"

#include "DownloadPolicy.h"
#include "SharedNetwork.h"
#include "UserActions.h"

#include <QNetworkCookie>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace kelvo {

std::shared_ptr<BrowserProfile> BrowserProfile::acquire()
{
    static std::weak_ptr<BrowserProfile> current;
    std::shared_ptr<BrowserProfile> profile = current.lock();
    if (!profile) {
        profile.reset(new BrowserProfile);
        current = profile;
    }
    return profile;
}

BrowserProfile::BrowserProfile()
{
    m_profile = new QWebEngineProfile(QStringLiteral("kelvo"), this);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    m_profile->setPersistentStoragePath(data + QStringLiteral("/browser"));
    m_profile->setCachePath(data + QStringLiteral("/browser-cache"));
    m_userActions = new UserActions(this);
    new DownloadPolicy(m_profile, m_userActions, this);

    CookieJar *jar = SharedNetwork::cookieJar();
    QWebEngineCookieStore *store = m_profile->cookieStore();
    for (const QNetworkCookie &cookie : jar->allCookies())
        pushToBrowser(cookie, QUrl());
    connect(jar, &CookieJar::cookieStored, this, &BrowserProfile::pushToBrowser);
    connect(store, &QWebEngineCookieStore::cookieAdded, jar, &CookieJar::insertFromBrowser);
    connect(store, &QWebEngineCookieStore::cookieRemoved, jar, &CookieJar::removeFromBrowser);
    store->loadAllCookies();
}

BrowserProfile::~BrowserProfile()
{
    delete m_profile;
}

void BrowserProfile::pushToBrowser(const QNetworkCookie &cookie, const QUrl &url)
{
    // A host-only cookie (no leading dot) must stay host-only: the browser learns its host
    // from the origin, not from a domain attribute, which would widen it.
    QNetworkCookie copy = cookie;
    QUrl origin;
    if (!cookie.domain().startsWith(QLatin1Char('.'))) {
        origin.setScheme(cookie.isSecure() || url.scheme() == QLatin1String("https")
                             ? QStringLiteral("https")
                             : QStringLiteral("http"));
        origin.setHost(cookie.domain().isEmpty() ? url.host() : cookie.domain());
        origin.setPath(QStringLiteral("/"));
        copy.setDomain(QString());
    }
    m_profile->cookieStore()->setCookie(copy, origin);
}

} // namespace kelvo
