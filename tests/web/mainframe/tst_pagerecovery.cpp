// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageRecovery.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "mainframe/MainForm.h"
#include "mainframe/PageShower.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "ScriptedHttpServer.h"
#include "service/Addresses.h"
#include "service/Texts.h"
#include "skin/Skin.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace kelvo;
using test::loggedRequests;

namespace {

// Drives the main frame's content view and news strip against a demo service that is stopped,
// absent or started late, or with a killed renderer, and checks when a failed page is asked for
// again. A test chooses the service root, loads the frame, waits for a notice, then gives signs of
// recovery: an elapsed wait, an answered heartbeat or a network change. It judges the result from
// the view's address and title, the service's request log and the browser log. The service root
// and the clock live in the fixture's shared context, so they are set before the frame loads and
// reset before each test.
QString pageTitle(BrowserView *view)
{
    return view->page()->title();
}

// The service's page at path stands in view, loaded and with no notice over it.
bool showsServicePage(BrowserView *view, const QString &path)
{
    // The address alone is not enough: the failed address must be cleared, the load finished and
    // the title that of a demo page. Loads pass through states where only some of these hold, so
    // callers poll this instead of asking once.
    return view->url().path() == QLatin1Char('/') + path &&
           !view->browserPage()->failedUrl().isValid() && !view->page()->isLoading() &&
           pageTitle(view).contains(QStringLiteral("演示数据"));
}

// Our notice with message stands in view.
bool showsNotice(BrowserView *view, const QString &message)
{
    // The title must equal the message exactly, so a notice with another text, such as the one for
    // a stopped page, does not pass for this one.
    return view->browserPage()->showsNotice() && pageTitle(view) == message;
}

// Ends the view's renderer as the kernel's out-of-memory killer would.
bool killRenderer(BrowserView *view)
{
    // Without a renderer process the pid is 0, and kill with 0 would signal the test's own process
    // group. The check keeps the test from ending itself.
    const qint64 pid = view->page()->renderProcessPid();
    if (pid <= 0)
        return false;
    // The spy is in place before the signal is sent. The end of the process is reported through
    // the event loop, which wait runs for up to 10 seconds.
    QSignalSpy ended(view->page(), &QWebEnginePage::renderProcessTerminated);
    ::kill(pid_t(pid), SIGKILL);
    return ended.wait(10000);
}

// The page requests the service has logged, sorted: everything but the heartbeat and the icon.
QStringList pageRequests(test::DemoService &service)
{
    // Duplicates stay in the list, so a page asked for twice makes a comparison with the expected
    // list fail.
    QStringList paths;
    for (const test::LoggedRequest &request : loggedRequests(service, QString())) {
        if (request.path != QLatin1String("soft.asp") &&
            request.path != QLatin1String("favicon.ico"))
            paths << request.path;
    }
    // The two views load independently and their requests arrive in no fixed order. Sorting is
    // case-sensitive, which puts SmallNews.asp before zhanji.asp; expected lists must be written
    // in that order.
    paths.sort();
    return paths;
}

// Starts service on the port of root, so that a frame already pointed at root finds it there. The
// base address must then equal root as text, trailing slash included; a port that could not be had
// gives false.
bool startAt(test::DemoService &service, const QString &root)
{
    return service.start({.extraArguments = {QStringLiteral("--port"),
                                             QString::number(QUrl(root).port())}}) &&
           service.baseUrl() == root;
}

// A heartbeat goes now and the service answers it.
bool heartbeatAnswered(WebForm *view)
{
    // Watching begins before the tick, so the answer cannot slip by. Callers also use this as a
    // point in time: once it returns true, the views have been given the heartbeat's sign.
    QSignalSpy answered(view, &WebForm::heartbeatAnswered);
    view->onHeartbeatTick();
    return answered.wait(15000);
}

// Runs script in the view's page and waits for its value, turning the asynchronous callback into a
// plain return. After 10 seconds without an answer it returns an invalid QVariant, which toList
// turns into an empty list.
QVariant evaluate(BrowserView *view, const QString &script)
{
    // The callback shares ownership of the result, because it may still run after the wait has
    // timed out and this function has returned. The optional tells "no answer yet" from an answer
    // that is itself an invalid value.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
        return QVariant();
    return result->value();
}

// Writes a colour the way getComputedStyle reports an opaque one, so the two compare as text: red
// 18, green 52, blue 86 gives "rgb(18, 52, 86)". The spaces matter, and alpha is dropped.
QString cssColour(const QColor &colour)
{
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each row of each
// test. A slot ending in _data supplies the rows of the test it is named after.
class TestPageRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serviceBackBringsBothViewsBack_data();
    void serviceBackBringsBothViewsBack();
    void backoffWithoutHeartbeat_data();
    void backoffWithoutHeartbeat();
    void answeringServiceBringsOneRetryUntilItFallsSilent();
    void minimizedFrameWaitsUntilShown();
    void rendererKilledAgainRecoversAgain_data();
    void rendererKilledAgainRecoversAgain();
    void menuChoiceWinsOverRetry_data();
    void menuChoiceWinsOverRetry();
    void loadedPageIsNeverReplaced_data();
    void loadedPageIsNeverReplaced();
    void retryWhileTheNoticeLoads();
    void noticeSaysItRetriesInTheSkinsColours_data();
    void noticeSaysItRetriesInTheSkinsColours();

private:
    // Loads the frame and hands it to m_form, which cleanup deletes. The service root must be set
    // beforehand, since the first pages are loaded from it.
    MainForm *loadFrame();

    // Declared before m_recorder, which is built from this fixture's context and so must be
    // constructed after it and destroyed before it.
    test::MainFrameFixture m_fixture;
    test::MessageRecorder m_recorder{m_fixture.context};
    // Becomes null by itself if the frame is destroyed earlier, so cleanup cannot delete it twice.
    QPointer<MainForm> m_form;
};

void TestPageRecovery::initTestCase()
{
    // A failure here, or in any check below, makes Qt Test skip all the tests, since none can run
    // without the fixture.
    QVERIFY(m_fixture.start());
    // The program's own look, as after the sign-in window's load.
    QFile skin(QStringLiteral(":/CUSTOM/101"));
    // The skin sets the application's palette, which noticeSaysItRetriesInTheSkinsColours later
    // compares with the notice. Without it, that test would meet Qt's default colours.
    QVERIFY(skin.open(QIODevice::ReadOnly));
    QCOMPARE(applySkin(skin.readAll()), SkinResult::Applied);
    // Each retry says so in the browser's log.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvo.browser.debug=true"));
}

// Undoes what the previous test left in the shared context. The root goes back to the fixture's
// own service before the sign-in, because many tests leave it at an address where nothing listens.
// The log is cleared last, so that requests up to the sign-in do not count.
void TestPageRecovery::init()
{
    m_fixture.context.setClock({});
    test::usePrivateRuntimeFolder();
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    QVERIFY(m_fixture.signIn(test::MainFrameFixture::User, test::MainFrameFixture::Password));
    m_fixture.service.clearLog();
}

// Runs even when a check has ended the test early, so the frame never reaches the next test. The
// test's local objects are gone by now, so lambdas that refer to them must be connected through a
// local context object that dies first.
void TestPageRecovery::cleanup()
{
    delete m_form;
}

MainForm *TestPageRecovery::loadFrame()
{
    m_form = m_fixture.loadShownFrame();
    return m_form;
}

// Each of the first three rows leaves one kind of sign to do the work; the last leaves them all
// free to compete.
void TestPageRecovery::serviceBackBringsBothViewsBack_data()
{
    QTest::addColumn<QString>("sign"); // what alone may bring the views back
    QTest::newRow("the heartbeat answers") << "heartbeat";
    QTest::newRow("the first wait is over") << "wait";
    QTest::newRow("the network is reachable again") << "network";
    QTest::newRow("whichever comes first") << "any";
}

void TestPageRecovery::serviceBackBringsBothViewsBack()
{
    // In the rows "wait" and "any" nothing is held, so held keeps its default pointers and the
    // real timers run. That is why they are checked before use further down.
    QFETCH(QString, sign);
    test::DemoService first;
    QVERIFY(first.start());
    const QString root = first.baseUrl();
    m_fixture.context.setServiceRoot(root);
    // The clock function stays in the context after this test returns, until init replaces it, so
    // it shares ownership of the moment. A reference to a local would dangle.
    auto moment = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    m_fixture.context.setClock([moment] { return *moment; });

    MainForm *form = loadFrame();
    // The heartbeat row must leave the frame's own heartbeat going: the test sends none itself
    // until both pages are back.
    test::HeldRecovery held;
    if (sign == QLatin1String("heartbeat"))
        held = test::holdRecovery(form, false);
    else if (sign == QLatin1String("network"))
        held = test::holdRecovery(form, true);
    else if (sign == QLatin1String("wait"))
        form->webForm()->setHeartbeatInterval(0);
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, QStringLiteral("zaobao.asp")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(strip, QStringLiteral("SmallNews.asp")), 15000);

    // The service stops; the user's next choice and the strip's next page meet nothing.
    first.stop();
    form->showCataloguePage(MenuItem::Zhanji);
    form->newsStripPages()->showAgain();
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(content, Texts::MsgUnreachable), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(strip, Texts::MsgUnreachable), 10000);
    // Kept to show later that the retry did not simply repeat this address with its old stamp.
    const QUrl failedNews = strip->browserPage()->failedUrl();

    // A few seconds later it is back at the same address; nobody clicks anything.
    test::LogCapture log;
    *moment = moment->addSecs(7);
    test::DemoService again;
    QVERIFY(startAt(again, root));
    // The network must be seen to go away first: being told "online" while already online is no
    // sign, as answeringServiceBringsOneRetryUntilItFallsSilent checks.
    if (sign == QLatin1String("network")) {
        for (PageRecovery *recovery : {form->contentRecovery(), form->newsStripRecovery()}) {
            recovery->setNetworkOnline(false);
            recovery->setNetworkOnline(true);
        }
    }
    // The limit of 12 seconds covers the first wait of 5 seconds. A retry that failed would next
    // be due after 10 more, about 15 seconds after the notice, so recovery has to come at the
    // first attempt.
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, QStringLiteral("zhanji.asp")) &&
                                 showsServicePage(strip, QStringLiteral("SmallNews.asp")),
                             12000);

    // Each asked for once, composed afresh; the heartbeat and the waits set bring nothing more.
    QVERIFY(heartbeatAnswered(form->webForm()));
    if (held.content) {
        held.content->elapse();
        held.newsStrip->elapse();
    }
    // Leaves time for a surplus retry to reach the service, where the comparison below would find
    // it.
    QTest::qWait(500);
    QCOMPARE(pageRequests(again),
             (QStringList{QStringLiteral("SmallNews.asp"), QStringLiteral("zhanji.asp")}));
    // The clock is fixed and has not moved since the retry, so composing the address here gives
    // the very stamp the retry must have used, and the comparison can be exact.
    const QUrl freshNews(StampedAddress(m_fixture.context, QStringLiteral("SmallNews.asp")));
    QVERIFY(freshNews != failedNews);
    QCOMPARE(loggedRequests(again, "SmallNews.asp").first().query,
             freshNews.query(QUrl::FullyEncoded));
    QCOMPARE(strip->url(), freshNews);
    // One line in the log for each retry, naming the page but not its query.
    const QStringList said = log.texts(QStringLiteral("kelvo.browser"));
    // root ends in a slash, so the line reads as one whole address. Finding it exactly once rules
    // out both a missing and a repeated retry.
    for (const QString &path : {QStringLiteral("zhanji.asp"), QStringLiteral("SmallNews.asp")}) {
        const QString line = QStringLiteral("trying %1%2 again").arg(root, path);
        QVERIFY2(said.filter(line).size() == 1, qPrintable(said.join(QLatin1Char('\n'))));
    }
    for (const QString &text : said)
        QVERIFY2(!text.contains(QStringLiteral("t=")), qPrintable(text));
}

void TestPageRecovery::backoffWithoutHeartbeat_data()
{
    QTest::addColumn<int>("failedRetries");
    QTest::addColumn<QList<int>>("waitsS"); // each wait asked for, in seconds
    // The waits double from 5 to 160 seconds; the next would be 320 but is held at 300 and stays
    // there.
    const QList<int> waits{5, 10, 20, 40, 80, 160, 300, 300};
    // The first failed load already sets a wait, so n failed retries give n + 1 waits. Two failed
    // retries, for example, expect 5, 10 and 20.
    for (int failed = 0; failed < waits.size(); ++failed)
        QTest::addRow("after %d failed retries", failed) << failed << waits.mid(0, failed + 1);
}

void TestPageRecovery::backoffWithoutHeartbeat()
{
    QFETCH(int, failedRetries);
    QFETCH(QList<int>, waitsS);
    // Nothing listens at the service's address; no heartbeat goes.
    m_fixture.context.setServiceRoot(test::closedLoopbackRoot());
    auto moment = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    m_fixture.context.setClock([moment] { return *moment; });
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    BrowserView *views[] = {form->webForm()->browser(), form->newsStrip()};
    test::HeldRecoveryClock *clocks[] = {held.content, held.newsStrip};
    QSignalSpy contentNotices(views[0]->browserPage(), &BrowserPage::noticeShown);
    QSignalSpy stripNotices(views[1]->browserPage(), &BrowserPage::noticeShown);
    QSignalSpy *notices[] = {&contentNotices, &stripNotices};
    int tries[] = {0, 0};
    QObject watching;
    for (int v = 0; v < 2; ++v) {
        connect(views[v]->page(), &QWebEnginePage::loadingChanged, &watching,
                [&tries, v](const QWebEngineLoadingInfo &info) {
                    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
                        info.url().scheme() == QLatin1String("http"))
                        ++tries[v];
                });
    }
    for (BrowserView *view : views)
        QTRY_VERIFY_WITH_TIMEOUT(showsNotice(view, Texts::MsgUnreachable), 10000);
    QTRY_VERIFY(contentNotices.size() == 1 && stripNotices.size() == 1);
    const int firstTries[] = {tries[0], tries[1]};

    for (int i = 0; i < failedRetries; ++i) {
        *moment = moment->addSecs(1);
        QUrl failed[2];
        for (int v = 0; v < 2; ++v) {
            failed[v] = views[v]->browserPage()->failedUrl();
            QVERIFY(clocks[v]->elapse());
        }
        for (int v = 0; v < 2; ++v) {
            QTRY_COMPARE_WITH_TIMEOUT(notices[v]->size(), i + 2, 10000);
            // Each retry is the page composed afresh, with a stamp of its moment.
            QVERIFY(views[v]->browserPage()->failedUrl() != failed[v]);
        }
    }
    for (int v = 0; v < 2; ++v) {
        QCOMPARE(tries[v] - firstTries[v], failedRetries);
        QList<int> waitsMs;
        std::transform(waitsS.cbegin(), waitsS.cend(), std::back_inserter(waitsMs),
                       [](int s) { return s * 1000; });
        QCOMPARE(clocks[v]->waits(), waitsMs);
        QVERIFY(clocks[v]->pending());
        QVERIFY(showsNotice(views[v], Texts::MsgUnreachable));
    }
}

void TestPageRecovery::answeringServiceBringsOneRetryUntilItFallsSilent()
{
    // The view shows an address of its own where nothing listens, while the service answers
    // every heartbeat: the heartbeat is a sign once, not every ten seconds.
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, QStringLiteral("zaobao.asp")), 15000);
    // Created once the start page stands, so the counts below are of failures at the closed
    // address only.
    QSignalSpy notices(content->browserPage(), &BrowserPage::noticeShown);
    form->webForm()->navigate(test::closedLoopbackRoot() + QStringLiteral("helps.asp"));
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
    // Counting starts after the first notice, so the user's own failed navigation is left out.
    // From here on tries is one less than the number of notices.
    int tries = 0;
    QObject watching;
    connect(content->page(), &QWebEnginePage::loadingChanged, &watching,
            [&tries](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    tries += info.url().scheme() == QLatin1String("http") ? 1 : 0;
            });

    // The first answer after the notice: one retry, which fails again.
    QVERIFY(heartbeatAnswered(form->webForm()));
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10000);
    QCOMPARE(tries, 1);
    // The service goes on answering, and the network stays as it was: no sign.
    QVERIFY(heartbeatAnswered(form->webForm()));
    QVERIFY(heartbeatAnswered(form->webForm()));
    // The network was not reported lost before, so neither call is a change, and neither may bring
    // a retry.
    form->contentRecovery()->setNetworkOnline(true);
    form->contentRecovery()->setNetworkOnline(true);
    QTest::qWait(1000);
    QCOMPARE(tries, 1);
    QCOMPARE(notices.size(), 2);

    // A heartbeat that goes unanswered, then one answered: the service is back, a sign again.
    m_fixture.context.setServiceRoot(test::closedLoopbackRoot());
    QSignalSpy unanswered(form->webForm(), &WebForm::heartbeatUnanswered);
    form->webForm()->onHeartbeatTick();
    QVERIFY(unanswered.wait(15000));
    // The silence itself must bring no retry; only the answer that follows it may.
    QTest::qWait(500);
    QCOMPARE(tries, 1);
    // The service answers again, but the view's own address still leads nowhere. The retry
    // therefore fails once more and brings the third notice.
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    QVERIFY(heartbeatAnswered(form->webForm()));
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 3, 10000);
    QCOMPARE(tries, 2);
    // Each failed retry lengthened the wait, whatever brought it on.
    QCOMPARE(held.content->waits(), (QList<int>{5000, 10000, 20000}));
}

void TestPageRecovery::minimizedFrameWaitsUntilShown()
{
    // The test needs a window state that really changes, which takes an X11 window manager.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the offscreen platform cannot minimize");
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(content, Texts::MsgUnreachable), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(strip, Texts::MsgUnreachable), 10000);
    QTest::qWait(500); // the window manager's answers to the maximizing come first
    form->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(form->windowState() & Qt::WindowMinimized, 5000);

    // The service is back, and every sign of it comes while the frame is minimized.
    test::DemoService service;
    QVERIFY(startAt(service, root));
    // The results are not checked: what matters here is that no request reaches the service,
    // whatever becomes of the wait while the frame is minimized.
    held.content->elapse();
    held.newsStrip->elapse();
    QVERIFY(heartbeatAnswered(form->webForm()));
    for (PageRecovery *recovery : {form->contentRecovery(), form->newsStripRecovery()}) {
        recovery->setNetworkOnline(false);
        recovery->setNetworkOnline(true);
    }
    // Long enough for a wrongly started retry to show in the service's log. The state is checked
    // again after it, since a frame that had come back meanwhile would prove nothing.
    QTest::qWait(1500);
    QVERIFY(form->windowState() & Qt::WindowMinimized);
    QCOMPARE(pageRequests(service), QStringList());
    QVERIFY(showsNotice(content, Texts::MsgUnreachable));
    QVERIFY(showsNotice(strip, Texts::MsgUnreachable));

    // Shown again: one retry in each view, and no more after it.
    form->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, QStringLiteral("zaobao.asp")) &&
                                 showsServicePage(strip, QStringLiteral("SmallNews.asp")),
                             15000);
    // Both pages stand now, so signs repeated after the recovery must leave the request lists at
    // one entry for each view.
    held.content->elapse();
    held.newsStrip->elapse();
    QVERIFY(heartbeatAnswered(form->webForm()));
    QTest::qWait(500);
    QCOMPARE(pageRequests(service),
             (QStringList{QStringLiteral("SmallNews.asp"), QStringLiteral("zaobao.asp")}));
}

void TestPageRecovery::rendererKilledAgainRecoversAgain_data()
{
    QTest::addColumn<bool>("newsStrip");
    QTest::newRow("content view") << false;
    QTest::newRow("news strip") << true;
}

// Kills the renderer twice over and expects a notice, one retry and the page again each time. The
// news strip first gets an extra death, which it repairs without a notice, so that both rows enter
// the loop in the same state.
void TestPageRecovery::rendererKilledAgainRecoversAgain()
{
    QFETCH(bool, newsStrip);
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    BrowserView *view = newsStrip ? form->newsStrip() : form->webForm()->browser();
    test::HeldRecoveryClock *clock = newsStrip ? held.newsStrip : held.content;
    const QString path = newsStrip ? QStringLiteral("SmallNews.asp") : QStringLiteral("zaobao.asp");
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(view, path), 15000);
    if (newsStrip) {
        // Its first death: the strip loads its page again by itself.
        m_fixture.service.clearLog();
        QVERIFY(killRenderer(view));
        QVERIFY(m_fixture.service.waitForRequest(path));
        QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(view, path), 15000);
    }
    // Taken after the strip's own reload. A retry after a renderer's death must return to this
    // exact address, stamp included, unlike the freshly composed one after a service that was out
    // of reach.
    const QUrl shown = view->url();
    for (int death = 1; death <= 2; ++death) {
        m_fixture.service.clearLog();
        QVERIFY(killRenderer(view));
        QTRY_VERIFY_WITH_TIMEOUT(showsNotice(view, Texts::MsgPageStopped), 15000);
        // Each notice starts from the first wait: the page stood in between.
        QTRY_VERIFY(clock->pending());
        // On the second death this would be 10000 if the recovered page had not set the waits back
        // to the start.
        QCOMPARE(clock->waits().last(), 5000);
        test::LogCapture log;
        QVERIFY(clock->elapse());
        // Another sign in the same moment: the retry under way is the only one.
        PageRecovery *recovery = newsStrip ? form->newsStripRecovery() : form->contentRecovery();
        // The capture began before the wait ended, so a second retry caused by this sign would
        // leave a second "trying" line in it.
        recovery->setNetworkOnline(false);
        recovery->setNetworkOnline(true);
        QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(view, path), 15000);
        QCOMPARE(log.texts(QStringLiteral("kelvo.browser")).filter(QStringLiteral("trying")).size(),
                 1);
        QCOMPARE(view->url(), shown);
        QCOMPARE(loggedRequests(m_fixture.service, path).size(), 1);
        // A wait left running would later replace a page that loaded well.
        QVERIFY(!clock->pending());
    }
}

void TestPageRecovery::menuChoiceWinsOverRetry_data()
{
    QTest::addColumn<QString>("when"); // the choice against the retry
    QTest::addColumn<QString>("path"); // of the page chosen
    // The path must match the menu item that the test chooses, MenuItem::YuJin, whose page is
    // liegu.asp.
    QTest::newRow("the retry waits") << "waits"
                                     << "liegu.asp";
    QTest::newRow("the retry has started") << "started"
                                           << "liegu.asp";
    // A headline of the strip opens in the content view; the wait ends as the browser takes it.
    QTest::newRow("a headline, the wait ends meanwhile") << "headline"
                                                         << "helps.asp";
}

void TestPageRecovery::menuChoiceWinsOverRetry()
{
    QFETCH(QString, when);
    QFETCH(QString, path);
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(content, Texts::MsgUnreachable), 10000);
    // The retry must really be waiting, or the rows would have no race to decide.
    QVERIFY(held.content->pending());
    test::DemoService service;
    // The service is up before the choice is made, so the retry and the choice could both load.
    // Which page stands is then decided by the recovery alone.
    QVERIFY(startAt(service, root));

    QObject watching;
    if (when == QLatin1String("started")) {
        // The retry of the start page is under way when the menu choice comes, and the choice has
        // to displace it.
        QVERIFY(held.content->elapse());
        form->showCataloguePage(MenuItem::YuJin);
    } else if (when == QLatin1String("waits")) {
        // The wait ends in the same turn as the choice, before the browser has reported it.
        form->showCataloguePage(MenuItem::YuJin);
        held.content->elapse();
    } else {
        // The zero timer ends the wait in the next turn of the event loop, once the browser's
        // handling of the navigation request has returned. held is declared before watching, so it
        // outlives this connection.
        connect(content->page(), &QWebEnginePage::navigationRequested, &watching,
                [&held] { QTimer::singleShot(0, [&held] { held.content->elapse(); }); });
        // Loads through the page itself, without the menu's path through the frame, so the
        // recovery can learn of the choice only from what the browser reports.
        content->page()->load(QUrl(root + QStringLiteral("helps.asp?t=news")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, path), 15000);
    QVERIFY(heartbeatAnswered(form->webForm()));
    // Ends any wait that outlived the choice; it must not bring the old page back.
    held.content->elapse();
    QTest::qWait(500);
    QCOMPARE(content->url().path(), QLatin1Char('/') + path);
    QCOMPARE(loggedRequests(service, path).size(), 1);
    // A retry already started may have reached the service before it was displaced, so one request
    // is allowed in that row. In the others the start page must not be asked for at all.
    QVERIFY(loggedRequests(service, "zaobao.asp").size() <=
            (when == QLatin1String("started") ? 1 : 0));
}

void TestPageRecovery::loadedPageIsNeverReplaced_data()
{
    QTest::addColumn<QString>("how"); // what brought the page
    QTest::addColumn<QString>("path");
    QTest::newRow("the user's 重试") << "link"
                                     << "zaobao.asp";
    QTest::newRow("a menu choice") << "menu"
                                   << "liegu.asp";
    QTest::newRow("its own retry") << "recovery"
                                   << "zaobao.asp";
}

// Brings the content page back in one of three ways, then gives every sign of recovery and checks
// that the page is not loaded again.
void TestPageRecovery::loadedPageIsNeverReplaced()
{
    QFETCH(QString, how);
    QFETCH(QString, path);
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    MainForm *form = loadFrame();
    const test::HeldRecovery held = test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(content, Texts::MsgUnreachable), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(strip, Texts::MsgUnreachable), 10000);
    test::DemoService service;
    QVERIFY(startAt(service, root));
    // The first link in the notice is its retry link, so this is the user's click.
    if (how == QLatin1String("link"))
        content->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    else if (how == QLatin1String("menu"))
        form->showCataloguePage(MenuItem::YuJin);
    else
        QVERIFY(held.content->elapse());
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, path), 15000);
    const QUrl shown = content->url();
    // The strip is still on its notice and has had no sign yet. Its request therefore falls after
    // this point and is the single one expected at the end.
    service.clearLog();

    // Every sign afterwards: the view's wait, the heartbeat, the network, the frame hidden
    // and shown again. The strip, still on its notice, comes back; the page stays.
    held.content->elapse();
    QVERIFY(heartbeatAnswered(form->webForm()));
    form->contentRecovery()->setNetworkOnline(false);
    form->contentRecovery()->setNetworkOnline(true);
    // On other platforms only this step is left out; the other signs are still tested.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTest::qWait(500); // the window manager's answers to the maximizing come first
        form->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(form->windowState() & Qt::WindowMinimized, 5000);
        form->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(form->windowState() & Qt::WindowMaximized, 5000);
    }
    held.content->elapse();
    // The strip's return shows that the signs did arrive, so the content view's stillness is a
    // choice and not a lack of signs.
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(strip, QStringLiteral("SmallNews.asp")), 15000);
    QTest::qWait(500);
    QCOMPARE(content->url(), shown);
    QCOMPARE(pageRequests(service), QStringList{QStringLiteral("SmallNews.asp")});
}

void TestPageRecovery::retryWhileTheNoticeLoads()
{
    // F5 comes as the notice's own page starts: the browser reports no start of the page
    // asked for, only its end.
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    MainForm *form = loadFrame();
    // The result is not needed: holding the waits is enough to make the F5 below the only thing
    // that asks for the page again.
    test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    test::DemoService service;
    bool pressed = false;
    QObject watching;
    // A failed address is already recorded when the notice's load starts, which tells that start
    // from the start of the page asked for. pressed lets this happen once, since the retry brings
    // further load signals.
    connect(content->page(), &QWebEnginePage::loadingChanged, &watching,
            [&](const QWebEngineLoadingInfo &info) {
                if (pressed || info.status() != QWebEngineLoadingInfo::LoadStartedStatus ||
                    !content->browserPage()->failedUrl().isValid())
                    return;
                pressed = true;
                QVERIFY(startAt(service, root));
                // Runs after the signal's handlers have returned, so the retry does not start a
                // load from inside the report of another. With content as context, the timer is
                // dropped if the view goes first.
                QTimer::singleShot(0, content, [content] { content->browserPage()->retry(); });
            });
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 10000);
    // Waits for the request as well as for the end of loading: the page can be idle between the
    // notice and the retry.
    QTRY_VERIFY_WITH_TIMEOUT(
        loggedRequests(service, "zaobao.asp").size() == 1 && !content->page()->isLoading(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(showsServicePage(content, QStringLiteral("zaobao.asp")), 5000);
    QVERIFY(!content->browserPage()->showsNotice());
}

void TestPageRecovery::noticeSaysItRetriesInTheSkinsColours_data()
{
    QTest::addColumn<bool>("newsStrip");
    QTest::addColumn<QString>("query"); // of the content view's page; empty: the start page
    QTest::newRow("content view") << false << QString();
    // Its address goes into the notice's link as it is: escaped, it reads back the same.
    QTest::newRow("an address that holds an entity") << false << "a=1&amp;b=\"2\"";
    // The strip has little height, so this row is the one that puts the check of the line's
    // position to the test.
    QTest::newRow("news strip, one line high") << true << QString();
}

void TestPageRecovery::noticeSaysItRetriesInTheSkinsColours()
{
    QFETCH(bool, newsStrip);
    QFETCH(QString, query);
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    MainForm *form = loadFrame();
    test::holdRecovery(form);
    BrowserView *view = newsStrip ? form->newsStrip() : form->webForm()->browser();
    if (!query.isEmpty())
        form->webForm()->navigate(root + QStringLiteral("helps.asp?") + query);
    QTRY_VERIFY_WITH_TIMEOUT(showsNotice(view, Texts::MsgUnreachable), 10000);
    // The start page's failure shows the same message, so the notice seen so far may still be that
    // one. The path tells when the failed address is the one asked for here.
    if (!query.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(
            view->browserPage()->failedUrl().path() == QStringLiteral("/helps.asp"), 10000);
    const QString failed = view->browserPage()->failedUrl().toString(QUrl::FullyEncoded);

    const QString html = test::pageHtml(view);
    QVERIFY2(html.contains(Texts::MsgUnreachable + QStringLiteral(" <a href=\"")),
             qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral(">") + Texts::RetryLink + QStringLiteral("</a>")),
             qPrintable(html));
    // Reads everything in one script, so that all the values come from the same document. The last
    // one is true only if the line lies wholly within the height of the view and has some width.
    const QVariantList look =
        evaluate(view, QStringLiteral(
                           "(() => { const a = document.querySelector('a');"
                           " const line = document.querySelector('p');"
                           " const box = line.getBoundingClientRect();"
                           " return [getComputedStyle(document.documentElement).backgroundColor,"
                           "  getComputedStyle(document.body).color, getComputedStyle(a).color,"
                           "  a.getAttribute('href'), line.textContent,"
                           "  box.top >= 0 && box.bottom <= innerHeight && box.width > 0]; })()"))
            .toList();
    // Also guards the indexing below: a script that gave no answer yields an empty list.
    QCOMPARE(look.size(), 6);
    // The skin's colours, not the browser's white page.
    const QPalette palette = QApplication::palette();
    // If the skin's window colour were white, the comparison below would also pass for a notice
    // without any colours of its own.
    QVERIFY(palette.color(QPalette::Window) != QColor(Qt::white));
    QCOMPARE(look.at(0).toString(), cssColour(palette.color(QPalette::Window)));
    QCOMPARE(look.at(1).toString(), cssColour(palette.color(QPalette::WindowText)));
    QCOMPARE(look.at(2).toString(), cssColour(palette.color(QPalette::Link)));
    // getAttribute returns the text after the HTML is decoded, not resolved as a link. For the
    // second row it must end in a=1&amp;b=%222%22: an ampersand left unescaped in the notice would
    // read back as a=1&b=%222%22.
    QCOMPARE(look.at(3).toString(), failed);
    // The line that tells of the retry, where the user sees it.
    QCOMPARE(look.at(4).toString(), Texts::AutoRetryLine);
    QVERIFY(look.at(5).toBool());
}

// Both preparations come before the QApplication, as settings for Qt and its browser engine have
// to be in place when these start.
int main(int argc, char **argv)
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    // cleanup destroys the only frame after each test. By default, closing the last window would
    // ask the application to quit while tests are still to run.
    app.setQuitOnLastWindowClosed(false);
    // Built after the application and destroyed before it, since its fixture and recorder live
    // inside it.
    TestPageRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagerecovery.moc"
