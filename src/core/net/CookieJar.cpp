// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CookieJar.h"

#include "CookieRules.h"

#include <QHostAddress>
#include <QMetaMethod>
#include <QNetworkCookie>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace kelvo {
namespace {

bool hasExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() < now;
}

QNetworkCookie endedCopy(QNetworkCookie cookie)
{
    cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    return cookie;
}

} // namespace

CookieJar::CookieJar(QObject *parent) : QNetworkCookieJar(parent) {}

CookieJar::~CookieJar() = default;

void CookieJar::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

qint64 CookieJar::nowMs() const
{
    return (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
}

bool CookieJar::browserListens() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CookieJar::cookieStored));
}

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
        const Id id(cookie);
        m_endedHere.remove(id);
        if (hasExpired(cookie, QDateTime::currentDateTimeUtc())) {
            // It only ends its namesake; the browser must end its own as well.
            const auto held = m_uses.constFind(id);
            if (held != m_uses.cend()) {
                const QByteArray value = held->value;
                deleteCookie(cookie);
                if (browserListens())
                    m_endedHere.insert(id, value);
            }
            emit cookieStored(cookie, url);
            continue;
        }
        keep(cookie);
        // The browser ends what the limits take before it gets the new cookie, so that it never
        // holds more than its limit and never has to choose which to let go. The limits may take
        // the new cookie itself (when few others are not secure): the browser never gets it.
        bool taken = false;
        for (const QNetworkCookie &over : overTheLimits(groupOf(cookie.domain()))) {
            if (Id(over) == id) {
                taken = true;
                deleteCookie(over);
                emit cookieStored(endedCopy(over), QUrl()); // an older value it may hold
            } else {
                letGo(over);
            }
        }
        if (taken)
            continue;
        any = true;
        emit cookieStored(cookie, url);
    }
    return any;
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl &url) const
{
    QList<QNetworkCookie> cookies = QNetworkCookieJar::cookiesForUrl(url);
    const qint64 now = nowMs();
    quint64 request = 0; // the cookies of one request share one use
    for (const QNetworkCookie &cookie : cookies) {
        const auto use = m_uses.find(Id(cookie));
        if (use == m_uses.end() || now - use->lastUsedMs < UseRefreshSeconds * 1000)
            continue;
        if (request == 0)
            request = ++m_useCount;
        use->lastUsed = request;
        use->lastUsedMs = now;
    }
    return cookies;
}

bool CookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    m_uses.remove(Id(cookie));
    return QNetworkCookieJar::deleteCookie(cookie);
}

void CookieJar::insertFromBrowser(const QNetworkCookie &cookie)
{
    const Id id(cookie);
    const auto ended = m_endedHere.constFind(id);
    if (ended != m_endedHere.cend()) {
        // The browser telling of a cookie that the jar had already let go: it had not yet
        // heard of the end, which it will tell of next.
        if (ended.value() == cookie.value())
            return;
        m_endedHere.erase(ended);
    }
    const auto use = m_uses.constFind(id);
    if (use != m_uses.cend() && use->value == cookie.value()) {
        // The browser's copy of what the jar holds: its use stays as it was.
        // A copy: inserting the cookie may change m_uses, and with it what use points to.
        const Use kept = use.value(); // NOLINT(performance-unnecessary-copy-initialization)
        QNetworkCookieJar::insertCookie(cookie);
        m_uses.insert(id, kept);
        return;
    }
    keep(cookie);
}

void CookieJar::removeFromBrowser(const QNetworkCookie &cookie)
{
    const Id id(cookie);
    m_endedHere.remove(id);
    // A value the jar set after the one the browser ended is on its way to the browser.
    const auto use = m_uses.constFind(id);
    if (use != m_uses.cend() && use->value == cookie.value())
        deleteCookie(cookie);
}

void CookieJar::keep(const QNetworkCookie &cookie)
{
    const Id id(cookie);
    const Use before = m_uses.value(id);
    Use use;
    use.value = cookie.value();
    use.lastUsed = ++m_useCount;
    // The browser keeps the first setting of a value that a cookie sets again.
    use.created = m_uses.contains(id) && before.value == use.value ? before.created : use.lastUsed;
    use.lastUsedMs = nowMs();
    if (QNetworkCookieJar::insertCookie(cookie)) // it drops the use through deleteCookie()
        m_uses.insert(id, use);
}

CookieUse CookieJar::useOf(const QNetworkCookie &cookie) const
{
    const Use use = m_uses.value(Id(cookie));
    return {cookie.isSecure(), use.lastUsed, use.created, use.lastUsedMs};
}

QList<QNetworkCookie> CookieJar::overTheLimits(const QString &group) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> taken;
    QList<QNetworkCookie> live;
    QList<CookieUse> uses;
    const QList<QNetworkCookie> all = allCookies();
    // Expired cookies count towards a limit until it is reached; then they go first.
    const auto inGroup = [this, &group](const QNetworkCookie &cookie) {
        return groupOf(cookie.domain()) == group;
    };
    if (std::count_if(all.cbegin(), all.cend(), inGroup) > GroupCookieLimit) {
        for (const QNetworkCookie &cookie : all) {
            if (!inGroup(cookie))
                continue;
            if (hasExpired(cookie, now)) {
                taken << cookie;
            } else {
                live << cookie;
                uses << useOf(cookie);
            }
        }
        for (const qsizetype i : CookiesOverGroupLimit(uses))
            taken << live[i];
    }
    if (all.size() - taken.size() > TotalCookieLimit) {
        const QSet<Id> groupTaken = [&taken] {
            QSet<Id> ids;
            for (const QNetworkCookie &cookie : taken)
                ids.insert(Id(cookie));
            return ids;
        }();
        live.clear();
        uses.clear();
        for (const QNetworkCookie &cookie : all) {
            if (groupTaken.contains(Id(cookie)))
                continue;
            if (hasExpired(cookie, now)) {
                taken << cookie;
            } else {
                live << cookie;
                uses << useOf(cookie);
            }
        }
        for (const qsizetype i : CookiesOverTotalLimit(uses, nowMs()))
            taken << live[i];
    }
    return taken;
}

void CookieJar::letGo(const QNetworkCookie &cookie)
{
    deleteCookie(cookie);
    if (browserListens())
        m_endedHere.insert(Id(cookie), cookie.value());
    emit cookieStored(endedCopy(cookie), QUrl());
}

QString CookieJar::groupOf(const QString &domain) const
{
    const auto known = m_groups.constFind(domain);
    if (known != m_groups.cend())
        return known.value();
    const QString name = (domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain).toLower();
    QString group = name;
    if (QHostAddress(name).protocol() == QAbstractSocket::UnknownNetworkLayerProtocol &&
        !name.isEmpty()) {
        // Qt's validation refuses a domain attribute that is a public suffix: the same list.
        const auto isPublicSuffix = [this](const QString &suffix) {
            QNetworkCookie probe;
            probe.setDomain(QLatin1Char('.') + suffix);
            return !QNetworkCookieJar::validateCookie(
                probe, QUrl(QStringLiteral("http://x.") + suffix + QLatin1Char('/')));
        };
        const QStringList labels = name.split(QLatin1Char('.'));
        // The longest public suffix; with none known, the last label counts as one.
        qsizetype suffix = labels.size() - 1;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (isPublicSuffix(labels.mid(i).join(QLatin1Char('.')))) {
                suffix = i;
                break;
            }
        }
        if (suffix > 0)
            group = labels.mid(suffix - 1).join(QLatin1Char('.'));
    }
    m_groups.insert(domain, group);
    return group;
}

} // namespace kelvo
