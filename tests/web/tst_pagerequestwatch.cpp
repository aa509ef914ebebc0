// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The watch that tells when pages have sent the requests of their next documents: it waits for
// the requests themselves, not for the loads' start, and never longer than it was told.
#include "browser/PageRequestWatch.h"
#include "BrowserEnvironment.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>
#include <optional>

using namespace kelvo;

namespace {

// The documents' requests of the profile, in the order they leave.
class SentRequests final : public QWebEngineUrlRequestInterceptor
{
public:
    QStringList paths;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            paths << info.requestUrl().path();
    }
};

} // namespace

class TestPageRequestWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void callsOnceTheRequestsHaveLeft_data();
    void callsOnceTheRequestsHaveLeft();
    void callsNotInsideItsOwnCall();
    void callsNotOnceItsContextHasGone();

private:
    QString address(const QString &path) const { return m_service.baseUrl() + path; }

    test::ScriptedHttpServer m_service;
    QWebEngineProfile m_profile;
    SentRequests m_sent;
    QList<std::shared_ptr<QWebEnginePage>> m_pages;
};

void TestPageRequestWatch::initTestCase()
{
    // The requests arrive and are never answered: the watch is about their leaving alone.
    m_service.setMode(test::ScriptedHttpServer::Mode::Silent);
    QVERIFY(m_service.listen());
    m_profile.setUrlRequestInterceptor(&m_sent);
}

void TestPageRequestWatch::init()
{
    for (int i = 0; i < 2; ++i) {
        auto page = std::make_shared<QWebEnginePage>(&m_profile);
        // Each page has stood once, as the frame's warm pages have.
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        page->setHtml(QString());
        QVERIFY(loaded.wait(15000));
        m_pages << page;
    }
    m_sent.paths.clear();
}

void TestPageRequestWatch::cleanup()
{
    m_pages.clear();
}

void TestPageRequestWatch::callsOnceTheRequestsHaveLeft_data()
{
    QTest::addColumn<bool>("secondNavigates");
    QTest::addColumn<bool>("secondGoes");
    QTest::addColumn<bool>("sent");
    QTest::newRow("both navigate") << true << false << true;
    QTest::newRow("the second never asks") << false << false << false;
    QTest::newRow("the second goes meanwhile") << false << true << true;
}

void TestPageRequestWatch::callsOnceTheRequestsHaveLeft()
{
    QFETCH(bool, secondNavigates);
    QFETCH(bool, secondGoes);
    QFETCH(bool, sent);
    constexpr int WaitMs = 2000;
    int calls = 0;
    std::optional<PageRequestWatch::Outcome> outcome;
    QStringList sentWhenCalled;
    QElapsedTimer clock;
    qint64 calledAfterMs = -1;
    QObject context;
    clock.start();
    PageRequestWatch::watch({m_pages.at(0).get(), m_pages.at(1).get()}, WaitMs, &context,
                            [&](PageRequestWatch::Outcome o) {
                                ++calls;
                                outcome = o;
                                sentWhenCalled = m_sent.paths;
                                calledAfterMs = clock.elapsed();
                            });
    m_pages.at(0)->load(QUrl(address(QStringLiteral("first.asp"))));
    if (secondNavigates)
        m_pages.at(1)->load(QUrl(address(QStringLiteral("second.asp"))));
    if (secondGoes)
        QTimer::singleShot(100, this, [this] { m_pages[1].reset(); });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000);
    QCOMPARE(*outcome,
             sent ? PageRequestWatch::Outcome::Sent : PageRequestWatch::Outcome::TimedOut);
    if (sent) {
        // By the time it calls, every request it waited for has left.
        QStringList expected{QStringLiteral("/first.asp")};
        if (secondNavigates)
            expected << QStringLiteral("/second.asp");
        QCOMPARE(sentWhenCalled, expected);
        QVERIFY(calledAfterMs < WaitMs);
    } else {
        QCOMPARE(sentWhenCalled, QStringList{QStringLiteral("/first.asp")});
        // Its whole wait (Qt's coarse timers may end up to 5 % early).
        QVERIFY2(calledAfterMs >= WaitMs * 9 / 10, qPrintable(QString::number(calledAfterMs)));
    }
    // Once only: further requests of the pages are not its business.
    m_pages.at(0)->load(QUrl(address(QStringLiteral("third.asp"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_sent.paths.contains(QStringLiteral("/third.asp")), 15000);
    QTest::qWait(WaitMs + 200);
    QCOMPARE(calls, 1);
}

void TestPageRequestWatch::callsNotInsideItsOwnCall()
{
    std::optional<PageRequestWatch::Outcome> outcome;
    QObject context;
    PageRequestWatch::watch({}, 5000, &context, [&](PageRequestWatch::Outcome o) { outcome = o; });
    QVERIFY(!outcome);
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(*outcome, PageRequestWatch::Outcome::Sent);
}

void TestPageRequestWatch::callsNotOnceItsContextHasGone()
{
    bool called = false;
    auto context = std::make_unique<QObject>();
    PageRequestWatch::watch({m_pages.at(0).get()}, 300, context.get(),
                            [&](PageRequestWatch::Outcome) { called = true; });
    context.reset();
    // The page has no watch left in it: its request goes as any other.
    m_pages.at(0)->load(QUrl(address(QStringLiteral("after.asp"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_sent.paths.contains(QStringLiteral("/after.asp")), 15000);
    QTest::qWait(600);
    QVERIFY(!called);
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestPageRequestWatch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagerequestwatch.moc"
