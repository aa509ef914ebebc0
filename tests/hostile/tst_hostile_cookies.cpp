// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A reply to an account request that sets cookies the browser refuses: the heartbeat carries
// only what the browser holds, and the browser holds only what it would have taken itself.
#include "AccountRun.h"
#include "PageWindow.h"
#include "ReplyServer.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "TransferRun.h"

#include "browser/BrowserEngine.h"
#include "browser/BrowserProfile.h"
#include "BrowserEnvironment.h"
#include "net/CookieJar.h"
#include "net/CookieRules.h"
#include "net/TransferControl.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"

#include <QApplication>
#include <QNetworkCookie>
#include <QSet>
#include <QtTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Names = QSet<QByteArray>;

Names cookieNames(const QByteArray &header)
{
    Names names;
    for (const QByteArray &pair : header.split(';')) {
        const QByteArray name = pair.trimmed().split('=').value(0);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QByteArray names(const Names &set)
{
    QList<QByteArray> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list.join(' ');
}

// Header lines that set count cookies, named prefix0, prefix1…
QByteArray setCookieLines(const QByteArray &prefix, int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "Set-Cookie: " + prefix + QByteArray::number(i) + "=1; Path=/\r\n";
    return lines;
}

} // namespace

class TestHostileCookies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void acceptableCookies_data();
    void acceptableCookies();
    void heartbeatCarriesWhatTheBrowserHolds_data();
    void heartbeatCarriesWhatTheBrowserHolds();
    void replyThatEndsACookieEndsItInBoth_data();
    void replyThatEndsACookieEndsItInBoth();
    void browserLimitsHoldInBoth_data();
    void browserLimitsHoldInBoth();

private:
    ReplyServer m_service;
    TestContext m_context;
    BrowserEngine m_engine{m_context}; // goes after the window
    std::unique_ptr<PageWindow> m_window;
    BrowserProfile *m_profile = nullptr;
    Names m_browser; // the names the browser's store holds
};

void TestHostileCookies::initTestCase()
{
    QVERIFY(m_service.listen());
    m_service.setReply("soft.asp", {"200 OK", "Content-Type: text/plain\r\n", "ok"});
    m_context.setServiceRoot(m_service.baseUrl());
    m_context.setSignedInUser(QStringLiteral("kelvo01"));
    // The browser's store takes cookies once a page of the profile runs, as in the main frame.
    m_window = std::make_unique<PageWindow>(m_engine);
    m_profile = &m_engine.profile();
    QWebEngineCookieStore *store = m_profile->profile()->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { m_browser << cookie.name(); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { m_browser.remove(cookie.name()); });
    store->loadAllCookies();
}

void TestHostileCookies::cleanupTestCase()
{
    m_window.reset();
}

void TestHostileCookies::init()
{
    m_profile->profile()->cookieStore()->deleteAllCookies();
    CookieJar *jar = &m_context.cookieJar();
    for (const QNetworkCookie &cookie : jar->allCookies())
        jar->deleteCookie(cookie);
    QVERIFY(waitInEventLoop([this] { return m_browser.isEmpty(); }));
    m_service.clearRequests();
}

void TestHostileCookies::acceptableCookies_data()
{
    QTest::addColumn<QByteArray>("line"); // a Set-Cookie value
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptable");
    const QString http = QStringLiteral("http://www.example.com/a/page.asp");
    const QString https = QStringLiteral("https://www.example.com/");
    QTest::newRow("plain") << QByteArray("a=1") << http << true;
    QTest::newRow("domain above the host") << QByteArray("a=1; Domain=example.com") << http << true;
    QTest::newRow("the host itself") << QByteArray("a=1; Domain=.www.example.com") << http << true;
    QTest::newRow("domain below the host")
        << QByteArray("a=1; Domain=x.www.example.com") << http << false;
    QTest::newRow("another domain") << QByteArray("a=1; Domain=example.org") << http << false;
    QTest::newRow("part of a name") << QByteArray("a=1; Domain=ample.com") << http << false;
    QTest::newRow("part of an address")
        << QByteArray("a=1; Domain=.0.0.1") << "http://127.0.0.1/" << false;
    QTest::newRow("the address") << QByteArray("a=1; Domain=127.0.0.1") << "http://127.0.0.1/"
                                 << true;
    QTest::newRow("Secure over https") << QByteArray("a=1; Secure") << https << true;
    QTest::newRow("Secure over http") << QByteArray("a=1; Secure") << http << false;
    QTest::newRow("SameSite=None with Secure")
        << QByteArray("a=1; SameSite=None; Secure") << https << true;
    QTest::newRow("SameSite=Lax without Secure") << QByteArray("a=1; SameSite=Lax") << http << true;
    QTest::newRow("__Secure- over https") << QByteArray("__Secure-a=1; Secure") << https << true;
    QTest::newRow("__Host- over https")
        << QByteArray("__Host-a=1; Secure; Path=/") << https << true;
    QTest::newRow("__Host- with a domain")
        << QByteArray("__Host-a=1; Secure; Path=/; Domain=example.com") << https << false;
    QTest::newRow("__Host- with another path")
        << QByteArray("__Host-a=1; Secure; Path=/a") << https << false;
    QTest::newRow("__Host- without a path") << QByteArray("__Host-a=1; Secure") << https << false;
    // Such bytes never reach the jar from the transfer control, which refuses the reply.
    QTest::newRow("control byte in the name") << QByteArray("a\002b=1") << http << false;
    QTest::newRow("tab in the value") << QByteArray("a=x\ty") << http << false;
    QTest::newRow("control byte in the path") << QByteArray("a=1; Path=/a\x02") << http << false;
}

void TestHostileCookies::acceptableCookies()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, url);
    QFETCH(bool, acceptable);
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(line);
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(IsCookieAcceptable(cookies.first(), QUrl(url)), acceptable);
}

void TestHostileCookies::heartbeatCarriesWhatTheBrowserHolds_data()
{
    QTest::addColumn<QByteArray>("line"); // a Set-Cookie value
    QTest::addColumn<bool>("kept");
    QTest::newRow("plain") << QByteArray("plain=1; Path=/") << true;
    QTest::newRow("domain fragment of the address") << QByteArray("frag=1; Domain=.0.0.1") << false;
    QTest::newRow("domain of the address itself") << QByteArray("ip=1; Domain=127.0.0.1") << true;
    QTest::newRow("SameSite=None without Secure") << QByteArray("ssn=1; SameSite=None") << false;
    QTest::newRow("5000-byte value") << "big=" + QByteArray(5000, 'a') << false;
    QTest::newRow("4096 bytes of name and value") << "b4096=" + QByteArray(4091, 'a') << true;
    QTest::newRow("4097 bytes of name and value") << "b4097=" + QByteArray(4092, 'a') << false;
    QTest::newRow("__Host- without Secure") << QByteArray("__Host-h=1; Path=/") << false;
    QTest::newRow("__Secure- without Secure") << QByteArray("__Secure-s=1") << false;
    QTest::newRow("control byte in the value") << QByteArray("ctl=a\x01z") << false;
    QTest::newRow("delete byte in the value") << QByteArray("del=a\x7fz") << false;
    QTest::newRow("Secure over plain http") << QByteArray("sec=1; Secure") << false;
    QTest::newRow("__Host- over plain http") << QByteArray("__Host-hs=1; Secure; Path=/") << false;
}

void TestHostileCookies::heartbeatCarriesWhatTheBrowserHolds()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, kept);
    const QByteArray name = line.left(line.indexOf('='));
    m_service.setReply(
        "set", {"200 OK", "Content-Type: text/plain\r\nSet-Cookie: " + line + "\r\n", "ok"});
    m_service.setReply("mark",
                       {"200 OK", "Content-Type: text/plain\r\nSet-Cookie: good=1\r\n", "ok"});
    TransferControl inet(m_context.network());
    // A reply that the transfer control cannot read at all (a control byte in a header)
    // stores nothing either.
    test::runTransfer(inet, m_service.baseUrl() + QStringLiteral("set"));
    // Then a cookie that both keep: once the browser has it, it has judged the first.
    QVERIFY(test::runTransfer(inet, m_service.baseUrl() + QStringLiteral("mark")).ok());
    QVERIFY(waitInEventLoop([this] { return m_browser.contains("good"); }));

    QVERIFY(test::runHeartbeat(m_context, inet));
    const QList<ReplyServer::Request> beats = m_service.requestsFor("soft.asp");
    QCOMPARE(beats.size(), 1);
    const Names sent = cookieNames(beats.first().headers.value("cookie"));
    QCOMPARE(names(sent), names(m_browser));
    QCOMPARE(sent.contains(name), kept);
    QVERIFY(sent.contains("good"));
}

void TestHostileCookies::replyThatEndsACookieEndsItInBoth_data()
{
    QTest::addColumn<QByteArray>("line"); // a Set-Cookie value that ends the cookie "gone"
    QTest::newRow("Max-Age=0") << QByteArray("gone=; Path=/; Max-Age=0");
    QTest::newRow("expiry in the past")
        << QByteArray("gone=x; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT");
}

void TestHostileCookies::replyThatEndsACookieEndsItInBoth()
{
    QFETCH(QByteArray, line);
    m_service.setReply("set", {"200 OK", "Set-Cookie: gone=1; Path=/\r\n", "ok"});
    // The cookie that both keep comes after the one that ends.
    m_service.setReply("end",
                       {"200 OK", "Set-Cookie: " + line + "\r\nSet-Cookie: good=1\r\n", "ok"});
    TransferControl transfer(m_context.network());
    QVERIFY(test::runTransfer(transfer, m_service.baseUrl() + QStringLiteral("set")).ok());
    QVERIFY(waitInEventLoop([this] { return m_browser.contains("gone"); }));
    QVERIFY(test::runTransfer(transfer, m_service.baseUrl() + QStringLiteral("end")).ok());
    QVERIFY(waitInEventLoop([this] { return m_browser.contains("good"); }));
    // The browser no longer sends it with pages either.
    QVERIFY2(waitInEventLoop([this] { return !m_browser.contains("gone"); }, 5000),
             names(m_browser).constData());

    QVERIFY(test::runHeartbeat(m_context, transfer));
    const QList<ReplyServer::Request> beats = m_service.requestsFor("soft.asp");
    QCOMPARE(beats.size(), 1);
    QCOMPARE(names(cookieNames(beats.first().headers.value("cookie"))), names(m_browser));
}

void TestHostileCookies::browserLimitsHoldInBoth_data()
{
    QTest::addColumn<int>("fromPage"); // cookies that a page sets first, in the browser
    QTest::addColumn<int>("hops");     // replies, each but the last a redirect to the next
    QTest::addColumn<int>("perReply"); // cookies that each reply sets, with names of its own
    // The reply reader takes at most 200 header lines.
    QTest::newRow("190 cookies in one reply") << 0 << 1 << 190;
    QTest::newRow("190 cookies in each of 10 redirects") << 0 << 10 << 190;
    QTest::newRow("170 cookies from a page, then 20 in a reply") << 170 << 1 << 20;
}

void TestHostileCookies::browserLimitsHoldInBoth()
{
    QFETCH(int, fromPage);
    QFETCH(int, hops);
    QFETCH(int, perReply);
    if (fromPage > 0) {
        m_service.setReply("page",
                           {"200 OK", "Content-Type: text/html\r\n" + setCookieLines("p", fromPage),
                            readyPage("cookies")});
        QVERIFY(m_window->open(m_service.baseUrl() + QStringLiteral("page")));
        // The jar hears of them as the test does.
        QVERIFY(waitInEventLoop([this, fromPage] { return m_browser.size() == fromPage; }));
        m_service.clearRequests();
    }
    for (int hop = 0; hop < hops; ++hop) {
        const QByteArray path = "hop" + QByteArray::number(hop);
        QByteArray headers = setCookieLines("h" + QByteArray::number(hop) + "c", perReply);
        const bool last = hop + 1 == hops;
        if (!last)
            headers += "Location: /hop" + QByteArray::number(hop + 1) + "\r\n";
        m_service.setReply(path, {last ? "200 OK" : "302 Found", headers, "ok"});
    }
    m_service.setReply("mark",
                       {"200 OK", "Content-Type: text/plain\r\nSet-Cookie: good=1\r\n", "ok"});
    TransferControl inet(m_context.network());
    QVERIFY(test::runTransfer(inet, m_service.baseUrl() + QStringLiteral("hop0")).ok());
    // Each hop once (the page's own late requests, its icon say, are not counted).
    for (int hop = 0; hop < hops; ++hop)
        QCOMPARE(m_service.requestsFor("hop" + QByteArray::number(hop)).size(), 1);
    QVERIFY(test::runTransfer(inet, m_service.baseUrl() + QStringLiteral("mark")).ok());
    // At once, before the browser has told of what it let go.
    QVERIFY(test::runHeartbeat(m_context, inet));
    QVERIFY(waitInEventLoop([this] { return m_browser.contains("good"); }));

    const QList<ReplyServer::Request> beats = m_service.requestsFor("soft.asp");
    QCOMPARE(beats.size(), 1);
    const Names sent = cookieNames(beats.first().headers.value("cookie"));
    QCOMPARE(names(sent), names(m_browser));
    QVERIFY(sent.size() <= GroupCookieLimit);
    // The newest of them always stays.
    QVERIFY(
        sent.contains("h" + QByteArray::number(hops - 1) + "c" + QByteArray::number(perReply - 1)));
    QVERIFY(sent.contains("good"));
}

int main(int argc, char **argv)
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestHostileCookies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_cookies.moc"
