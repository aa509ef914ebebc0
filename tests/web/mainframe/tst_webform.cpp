// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRun.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "mainframe/PageCatalogue.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "net/CookieJar.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/Texts.h"
#include "TestEnvironment.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QtTest>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include <memory>

using namespace kelvo;
using test::loggedRequests;

namespace {

// mid() drops the 11 characters of "User-Agent:", so "User-Agent:Mozilla/4.0 ..." leaves
// "Mozilla/4.0 ...", the form in which the service's log gives the agent. Nothing is trimmed: a
// space after the colon would stay in the expected value.
const QString IeUserAgent7 = StartPageHeaders.mid(QStringLiteral("User-Agent:").size());
const QString IeUserAgent8 = ZhengceHeaders.mid(QStringLiteral("User-Agent:").size());

// How far the preconnect page had come.
enum class Preconnect
{
    NotStarted,
    JustStarted,
    Started,
    Loaded,
};

// What answers at the service's address.
enum class Peer
{
    DemoService,
    ErrorPage,
    NothingListens,
};

// What the view was asked to show.
enum class Shown
{
    StartPage,
    MenuChoice, // a row of the catalogue
    Address,    // an address of its own
};

} // namespace

Q_DECLARE_METATYPE(Preconnect)
Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(Shown)

class TestWebForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void extraHeaderLines_data();
    void extraHeaderLines();
    void catalogueRows_data();
    void catalogueRows();
    void fullScreenKeepsEarlierChoices();
    void sameItemTwiceNavigatesTwice();
    void eachChoicePlacesTheViewAgain();
    void contextMenuRefusedAfterFirstDownload();
    void servicePageBindsWhereverThePreconnectPageWas_data();
    void servicePageBindsWhereverThePreconnectPageWas();
    void heartbeatEveryTenSecondsOnceIntervalIsSet();
    void heartbeatKeepsWindowResponsiveWhenServiceHangs();
    void heartbeatAnsweredOnlyWhenTheServiceAnswers_data();
    void heartbeatAnsweredOnlyWhenTheServiceAnswers();
    void cookieOfLaterSignInReachesPages();
    void cookieSetByPageReachesAccountRequests();
    void unreachableServiceShowsNoticeAndNextChoiceRetries();
    void retryShowsTheFailedPageAfresh_data();
    void retryShowsTheFailedPageAfresh();
    void linkForNewWindowOpensInTheView();
    void downloadIsSavedToDownloadFolder();
    void zoomKeys_data();
    void zoomKeys();

private:
    WebForm *newView();
    // Right-clicks into the page and reports whether a context menu opened.
    bool contextMenuOpensOn(BrowserView *view);

    test::MainFrameFixture m_fixture;
    // Built from the fixture's context, so it must stay declared after m_fixture: members are
    // constructed in this order and destroyed in reverse.
    test::MessageRecorder m_boxes{m_fixture.context};
    BrowserProfile *m_profile = nullptr;
    QWidget *m_window = nullptr;
    QMdiArea *m_area = nullptr;
    // A place outside the view for the keyboard focus, so that a test can tell whether the view
    // took it.
    QLineEdit *m_elsewhere = nullptr;
    WebForm *m_view = nullptr;
};

void TestWebForm::initTestCase()
{
    // A failed check returns from the function at once; in initTestCase() it also makes Qt Test
    // skip the tests, so none of them meets the null pointers below.
    QVERIFY(m_fixture.start());
    // Acquired after the sign-in: the profile starts with the jar's session cookie.
    m_profile = &m_fixture.engine.profile();
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_elsewhere = new QLineEdit(m_window);
    m_area = new QMdiArea(m_window);
    layout->addWidget(m_elsewhere);
    layout->addWidget(m_area, 1);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_view = newView();
    // The first page of a view takes the window's activation away for a moment under a
    // window manager; the rows below watch the focus.
    m_view->browser()->navigate(m_fixture.service.baseUrl() + QStringLiteral("helps.asp"));
    QVERIFY(test::waitForLoad(m_view->browser()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestWebForm::cleanupTestCase()
{
    // The window owns the MDI area, whose subwindows own the views, so this one delete ends every
    // view still open. After a failed start the pointer is null and nothing happens.
    delete m_window; // views first, then the engine's profile with the fixture
}

void TestWebForm::init()
{
    // Undoes what an earlier test may have left even if it broke off at a failed check: a clock of
    // its own, a root where nothing listens, or old requests. The tests count log entries from
    // zero.
    m_fixture.context.setClock({});
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    m_fixture.service.clearLog();
}

WebForm *TestWebForm::newView()
{
    // The subwindow made by addSubWindow() becomes the view's owner, so a test may leave its view
    // to cleanupTestCase() or delete it earlier.
    auto *view = new WebForm(m_fixture.context, m_fixture.engine, m_profile->profile());
    m_area->addSubWindow(view);
    // The inner call places the view and returns the screen size in twips, which the outer call
    // needs to place the browser within it.
    view->placeContentBrowser(view->placeContentWindow());
    view->show();
    return view;
}

void TestWebForm::extraHeaderLines_data()
{
    using Lines = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("start page") << StartPageHeaders
                                << Lines{{"User-Agent",
                                          "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; "
                                          "Trident/4.0;KelvoAgent)"}};
    QTest::newRow("none") << QString() << Lines{};
    // The space after "B:" is not part of the value, and the line end after the last header adds
    // no empty entry.
    QTest::newRow("two lines") << QStringLiteral("A:1\r\nB: 2\r\n")
                               << Lines{{"A", "1"}, {"B", "2"}};
    QTest::newRow("no colon") << QStringLiteral("User-Agent") << Lines{};
    // Two lines, both dropped: "Bad Name" has a space in its name, and ":y" has no name at all.
    QTest::newRow("bad name") << QStringLiteral("Bad Name:x\r\n:y") << Lines{};
    // Only "\r\n" ends a line. A lone "\n" inside one makes the whole line invalid, so not even
    // its "A:1" part is kept.
    QTest::newRow("smuggled line") << QStringLiteral("A:1\nHost:evil") << Lines{};
}

void TestWebForm::extraHeaderLines()
{
    using Lines = QList<std::pair<QByteArray, QByteArray>>;
    QFETCH(QString, text);
    // The alias is needed here: the comma inside std::pair<QByteArray, QByteArray> would split the
    // macro's arguments.
    QFETCH(Lines, expected);
    // The namespace must be spelled out, since inside the class the plain name means this test
    // function.
    QCOMPARE(kelvo::extraHeaderLines(text), expected);
}

void TestWebForm::catalogueRows_data()
{
    // JieMi and LeiGu are the two rows that leave full screen off, LeiGu is the one that takes the
    // focus, and zhengce is the one with a user agent of its own.
    QTest::addColumn<MenuItem>("item");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("userAgent"); // empty: the browser's own
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("focus");
    QTest::newRow("zhengce") << MenuItem::zhengce << "zaobao.asp" << IeUserAgent8 << true << false;
    QTest::newRow("YuJin") << MenuItem::YuJin << "liegu.asp" << QString() << true << false;
    QTest::newRow("ShiZhan") << MenuItem::ShiZhan << "shizhan.asp" << QString() << true << false;
    QTest::newRow("CaoPan") << MenuItem::CaoPan << "kelvo.asp" << QString() << true << false;
    QTest::newRow("LeiDa") << MenuItem::LeiDa << "leida.asp" << QString() << true << false;
    QTest::newRow("LieGu1") << MenuItem::LieGu1 << "newliegu.asp" << QString() << true << false;
    QTest::newRow("LieGu2") << MenuItem::LieGu2 << "newliegu2.asp" << QString() << true << false;
    QTest::newRow("LeiGu") << MenuItem::LeiGu << "lieguxun.asp" << QString() << false << true;
    QTest::newRow("JieMi") << MenuItem::JieMi << "youzijiemi.asp" << QString() << false << false;
    QTest::newRow("Zhanji") << MenuItem::Zhanji << "zhanji.asp" << QString() << true << false;
    QTest::newRow("YouJian") << MenuItem::YouJian << "email.asp" << QString() << true << false;
    QTest::newRow("SheZhi") << MenuItem::SheZhi << "shezhi.asp" << QString() << true << false;
    QTest::newRow("BangZhu") << MenuItem::BangZhu << "helps.asp" << QString() << true << false;
}

void TestWebForm::catalogueRows()
{
    QFETCH(MenuItem, item);
    QFETCH(QString, path);
    QFETCH(QString, userAgent);
    QFETCH(bool, fullScreen);
    QFETCH(bool, focus);

    BrowserView *browser = m_view->browser();
    // The flag outlives a choice, and the rows share one view: LieGu2 turns it on, so LeiGu, which
    // comes next and expects false, would fail without this reset.
    browser->setFullScreen(false);
    m_window->activateWindow();
    // hasFocus() is true only in the active window, so the window must be active before the line
    // edit can show that it holds the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_elsewhere->setFocus();
    QTRY_VERIFY(m_elsewhere->hasFocus());

    m_view->showCataloguePage(item);
    // The follow-up step runs before the page has arrived.
    QCOMPARE(browser->fullScreen(), fullScreen);
    QCOMPARE(m_elsewhere->hasFocus(), !focus);
    // The web view hands its focus to an inner widget, so the focus may be on the browser itself
    // or on a child of it.
    if (focus)
        QVERIFY(browser->hasFocus() || browser->isAncestorOf(QApplication::focusWidget()));

    QVERIFY(test::waitForLoad(browser));
    const QList<test::LoggedRequest> requests = loggedRequests(m_fixture.service, path);
    // Exactly one request: a choice that navigated twice would show here. If the check fails, the
    // whole log is printed.
    QVERIFY2(requests.size() == 1, qPrintable(m_fixture.service.log().join(QLatin1Char('\n'))));
    const test::LoggedRequest &request = requests.first();
    QCOMPARE(request.path, path);
    QVERIFY2(request.query.startsWith(QStringLiteral("t=")), qPrintable(request.query));
    // The request carried the session cookie, which the profile took over from the sign-in in
    // initTestCase().
    QVERIFY(request.cookie);
    if (userAgent.isEmpty()) {
        // The zhengce row runs first on this same view, so this also shows that its user agent
        // does not stick to the pages chosen after it.
        QVERIFY2(!request.userAgent.contains(QStringLiteral("KelvoAgent")),
                 qPrintable(request.userAgent));
        QVERIFY(request.userAgent.contains(QStringLiteral("QtWebEngine")));
    } else {
        QCOMPARE(request.userAgent, userAgent);
    }
    // The greeting names the user, so the service not only got the cookie but accepted it as this
    // user's session.
    QVERIFY(
        test::pageHtml(browser).contains(QStringLiteral("欢迎，") + test::MainFrameFixture::User));
}

void TestWebForm::fullScreenKeepsEarlierChoices()
{
    // Needs a new view, whose flag is still off. JieMi and LeiGu must leave the flag as they find
    // it: off stays off at first, and once YouJian has turned it on, on stays on.
    WebForm *view = newView();
    BrowserView *browser = view->browser();
    QCOMPARE(browser->fullScreen(), false);
    view->showCataloguePage(MenuItem::JieMi);
    QCOMPARE(browser->fullScreen(), false);
    view->showCataloguePage(MenuItem::LeiGu);
    QCOMPARE(browser->fullScreen(), false);
    view->showCataloguePage(MenuItem::YouJian);
    QCOMPARE(browser->fullScreen(), true);
    view->showCataloguePage(MenuItem::JieMi);
    view->showCataloguePage(MenuItem::LeiGu);
    QCOMPARE(browser->fullScreen(), true);
    // Nothing moves for the flag.
    QCOMPARE(browser->geometry().topLeft(), QPoint(0, 0));
    delete view;
}

void TestWebForm::sameItemTwiceNavigatesTwice()
{
    BrowserView *browser = m_view->browser();
    m_view->showCataloguePage(MenuItem::LeiDa);
    // Let the first load end before choosing again; otherwise the second could replace it before
    // its request went out, and the log would show one request instead of two.
    QVERIFY(test::waitForLoad(browser));
    m_view->showCataloguePage(MenuItem::LeiDa);
    QVERIFY(test::waitForLoad(browser));
    const QList<test::LoggedRequest> requests = loggedRequests(m_fixture.service, "leida.asp");
    QCOMPARE(requests.size(), 2);
}

void TestWebForm::eachChoicePlacesTheViewAgain()
{
    const QSizeF screen = twips::screenSize();
    // The height is reckoned in twips and converted last. With 15 twips to a pixel, a screen 1080
    // pixels high has 16200 twips; less 2100 that leaves 14100, or 940 pixels.
    const QRect expected(0, 0, twips::toPixels(screen.width()),
                         twips::toPixels(float(screen.height()) - 2100.0f));
    QCOMPARE(m_view->placeContentWindow(), screen);
    // Both widgets are moved away first, so that the comparison below cannot pass on the placement
    // that newView() made.
    m_view->setGeometry(40, 30, 200, 100);
    m_view->browser()->setGeometry(5, 5, 50, 50);
    m_view->showCataloguePage(MenuItem::JieMi);
    QCOMPARE(m_view->geometry(), expected);
    QCOMPARE(m_view->browser()->geometry(), expected); // covers the view exactly
    // Wait for the page, so that its request does not turn up in the log of the next test.
    QVERIFY(test::waitForLoad(m_view->browser()));
}

bool TestWebForm::contextMenuOpensOn(BrowserView *view)
{
    // Qt WebEngine takes input through an inner widget, the view's focus proxy; events sent to the
    // view itself may not reach the page.
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    // In the middle across but at most 100 pixels down, so that the point stays near the top of a
    // tall view.
    const QPoint at(view->width() / 2, qMin(view->height() / 2, 100));
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    bool opened = false;
    // The page answers a right click asynchronously, so the menu is polled for. A result of false
    // therefore always costs the full 1.5 seconds.
    QDeadlineTimer deadline(1500);
    while (!deadline.hasExpired() && !opened) {
        QTest::qWait(50);
        opened = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
    }
    // An open popup grabs mouse and keyboard and would swallow the input of later steps, so it is
    // closed whatever kind it is.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    return opened;
}

void TestWebForm::contextMenuRefusedAfterFirstDownload()
{
    // A page that arrives slowly: shown while its download has not completed yet.
    test::ScriptedHttpServer slow;
    QVERIFY(slow.listen());
    // The page shows at once; its download then waits on the unclosed script.
    const QByteArray shown = "<html><body style=\"height:2000px\">page<script>";
    // The 400 spaces are the script's content and keep the parser waiting for its end tag while
    // the text before it is already on show.
    const QByteArray body = shown + QByteArray(400, ' ') + "</script></body></html>";
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n";
    slow.setResponse(head + body);
    slow.setMode(test::ScriptedHttpServer::Mode::Trickle);
    slow.setTrickleIntervalMs(1);

    WebForm *view = newView();
    BrowserView *browser = view->browser();
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    browser->navigate(slow.baseUrl() + QStringLiteral("slow.html"));
    // More than 20 of the 400 spaces are out by now: the visible part has arrived in full, while
    // the end of the script is still to come.
    QTRY_VERIFY_WITH_TIMEOUT(slow.bytesSent() > head.size() + shown.size() + 20, 10000);
    QTest::qWait(300);
    // Guards the test itself: had the load finished already, the menu check below would say
    // nothing about a page still on its way.
    QCOMPARE(finished.count(), 0);
    QVERIFY(!view->documentBound());
    QVERIFY(contextMenuOpensOn(browser));

    // wait() notices only signals that arrive after it is called; count() covers a load that ended
    // while the menu was being tried.
    QVERIFY(finished.wait(20000) || finished.count() > 0);
    QVERIFY(view->documentBound());
    QVERIFY(!contextMenuOpensOn(browser));
    // Every later page is refused too.
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    view->showCataloguePage(MenuItem::JieMi);
    QVERIFY(test::waitForLoad(browser));
    QVERIFY(!contextMenuOpensOn(browser));
    delete view;
}

void TestWebForm::servicePageBindsWhereverThePreconnectPageWas_data()
{
    // How far the preconnect page of a frame made during the warm-up had come when the user's
    // "ok" asked for the start page.
    QTest::addColumn<Preconnect>("preconnect");
    QTest::newRow("not started") << Preconnect::NotStarted;
    // In the turn after its start: it has not loaded yet, so the page asked for supersedes it
    // within the same load, which reports no start of its own.
    QTest::newRow("just started") << Preconnect::JustStarted;
    QTest::newRow("started") << Preconnect::Started;
    QTest::newRow("loaded") << Preconnect::Loaded;
}

void TestWebForm::servicePageBindsWhereverThePreconnectPageWas()
{
    QFETCH(Preconnect, preconnect);
    WebForm *view = newView();
    BrowserView *browser = view->browser();
    QSignalSpy started(browser, &QWebEngineView::loadStarted);
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    const QString page = m_fixture.service.baseUrl() + QStringLiteral("helps.asp");
    if (preconnect == Preconnect::JustStarted) {
        connect(
            browser, &QWebEngineView::loadStarted, view, [view, page] { view->navigate(page); },
            Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
    }
    view->preconnect(m_fixture.service.baseUrl());
    if (preconnect == Preconnect::Started)
        QTRY_VERIFY(started.count() > 0);
    if (preconnect == Preconnect::Loaded) {
        QTRY_VERIFY(finished.count() > 0);
        QTest::qWait(200);
        QVERIFY(!view->documentBound()); // the preconnect page binds nothing
    }
    if (preconnect != Preconnect::JustStarted)
        view->navigate(page);
    QTRY_VERIFY_WITH_TIMEOUT(view->documentBound(), 10000);
    QCOMPARE(browser->url(), QUrl(page));
    QCOMPARE(loggedRequests(m_fixture.service, "helps.asp").size(), 1);
    // Two loads one after the other, each with its own start and end: the page asked for never
    // supersedes the preconnect page half-way, where the browser may leave its load unreported.
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(started.count(), 2);
    QVERIFY(!contextMenuOpensOn(browser));
    delete view;
}

void TestWebForm::heartbeatEveryTenSecondsOnceIntervalIsSet()
{
    // The leading space shows how the name is encoded: it has to arrive as "%20" in the query
    // below. The plain name is put back at the end for the later tests.
    m_fixture.context.setSignedInUser(QStringLiteral(" ") + test::MainFrameFixture::User);
    WebForm *view = newView();
    // Interval 0: a plain QTimer would fire on every turn of the event loop.
    QTest::qWait(1500);
    QCOMPARE(view->heartbeatInterval(), 0);
    QVERIFY(loggedRequests(m_fixture.service, "soft.asp").isEmpty());

    QElapsedTimer clock;
    view->setHeartbeatInterval(10000);
    clock.start();
    QVERIFY(m_fixture.service.waitForRequest("soft.asp", 12000));
    const qint64 elapsed = clock.elapsed();
    // Qt's coarse timers may be off by 5 %, here 500 ms of 10000, which gives the lower bound. The
    // upper one leaves a second for the request to arrive.
    QVERIFY2(elapsed >= 9500 && elapsed <= 11000, qPrintable(QString::number(elapsed)));
    // Half a second more, in which a doubled beat would show up in the log.
    QTest::qWait(500);
    const QList<test::LoggedRequest> beats = loggedRequests(m_fixture.service, "soft.asp");
    QCOMPARE(beats.size(), 1);
    QCOMPARE(beats.first().query,
             QStringLiteral("do=lasttime&uname=%20") + test::MainFrameFixture::User);
    QVERIFY(beats.first().cookie);
    delete view;
    m_fixture.context.setSignedInUser(test::MainFrameFixture::User);
}

void TestWebForm::heartbeatKeepsWindowResponsiveWhenServiceHangs()
{
    test::ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(test::ScriptedHttpServer::Mode::Silent);
    m_fixture.context.setServiceRoot(silent.baseUrl());

    // Turns null when the view is deleted, which is how the loop below learns that the timer's
    // function has run to its end.
    QPointer<WebForm> view = newView();
    // Counts turns of the event loop. A heartbeat that blocked the thread while waiting for its
    // answer would hold this number down.
    int turns = 0;
    QTimer pulse;
    connect(&pulse, &QTimer::timeout, [&] { ++turns; });
    pulse.start(20);
    int requestsDuringWait = -1;
    int turnsDuringWait = -1;
    // Ticks from within the event loop, as a timer would, so the pulse and the second timer can
    // run while the request waits.
    QTimer::singleShot(0, view, [&] { view->onHeartbeatTick(); });
    QTimer::singleShot(500, [&] {
        view->onHeartbeatTick(); // a tick while the first still waits sends nothing
        // Gives a wrongly sent second request time to reach the server before the requests are
        // counted.
        QTest::qWait(100);
        requestsDuringWait = silent.requestCount();
        turnsDuringWait = turns;
        delete view; // closing the view ends the waiting heartbeat
    });
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
    QCOMPARE(requestsDuringWait, 1);
    // About 600 ms at 20 ms each allow some 30 turns; asking for 10 leaves room for a slow
    // machine.
    QVERIFY2(turnsDuringWait >= 10, qPrintable(QString::number(turnsDuringWait)));
}

void TestWebForm::heartbeatAnsweredOnlyWhenTheServiceAnswers_data()
{
    QTest::addColumn<Peer>("service");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the service answers") << Peer::DemoService << true;
    // Any answer counts, even a page of an error: the service is there.
    QTest::newRow("an error page") << Peer::ErrorPage << true;
    QTest::newRow("nothing listens") << Peer::NothingListens << false;
}

void TestWebForm::heartbeatAnsweredOnlyWhenTheServiceAnswers()
{
    QFETCH(Peer, service);
    QFETCH(bool, answered);
    test::ScriptedHttpServer scripted;
    QVERIFY(scripted.listen());
    switch (service) {
    case Peer::DemoService:
        m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
        break;
    case Peer::NothingListens:
        m_fixture.context.setServiceRoot(test::closedLoopbackRoot());
        break;
    case Peer::ErrorPage:
        m_fixture.context.setServiceRoot(scripted.baseUrl());
        break;
    }
    scripted.setResponse("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror");

    QPointer<WebForm> view = newView();
    TransferControl *transfer = &view->heartbeatTransfer();
    QSignalSpy answers(view.data(), &WebForm::heartbeatAnswered);
    view->onHeartbeatTick();
    QVERIFY(transfer->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!transfer->isBusy(), 30000);
    QTest::qWait(100);
    QCOMPARE(answers.size(), answered ? 1 : 0);
    delete view;
}

void TestWebForm::cookieOfLaterSignInReachesPages()
{
    // The profile exists already: the new session cookie must reach it as it arrives.
    const QString other = QStringLiteral("kelvo02");
    QVERIFY(m_fixture.signIn(other, QStringLiteral("secret02")));
    m_view->showCataloguePage(MenuItem::SheZhi);
    QVERIFY(test::waitForLoad(m_view->browser()));
    QVERIFY(test::pageHtml(m_view->browser()).contains(QStringLiteral("欢迎，") + other));
    // Back to the usual user: later tests share the profile and the jar and expect this user's
    // session.
    QVERIFY(m_fixture.signIn(test::MainFrameFixture::User, test::MainFrameFixture::Password));
}

void TestWebForm::cookieSetByPageReachesAccountRequests()
{
    // Nothing in either store: then the page itself signs in and gets the session.
    m_profile->profile()->cookieStore()->deleteAllCookies();
    QTRY_VERIFY(m_fixture.context.cookieJar().allCookies().isEmpty());
    BrowserView *browser = m_view->browser();
    browser->navigate(
        ServiceAddress(m_fixture.context, QStringLiteral("soft.asp"),
                       {{QStringLiteral("do"), QStringLiteral("login")},
                        {QStringLiteral("uname"), test::MainFrameFixture::User},
                        {QStringLiteral("upass"), test::MainFrameFixture::Password}}));
    QVERIFY(test::waitForLoad(browser));
    QTRY_VERIFY(!m_fixture.context.cookieJar().allCookies().isEmpty());
    // The sign-in above is a request to soft.asp as well; left in the log, it would make the count
    // below 2 instead of 1.
    m_fixture.service.clearLog();
    QVERIFY(test::runHeartbeat(m_fixture.context, m_view->heartbeatTransfer()));
    const QList<test::LoggedRequest> beats = loggedRequests(m_fixture.service, "soft.asp");
    QCOMPARE(beats.size(), 1);
    // The cookie came from the browser's page, yet an account request sends it: the stores pass
    // cookies on in this direction too.
    QVERIFY(beats.first().cookie);
}

void TestWebForm::unreachableServiceShowsNoticeAndNextChoiceRetries()
{
    m_fixture.context.setServiceRoot(test::closedLoopbackRoot());
    BrowserView *browser = m_view->browser();
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    m_view->showCataloguePage(MenuItem::Zhanji);
    QTRY_VERIFY_WITH_TIMEOUT(browser->browserPage()->failedUrl().isValid(), 10000);
    // The failed address is noted before the notice has finished loading, so the text is waited
    // for separately.
    QTRY_VERIFY_WITH_TIMEOUT(test::pageHtml(browser).contains(Texts::MsgUnreachable), 10000);
    const QString failed = browser->browserPage()->failedUrl().toString(QUrl::FullyEncoded);
    QVERIFY(failed.contains(QStringLiteral("zhanji.asp?t=")));
    // In the page's HTML the address stands inside an attribute, where characters such as "&" are
    // escaped, so the expected text is escaped likewise.
    QVERIFY(test::pageHtml(browser).contains(QStringLiteral("href=\"") + failed.toHtmlEscaped()));

    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    m_view->showCataloguePage(MenuItem::Zhanji);
    QVERIFY(m_fixture.service.waitForRequest("zhanji.asp"));
    QTRY_VERIFY_WITH_TIMEOUT(test::pageHtml(browser).contains(QStringLiteral("欢迎，")), 10000);
    // A page that loads clears the failed address; a stale one would still mark the view as
    // showing a failure.
    QVERIFY(!browser->browserPage()->failedUrl().isValid());
}

void TestWebForm::retryShowsTheFailedPageAfresh_data()
{
    QTest::addColumn<Shown>("page");
    QTest::addColumn<MenuItem>("item"); // the row's, for a row of the catalogue
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("userAgent"); // empty: the browser's own
    QTest::addColumn<bool>("byKey");        // F5 rather than the notice's link
    QTest::newRow("start page, link")
        << Shown::StartPage << MenuItem::zhengce << "zaobao.asp" << IeUserAgent7 << false;
    QTest::newRow("start page, F5")
        << Shown::StartPage << MenuItem::zhengce << "zaobao.asp" << IeUserAgent7 << true;
    QTest::newRow("zhengce, link")
        << Shown::MenuChoice << MenuItem::zhengce << "zaobao.asp" << IeUserAgent8 << false;
    QTest::newRow("zhengce, F5") << Shown::MenuChoice << MenuItem::zhengce << "zaobao.asp"
                                 << IeUserAgent8 << true;
    QTest::newRow("Zhanji, link") << Shown::MenuChoice << MenuItem::Zhanji << "zhanji.asp"
                                  << QString() << false;
    // No row of the catalogue (a page's link, say): tried again as it was.
    QTest::newRow("an address, link")
        << Shown::Address << MenuItem::zhengce << "helps.asp" << QString() << false;
    QTest::newRow("an address, F5")
        << Shown::Address << MenuItem::zhengce << "helps.asp" << QString() << true;
}

void TestWebForm::retryShowsTheFailedPageAfresh()
{
    QFETCH(Shown, page);
    QFETCH(MenuItem, item);
    QFETCH(QString, path);
    QFETCH(QString, userAgent);
    QFETCH(bool, byKey);
    // The service's address, where nothing listens yet; a clock that the test moves on.
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    auto moment = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    m_fixture.context.setClock([moment] { return *moment; });

    WebForm *view = newView();
    BrowserView *browser = view->browser();
    switch (page) {
    case Shown::StartPage:
        view->showStartPage();
        break;
    case Shown::Address:
        view->navigate(StampedAddress(m_fixture.context, path));
        break;
    case Shown::MenuChoice:
        view->showCataloguePage(item);
        break;
    }
    const QUrl asked(StampedAddress(m_fixture.context, path));
    QTRY_COMPARE_WITH_TIMEOUT(browser->browserPage()->failedUrl(), asked, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(test::pageHtml(browser).contains(Texts::MsgUnreachable), 10000);

    // The service comes up at its address; the user tries again a few seconds later.
    test::DemoService service;
    QVERIFY(service.start(
        {.demoUser = test::MainFrameFixture::User,
         .demoPassword = test::MainFrameFixture::Password,
         .extraArguments = {QStringLiteral("--port"), QString::number(QUrl(root).port())}}));
    QCOMPARE(service.baseUrl(), root);
    *moment = moment->addSecs(7);
    const QUrl fresh(page == Shown::Address ? asked : StampedAddress(m_fixture.context, path));
    QVERIFY(page == Shown::Address || fresh != asked);
    if (byKey) {
        QApplication::setActiveWindow(m_window);
        browser->setFocus();
        QWidget *target = browser->focusProxy() ? browser->focusProxy() : browser;
        QTest::keyClick(target, Qt::Key_F5);
    } else {
        browser->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    }
    QVERIFY(service.waitForRequest(path));
    QTest::qWait(300);
    const QList<test::LoggedRequest> requests = loggedRequests(service, path);
    QVERIFY2(requests.size() == 1, qPrintable(service.log().join(QLatin1Char('\n'))));
    QCOMPARE(requests.first().query, fresh.query(QUrl::FullyEncoded));
    if (userAgent.isEmpty())
        QVERIFY2(!requests.first().userAgent.contains(QStringLiteral("KelvoAgent")),
                 qPrintable(requests.first().userAgent));
    else
        QCOMPARE(requests.first().userAgent, userAgent);
    QTRY_COMPARE_WITH_TIMEOUT(browser->url(), fresh, 10000);
    QVERIFY(!browser->browserPage()->failedUrl().isValid());
    delete view;
}

void TestWebForm::linkForNewWindowOpensInTheView()
{
    // A view of its own, on top: earlier rows leave other views stacked over the first one.
    WebForm *view = newView();
    BrowserView *browser = view->browser();
    const QString target = m_fixture.service.baseUrl() + QStringLiteral("helps.asp?t=new");
    // The title says when the page has been drawn twice, i.e. takes input.
    browser->setHtml(QStringLiteral("<a href=\"%1\" target=\"_blank\" style=\"display:block;"
                                    "width:100%;height:400px\">link</a><script>"
                                    "requestAnimationFrame(() => requestAnimationFrame(() =>"
                                    " document.title = 'ready'))</script>")
                         .arg(target),
                     QUrl(m_fixture.service.baseUrl()));
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("ready"), 10000);
    // A click that comes before the page's input is wired up is lost: click again until one
    // has started the link's load (each is the user's own). A click while that load runs would
    // start it afresh, so the load is then waited for, as long as it takes.
    bool started = false;
    const QObject watch; // the view stays beyond this row
    connect(browser->page(), &QWebEnginePage::loadingChanged, &watch,
            [&](const QWebEngineLoadingInfo &load) {
                started = started || load.url() == QUrl(target);
            });
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        QWidget *surface = browser->focusProxy() ? browser->focusProxy() : browser;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
        test::waitUntil([&] { return started; }, 1000);
    }
    QVERIFY(started);
    test::waitUntil([&] { return browser->url() == QUrl(target); }, 15000);
    QCOMPARE(browser->url(), QUrl(target));
    const QList<test::LoggedRequest> asked = loggedRequests(m_fixture.service, "helps.asp");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().query, QStringLiteral("t=new"));
}

void TestWebForm::downloadIsSavedToDownloadFolder()
{
    test::ScriptedHttpServer files;
    QVERIFY(files.listen());
    files.setResponse("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Disposition: attachment; filename=\"report.txt\"\r\n"
                      "Content-Length: 6\r\nConnection: close\r\n\r\nreport");
    // The user clicks the link and keeps the folder and name that the save dialog offers.
    QList<test::SaveDialogCall> dialogs;
    // The handler refers to the local list, so it has to be taken off again before this function
    // ends.
    m_boxes.onSaveDialog([&](const test::SaveDialogCall &call) {
        dialogs << call;
        return QDir(call.folder).filePath(call.fileName);
    });
    BrowserView *browser = newView()->browser();
    browser->setHtml(QStringLiteral("<a href=\"%1report.txt\" style=\"display:block;width:100%;"
                                    "height:400px\">report</a><script>"
                                    "requestAnimationFrame(() => requestAnimationFrame(() =>"
                                    " document.title = 'ready'))</script>")
                         .arg(files.baseUrl()),
                     QUrl(files.baseUrl()));
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("ready"), 10000);
    // A click before the page takes input is lost: click again until the dialog comes.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QWidget *surface = browser->focusProxy() ? browser->focusProxy() : browser;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
        if (QTest::qWaitFor([&] { return !dialogs.isEmpty(); }, 3000))
            break;
    }
    // The test environment's private home holds the download folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Makes sure that the file goes to the temporary home and not into a real user's download
    // folder.
    QVERIFY(folder.startsWith(QDir::tempPath()));
    const QString saved = folder + QStringLiteral("/report.txt");
    // "report" is 6 bytes long. A missing file has size 0 and a partial one less than 6, so this
    // waits for the complete content.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() == 6, 10000);
    m_boxes.onSaveDialog({});
    // However many clicks it took, one dialog must have come of them.
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first().folder, folder);
    QCOMPARE(dialogs.first().fileName, QStringLiteral("report.txt"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("report"));
}

void TestWebForm::zoomKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("direction"); // compared with 1.0
    QTest::newRow("ctrl+plus") << QKeyCombination(Qt::ControlModifier, Qt::Key_Plus) << 1;
    // On many keyboards plus is Shift with the equals key, so pressing Ctrl and that key without
    // Shift arrives as Key_Equal.
    QTest::newRow("ctrl+equal") << QKeyCombination(Qt::ControlModifier, Qt::Key_Equal) << 1;
    QTest::newRow("ctrl+minus") << QKeyCombination(Qt::ControlModifier, Qt::Key_Minus) << -1;
}

void TestWebForm::zoomKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(int, direction);
    BrowserView *browser = m_view->browser();
    // The rows share this view, so each starts from a known factor.
    browser->setZoomFactor(1.0);
    QApplication::setActiveWindow(m_window);
    browser->setFocus();
    QWidget *target = browser->focusProxy() ? browser->focusProxy() : browser;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    // The margin of 0.05 on either side of 1.0 tells a real zoom step from rounding.
    QTRY_VERIFY(direction > 0 ? browser->zoomFactor() > 1.05 : browser->zoomFactor() < 0.95);
    // Ctrl+0 has to bring back exactly 1.0, which also leaves the shared view unzoomed.
    QTest::keyClick(target, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(browser->zoomFactor(), 1.0);
}

int main(int argc, char **argv)
{
    // Both preparations come before QApplication, because Qt reads its environment and some of its
    // settings while the application object is being made.
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    // Declared after the application, so the fixture and its browser engine are destroyed while
    // QApplication still exists.
    TestWebForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webform.moc"
