// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "EnvironmentSkip.h"
#include "mainframe/MainForm.h"
#include "mainframe/PageCatalogue.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "service/Addresses.h"
#include "service/Texts.h"
#include "TestEnvironment.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QtTest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace kelvo;
using test::loggedRequests;

namespace {

// The X server's view of a window: "IsViewable", "IsUnMapped", … or "gone".
QString mapState(const QString &windowId)
{
    // Asking the X server lets a test look at a window of another process, without relying on what
    // Qt believes of it. A tool that is missing, takes over 5 s or exits with an error gives the
    // same "gone" as a window that no longer exists.
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return QStringLiteral("gone");
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = text.indexOf(QStringLiteral("Map State: "));
    // The text searched for is 11 characters long, so "Map State: IsViewable" followed by a line
    // break gives "IsViewable".
    return at < 0 ? QStringLiteral("unknown")
                  : text.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Counts lines, not finds: a line that holds part twice adds one.
int linesWith(const QList<QByteArray> &lines, const QByteArray &part)
{
    int n = 0;
    for (const QByteArray &line : lines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

// Ends the view's renderer as the kernel's out-of-memory killer would.
bool killRenderer(BrowserView *view)
{
    // With no renderer running the pid is not positive, and kill() with 0 would signal the test's
    // own process group.
    const qint64 pid = view->page()->renderProcessPid();
    if (pid <= 0)
        return false;
    // The spy has to be there before the kill, or the signal could be missed. Its first argument
    // is the termination status, and only a killed renderer counts: a crash or a normal exit gives
    // false.
    QSignalSpy ended(view->page(), &QWebEnginePage::renderProcessTerminated);
    ::kill(pid_t(pid), SIGKILL);
    return ended.wait(10000) &&
           ended.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>() ==
               QWebEnginePage::KilledTerminationStatus;
}

// The page's own idea of its width (0 when it does not answer).
int innerWidth(BrowserView *view)
{
    // The answer may come after the wait has given up: it must not land in this frame.
    auto width = std::make_shared<std::optional<int>>();
    view->page()->runJavaScript(QStringLiteral("innerWidth"),
                                [width](const QVariant &value) { *width = value.toInt(); });
    (void)QTest::qWaitFor([&] { return width->has_value(); }, 5000);
    return width->value_or(0);
}

// The title is held on the browser's side, so this answers at once and needs no live renderer,
// unlike pageHtml().
QString pageTitle(BrowserView *view)
{
    return view->page()->title();
}

// Whether the page's script runs now: 1 + 1 comes back within 5 s.
bool scriptAnswers(BrowserView *view)
{
    // An answer after the wait must not land in this frame.
    auto answer = std::make_shared<QVariant>();
    view->page()->runJavaScript(QStringLiteral("1 + 1"),
                                [answer](const QVariant &result) { *answer = result; });
    return test::waitUntil([&] { return answer->isValid(); }, 5000) && answer->toInt() == 2;
}

// Every page of the service, the news strip's included, is html from service.
bool serveEveryPage(AppContext &context, test::ScriptedHttpServer &service, const QByteArray &html)
{
    if (!service.listen())
        return false;
    service.setBody(html, "text/html; charset=utf-8");
    // Addresses made from the context lead to this service from here on. init() puts the demo
    // service back before the next test, since the scripted one ends with the test that owns it.
    context.setServiceRoot(service.baseUrl());
    return true;
}

// The documents' requests of a profile, in the order they leave.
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

// What had been sent, and what a page showed, when a widget was first shown.
class ShowWatch final : public QObject
{
public:
    ShowWatch(QWidget *widget, const SentRequests &sent, QWebEnginePage *page)
        : m_sent(sent), m_page(page)
    {
        widget->installEventFilter(this);
    }
    std::optional<QStringList> sentAtShow;
    QString pageAtShow;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !sentAtShow) {
            sentAtShow = m_sent.paths;
            pageAtShow = m_page->url().path();
        }
        return false;
    }

private:
    const SentRequests &m_sent;
    QWebEnginePage *m_page;
};

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadOpensStartPageAndNewsStrip();
    void loadAndShowShowsOnceTheStartPageIsAnswered();
    void menuBarShowsTheCatalogue();
    void menuItemsShowTheirPages();
    void staysMaximized();
    void closeSendsExactlyOneQuitNotice_data();
    void closeSendsExactlyOneQuitNotice();
    void secondCloseWhileWaitingSendsNoSecondNotice();
    void closedFrameLeavesTheScreenAtOnce();
    void closedFramesPagesShowNothing();
    void closeWhileAHeartbeatWaits();
    void stoppedRendererShowsNotice_data();
    void stoppedRendererShowsNotice();
    void newsStripLinksOpenInContentView_data();
    void newsStripLinksOpenInContentView();
    void newsStripOwnNavigationsStayInStrip_data();
    void newsStripOwnNavigationsStayInStrip();
    void rendererStoppedWhileAPageLoads();
    void newsStripNoticeRetriesWithAFreshStamp();
    void contentLinkLoadsInEveryFrame();

private:
    MainForm *loadFrame();

    test::MainFrameFixture m_fixture;
    // Built from the fixture's context, so it has to stay declared after m_fixture; it is then
    // also destroyed first.
    test::MessageRecorder m_recorder{m_fixture.context};
    // Turns null when the frame deletes itself, which is how the tests see that a close has come
    // to its end.
    QPointer<MainForm> m_form;
    QList<test::MessageBoxCall> m_boxes;
};

void TestMainForm::initTestCase()
{
    // Boxes are gathered here for the whole run; init() empties the list and cleanup() requires
    // that it stayed empty.
    m_recorder.onBox([this](const test::MessageBoxCall &call) { m_boxes << call; });
    QVERIFY(m_fixture.start());
}

void TestMainForm::init()
{
    // Takes away a clock that an earlier test set, such as the standing one of
    // newsStripNoticeRetriesWithAFreshStamp().
    m_fixture.context.setClock({});
    test::usePrivateRuntimeFolder();
    // Comes before the sign-in, because the test before may have left the root at a server that no
    // longer exists.
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    // A session that an earlier quit notice ended greets nobody.
    QVERIFY(m_fixture.signIn(test::MainFrameFixture::User, test::MainFrameFixture::Password));
    // Cleared after the sign-in, so the counts in a test hold only what came after it.
    m_fixture.service.clearLog();
    m_boxes.clear();
}

void TestMainForm::cleanup()
{
    // Null when the test closed its frame, and then this does nothing. After a check that failed
    // halfway the frame is still here and must go before the fixture's engine.
    delete m_form;
    QCOMPARE(m_boxes.size(), 0); // the frame itself never shows a box
}

MainForm *TestMainForm::loadFrame()
{
    // Kept in m_form, so that cleanup() can delete the frame when the test does not close it.
    m_form = m_fixture.loadShownFrame();
    return m_form;
}

void TestMainForm::loadOpensStartPageAndNewsStrip()
{
    MainForm *form = loadFrame();
    WebForm *view = form->webForm();
    QVERIFY(view);
    // The heartbeat runs from the load on.
    QCOMPARE(view->heartbeatInterval(), 10000);
    QCOMPARE(form->windowTitle(), Texts::FrameCaption);
    QVERIFY(form->windowState() & Qt::WindowMaximized);

    QVERIFY(m_fixture.service.waitForRequest("zaobao.asp"));
    QVERIFY(m_fixture.service.waitForRequest("SmallNews.asp"));
    // The load may finish while the two waits above run. No signal comes after that, so
    // waitForLoad() gives false and documentBound() decides.
    QVERIFY(test::waitForLoad(view->browser()) || view->documentBound());
    const QList<test::LoggedRequest> start = loggedRequests(m_fixture.service, "zaobao.asp");
    const QList<test::LoggedRequest> news = loggedRequests(m_fixture.service, "SmallNews.asp");
    QCOMPARE(start.size(), 1);
    QCOMPARE(news.size(), 1);
    // What stands behind the header's name has to reach the service unchanged. The strip's request
    // below must not carry that agent, as the header belongs to the start page alone.
    QCOMPARE(start.first().userAgent, StartPageHeaders.mid(QStringLiteral("User-Agent:").size()));
    QVERIFY(start.first().query.startsWith(QStringLiteral("t=")));
    QVERIFY(start.first().cookie);
    QVERIFY(!news.first().userAgent.contains(QStringLiteral("KelvoAgent")));
    QVERIFY(news.first().query.startsWith(QStringLiteral("t=")));
    // The load takes no follow-up step of the catalogue.
    QCOMPARE(view->browser()->fullScreen(), false);
    QCOMPARE(form->newsStrip()->fullScreen(), false);
    // The page greets the signed-in user: the sign-in cookie reached it.
    QTRY_VERIFY_WITH_TIMEOUT(test::pageHtml(view->browser())
                                 .contains(QStringLiteral("欢迎，") + test::MainFrameFixture::User),
                             10000);
    // What the page loads after itself keeps the browser's own user agent.
    QTRY_VERIFY_WITH_TIMEOUT(!loggedRequests(m_fixture.service, "favicon.ico").isEmpty(), 10000);
    // The wait above made sure of at least one entry, so the loop cannot pass by having nothing to
    // look at.
    for (const test::LoggedRequest &request : loggedRequests(m_fixture.service, "favicon.ico"))
        QVERIFY(!request.userAgent.contains(QStringLiteral("KelvoAgent")));

    // Placing: the view and its browser from the screen, the strip across the screen.
    const QSizeF screen = twips::screenSize();
    // The 2100 twips come off the height before it is turned into pixels. At 96 dpi a pixel is 15
    // twips, so they are 140 pixels: a screen 1080 pixels high leaves 940.
    const QRect placed(0, 0, twips::toPixels(screen.width()),
                       twips::toPixels(float(screen.height()) - 2100.0f));
    QCOMPARE(view->geometry(), placed);
    QCOMPARE(view->browser()->geometry(), placed);
    QVERIFY(view->isVisible());
    QCOMPARE(form->workArea()->subWindowList(), QList<QMdiSubWindow *>{view});
    QCOMPARE(form->newsStrip()->geometry(), QRect(0, 0, twips::toPixels(screen.width()), 33));
    QCOMPARE(form->newsPanel()->height(), 33);
    QCOMPARE(form->statusStrip()->height(), 2);
    QCOMPARE(form->newsPanel()->palette().color(QPalette::Window),
             form->palette().color(QPalette::WindowText));
    // The status strip begins where the panel's 33 pixels end, with no gap and no overlap.
    QCOMPARE(form->statusStrip()->y(), form->newsPanel()->y() + 33);

    // A closing tag somewhere in the source is enough here: it shows that the strip holds a page
    // before the picture is taken.
    QTRY_VERIFY_WITH_TIMEOUT(test::pageHtml(form->newsStrip()).contains(QStringLiteral("</")),
                             10000);
    QTest::qWait(300); // let both pages paint
    // Only the saving is checked. The picture is there to be looked at and is compared with
    // nothing.
    const QString shot = QStringLiteral(KELVO_BUILD_DIR "/mainframe.png");
    QVERIFY(form->grab().save(shot));
}

// After "ok" the frame is mapped and drawn while its pages load: the browser starts both
// requests, and takes in the start page's answer, in this event loop, so a frame shown first
// would hold them back until it is drawn.
void TestMainForm::loadAndShowShowsOnceTheStartPageIsAnswered()
{
    SentRequests sent;
    QWebEngineProfile *profile = m_fixture.engine.profile().profile();
    profile->setUrlRequestInterceptor(&sent);
    const auto unwatch = qScopeGuard([profile] { profile->setUrlRequestInterceptor(nullptr); });
    auto *form = new MainForm(m_fixture.context, m_fixture.engine);
    m_form = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Made while the user types, as the program makes it: its pages have stood once.
    form->prepare(m_fixture.engine.profile(), true);
    for (QWebEnginePage *page : {form->webForm()->browser()->page(), form->newsStrip()->page()})
        QTRY_VERIFY_WITH_TIMEOUT(!page->url().isEmpty() && !page->isLoading(), 15000);
    // The warm page is laid out at the view's place already: the start page's first layout is
    // at the size it is shown at, not at the design size until the frame shows.
    const int placedWidth = twips::toPixels(float(twips::screenSize().width()));
    QCOMPARE(form->webForm()->browser()->width(), placedWidth);
    QCOMPARE(innerWidth(form->webForm()->browser()), placedWidth);
    sent.paths.clear();
    ShowWatch watch(form, sent, form->webForm()->browser()->page());
    int shownCalls = 0;
    QCOMPARE(form->loadAndShow([&] {
        ++shownCalls;
        QVERIFY(form->isVisible());
    }),
             MainForm::LoadResult::Loaded);
    QVERIFY(!form->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 10000);
    QCOMPARE(shownCalls, 1);
    // The start page first, then the news strip, both before the frame showed; and the start
    // page's answer had replaced the warm page.
    QCOMPARE(watch.sentAtShow.value_or(QStringList{QStringLiteral("not shown")}),
             (QStringList{QStringLiteral("/zaobao.asp"), QStringLiteral("/SmallNews.asp")}));
    QCOMPARE(watch.pageAtShow, QStringLiteral("/zaobao.asp"));
    // What the service sees is as after a plain load.
    QVERIFY(m_fixture.service.waitForRequest("zaobao.asp"));
    QVERIFY(m_fixture.service.waitForRequest("SmallNews.asp"));
    const QList<test::LoggedRequest> start = loggedRequests(m_fixture.service, "zaobao.asp");
    QCOMPARE(start.size(), 1);
    QCOMPARE(start.first().userAgent, StartPageHeaders.mid(QStringLiteral("User-Agent:").size()));
    QVERIFY(start.first().cookie);
    QCOMPARE(loggedRequests(m_fixture.service, "SmallNews.asp").size(), 1);
    QVERIFY(form->windowState() & Qt::WindowMaximized);
    QCOMPARE(form->webForm()->heartbeatInterval(), 10000);
}

void TestMainForm::menuBarShowsTheCatalogue()
{
    MainForm *form = loadFrame();
    // The order counts, as the lists are compared place by place. menuItemsShowTheirPages() also
    // needs the actions in the order of the catalogue's rows, since it pairs the two by index.
    const QStringList expectedNames{"zhengce", "YuJin",  "ShiZhan", "CaoPan", "LeiDa",
                                    "LieGu1",  "LieGu2", "LeiGu",   "JieMi",  "Zhanji",
                                    "YouJian", "SheZhi", "BangZhu"};
    const QStringList expectedCaptions{
        "政策早报",         "猎股池",           "实战操盘训练营", "Kelvo操盘计划", "黑马雷达",
        "猎股一号",         "猎股二号",         "猎股资讯",       "游资揭秘",      "战绩回顾",
        "邮\u3000\u3000件", "设\u3000\u3000置", "使用帮助"};
    QStringList names;
    QStringList captions;
    for (QAction *action : form->menuBar()->actions()) {
        names << action->objectName();
        captions << action->text();
        QVERIFY(!action->menu());
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->isEnabled() && action->isVisible() && !action->isCheckable());
    }
    QCOMPARE(names, expectedNames);
    QCOMPARE(captions, expectedCaptions);
}

void TestMainForm::menuItemsShowTheirPages()
{
    MainForm *form = loadFrame();
    // The load's request for the strip has to be in before the log is first cleared, or it could
    // come late and mix with those of the menu.
    QVERIFY(m_fixture.service.waitForRequest("SmallNews.asp"));
    const QList<QAction *> actions = form->menuBar()->actions();
    const QList<CatalogueRow> &rows = PageCatalogue::menuRows();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // Emptied before each click, so only a request made since then can end the wait, even if
        // two rows ask for the same path.
        m_fixture.service.clearLog();
        actions.at(i)->trigger();
        QVERIFY2(m_fixture.service.waitForRequest(rows.at(i).path), qPrintable(rows.at(i).item));
    }
}

void TestMainForm::staysMaximized()
{
    MainForm *form = loadFrame();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Only under X11 is the frame's real size compared with the screen; elsewhere the window state
    // alone has to do.
    const bool managed = QGuiApplication::platformName() == QLatin1String("xcb");
    const QRect available = form->screen()->availableGeometry();
    auto maximizedOnScreen = [&] {
        // The comparison asks for the maximized flag alone, so a frame that is minimized as well
        // does not pass. The width may fall short by 2 pixels: 1918 is enough on a screen 1920
        // wide.
        return form->windowState() == Qt::WindowMaximized &&
               (!managed || form->frameGeometry().width() >= available.width() - 2);
    };
    QTRY_VERIFY_WITH_TIMEOUT(maximizedOnScreen(), 5000);

    // Two ways out of the maximized state are tried, this one and a bare window state below.
    // Nothing here maximizes the frame again, so it has to return by itself each time.
    form->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(maximizedOnScreen(), 5000);
    form->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY_WITH_TIMEOUT(maximizedOnScreen(), 5000);

    if (!managed)
        return;        // the offscreen platform cannot minimize
    QTest::qWait(500); // the window manager's answers to the maximizing above come first
    form->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(form->windowState() & Qt::WindowMinimized, 5000);
    // A frame that wrongly maximizes itself again would still pass the first check for a moment,
    // so the state is read once more after a pause.
    QTest::qWait(200);
    QVERIFY(form->windowState() & Qt::WindowMinimized); // minimizing is allowed
    form->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(maximizedOnScreen(), 5000);
}

void TestMainForm::closeSendsExactlyOneQuitNotice_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("service answers") << true;
    QTest::newRow("service unreachable") << false;
}

void TestMainForm::closeSendsExactlyOneQuitNotice()
{
    QFETCH(bool, reachable);
    MainForm *form = loadFrame();
    QVERIFY(m_fixture.service.waitForRequest("SmallNews.asp"));
    // Changed after the load, so both rows open the same working frame and differ only in where
    // the quit notice goes. The demo service must then see none, which shows that the notice uses
    // the root of the moment of closing.
    if (!reachable)
        m_fixture.context.setServiceRoot(test::closedLoopbackRoot());
    m_fixture.service.clearLog();

    QVERIFY(form->close());
    QTRY_VERIFY(m_form.isNull()); // closed and gone
    // Leaves time for a second notice to arrive. Counted at once, a wrong second one could still
    // be on its way.
    QTest::qWait(200);
    const QList<test::LoggedRequest> quits = loggedRequests(m_fixture.service, "quit.asp");
    QCOMPARE(quits.size(), reachable ? 1 : 0);
    if (reachable) {
        QVERIFY(quits.first().query.startsWith(QStringLiteral("t=")));
        QVERIFY(quits.first().cookie);
    }
}

void TestMainForm::secondCloseWhileWaitingSendsNoSecondNotice()
{
    MainForm *form = loadFrame();
    QVERIFY(m_fixture.service.waitForRequest("SmallNews.asp"));
    // A service that takes about a second to answer the notice.
    test::ScriptedHttpServer slow;
    QVERIFY(slow.listen());
    slow.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    slow.setMode(test::ScriptedHttpServer::Mode::Trickle);
    slow.setTrickleIntervalMs(15);
    // Changed only after the frame's pages were asked for, so the single request counted at the
    // end can be nothing but the notice.
    m_fixture.context.setServiceRoot(slow.baseUrl());

    // Counts turns of the event loop while the close waits. At 20 ms a tick, the 20 turns asked
    // for below need about 400 ms of a running loop; a wait that blocked the thread would leave
    // the count near 0.
    int turns = 0;
    QTimer pulse;
    connect(&pulse, &QTimer::timeout, [&] { ++turns; });
    pulse.start(20);
    bool secondCame = false;
    // Starts as true, so the check below fails if the event was never sent as well as when it was
    // accepted.
    bool rawAccepted = true;
    // 300 ms falls inside the slow answer's second. With the frame as its context the timer is
    // dropped once the frame is gone, and secondCame then stays false.
    QTimer::singleShot(300, form, [&] {
        secondCame = true;
        form->close();
        // A close request delivered straight to the frame, as a window manager's may be.
        QCloseEvent raw;
        // This goes round QWidget::close(), so it is the frame's own handling of the event that
        // has to turn it down.
        QCoreApplication::sendEvent(form, &raw);
        rawAccepted = raw.isAccepted();
    });
    QVERIFY(form->close());
    // The frame stays, out of sight, until the notice has ended: the second close came to it.
    QTRY_VERIFY(m_form.isNull());
    QVERIFY(secondCame);
    QVERIFY(!rawAccepted);
    QVERIFY2(turns >= 20, qPrintable(QString::number(turns))); // the window kept running
    QCOMPARE(slow.requestCount(), 1);
    QVERIFY(slow.requestLines().first().startsWith("GET /quit.asp?t="));
}

void TestMainForm::closedFrameLeavesTheScreenAtOnce()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
        KELVO_SKIP_ENV("needs the test session's display, window manager and wmctrl");
    // Nothing is ever answered, the quit notice included.
    test::ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(test::ScriptedHttpServer::Mode::Silent);
    constexpr int NoticeTimeoutMs = 4000;

    // The program after its sign-in, as a process of its own that ends when its frame closes.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
    QVERIFY(::chmod(QFile::encodeName(home.filePath(QStringLiteral("runtime"))), 0700) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE),
               {QStringLiteral("run"), silent.baseUrl(), QString::number(NoticeTimeoutMs)});
    QVERIFY(copy.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(copy.canReadLine(), 30000);
    const QString line = QString::fromUtf8(copy.readLine()).trimmed();
    QVERIFY2(line.startsWith(QStringLiteral("window ")), qPrintable(line));
    const QString window = QStringLiteral("0x") + QString::number(line.mid(7).toULongLong(), 16);
    QTRY_COMPARE_WITH_TIMEOUT(mapState(window), QStringLiteral("IsViewable"), 10000);
    QCOMPARE(linesWith(silent.requestLines(), "/quit.asp"), 0);

    // Closed as the user closes it: through the window manager.
    QElapsedTimer sinceClose;
    sinceClose.start();
    QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"),
                               {QStringLiteral("-i"), QStringLiteral("-c"), window}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(mapState(window) != QLatin1String("IsViewable"), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(silent.requestLines(), "GET /quit.asp?t="), 1, 5000);
    // Out of sight, the notice is still waited for; when its transfer ends, the program ends.
    QVERIFY(copy.state() == QProcess::Running);
    QVERIFY(copy.waitForFinished(NoticeTimeoutMs + 15000));
    const qint64 ended = sinceClose.elapsed();
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
    QVERIFY2(ended >= NoticeTimeoutMs - 500, qPrintable(QString::number(ended)));
    QCOMPARE(linesWith(silent.requestLines(), "/quit.asp"), 1);
}

void TestMainForm::closedFramesPagesShowNothing()
{
    // Pages that show a box of their own once they are out of sight.
    test::ScriptedHttpServer pages;
    QVERIFY(serveEveryPage(m_fixture.context, pages,
                           "<html><head><title>page</title></head><body><script>"
                           "document.addEventListener('visibilitychange', () => {"
                           " if (document.hidden) setTimeout(() => alert('late'), 300); });"
                           "</script></body></html>"));
    constexpr int NoticeTimeoutMs = 4000;
    // Made by hand and not through loadFrame(), because the time-out for the quit notice goes in
    // through the constructor. Stored in m_form all the same, for the check below and for
    // cleanup().
    m_form = new MainForm(m_fixture.context, m_fixture.engine, nullptr, NoticeTimeoutMs);
    MainForm *form = m_form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QCOMPARE(form->load(), MainForm::LoadResult::Loaded);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Both pages have to be there before the close. With no page there is nothing to listen for
    // the change of visibility, and the test would pass without having tried anything.
    QTRY_COMPARE_WITH_TIMEOUT(pageTitle(form->webForm()->browser()), QStringLiteral("page"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pageTitle(form->newsStrip()), QStringLiteral("page"), 10000);

    // The quit notice is never answered; meanwhile no window may come up.
    test::ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(test::ScriptedHttpServer::Mode::Silent);
    // Changed after the pages are up, so the closing meets the silent server while the pages keep
    // their scripts.
    m_fixture.context.setServiceRoot(silent.baseUrl());
    QStringList shown;
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
        // A box that comes up is noted and also closed, so that it cannot hold up the rest of the
        // test; the list makes the test fail at the end.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != form && window->isVisible()) {
                shown << window->windowTitle();
                window->close();
            }
        }
    });
    look.start(50);
    QElapsedTimer closing;
    closing.start();
    // Run from the event loop, so the wait below has already begun when the close starts.
    QTimer::singleShot(0, form, [form] { form->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(m_form.isNull(), NoticeTimeoutMs + 10000);
    // The program ends when the notice's deadline has passed, not when a box is answered.
    QVERIFY2(closing.elapsed() < NoticeTimeoutMs + 2000,
             qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(linesWith(silent.requestLines(), "/quit.asp"), 1);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
}

void TestMainForm::closeWhileAHeartbeatWaits()
{
    // Nothing is ever answered: the heartbeat waits, and the close comes inside its wait.
    test::ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(test::ScriptedHttpServer::Mode::Silent);
    m_fixture.context.setServiceRoot(silent.baseUrl());
    constexpr int NoticeTimeoutMs = 3000;
    // The root was changed before this, so the frame's pages are never answered either. load()
    // still has to report Loaded, as it does not wait for them.
    m_form = new MainForm(m_fixture.context, m_fixture.engine, nullptr, NoticeTimeoutMs);
    MainForm *form = m_form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QCOMPARE(form->load(), MainForm::LoadResult::Loaded);
    form->show();
    // By the close at 1000 ms the interval has passed several times, but the first heartbeat is
    // still unanswered. The later ticks must not send another, which is why exactly one request is
    // counted below.
    form->webForm()->setHeartbeatInterval(100);
    bool closedInsideTheWait = false;
    // The state is read just before the close, because the transfer goes with its view. If the
    // heartbeat was not waiting at that moment, the test has missed its case and fails.
    QTimer::singleShot(1000, form, [&] {
        closedInsideTheWait = form->webForm()->heartbeatTransfer().isBusy();
        form->close();
    });
    // The closing ends the heartbeat's wait with its view; the program's end waits for the
    // notice alone, not for the heartbeat's minute.
    QTRY_VERIFY_WITH_TIMEOUT(m_form.isNull(), NoticeTimeoutMs + 10000);
    QVERIFY(closedInsideTheWait);
    QCOMPARE(linesWith(silent.requestLines(), "do=lasttime"), 1);
    QCOMPARE(linesWith(silent.requestLines(), "GET /quit.asp?t="), 1);
}

void TestMainForm::stoppedRendererShowsNotice_data()
{
    QTest::addColumn<bool>("newsStrip");
    QTest::newRow("content view") << false;
    QTest::newRow("news strip") << true;
}

void TestMainForm::stoppedRendererShowsNotice()
{
    QFETCH(bool, newsStrip);
    MainForm *form = loadFrame();
    // The notices stay until the user's click.
    test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    const QString greeting = QStringLiteral("欢迎，") + test::MainFrameFixture::User;
    // Both views must show their pages before a renderer is killed, or the notice could belong to
    // a load that never finished.
    QVERIFY(test::pageHtmlSoon(content, greeting, 15000));
    QTRY_VERIFY_WITH_TIMEOUT(pageTitle(strip).startsWith(QStringLiteral("滚动资讯")), 15000);
    // With one renderer for both, killing it would stop both views, and the checks that the other
    // view goes on would mean nothing.
    QVERIFY(content->page()->renderProcessPid() != strip->page()->renderProcessPid());
    BrowserView *view = newsStrip ? strip : content;
    BrowserView *other = newsStrip ? content : strip;
    // Taken before the kill, with its t= stamp. The reloads below are compared with the whole
    // query, so a retry with a new stamp would fail here.
    const QUrl shown = view->url();
    const QByteArray path = newsStrip ? "SmallNews.asp" : "zaobao.asp";
    // The address is fully encoded and then escaped for HTML, so it matches the notice's source
    // letter for letter.
    const QString notice =
        QStringLiteral("href=\"%1\">%2</a>")
            .arg(shown.toString(QUrl::FullyEncoded).toHtmlEscaped(), Texts::RetryLink);

    // The held clocks do not stop this first reload. The strip therefore needs a second kill to
    // show its notice, while the content view shows it after the first.
    if (newsStrip) {
        // The strip loads its page again by itself, once.
        m_fixture.service.clearLog();
        QVERIFY(killRenderer(strip));
        QVERIFY(m_fixture.service.waitForRequest(path));
        QCOMPARE(loggedRequests(m_fixture.service, path).first().query,
                 shown.query(QUrl::FullyEncoded));
        // Waits until the reloaded page is up, so that the next kill strikes its renderer and not
        // a load still under way.
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle(strip).startsWith(QStringLiteral("滚动资讯")), 15000);
        QVERIFY(!test::pageHtml(strip).contains(Texts::MsgPageStopped));
    }
    QVERIFY(killRenderer(view));
    QVERIFY(test::pageHtmlSoon(view, Texts::MsgPageStopped));
    QVERIFY2(test::pageHtml(view).contains(notice), qPrintable(test::pageHtml(view)));
    // The other view goes on as it was.
    QVERIFY(test::pageHtml(other).contains(newsStrip ? greeting : QStringLiteral("演示数据")));

    // The notice's link loads the address that was shown, in the same view.
    m_fixture.service.clearLog();
    // The click is made by script inside the page, so it depends neither on where the link is
    // drawn nor on the window being exposed.
    view->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    QVERIFY(m_fixture.service.waitForRequest(path));
    QCOMPARE(loggedRequests(m_fixture.service, path).first().query,
             shown.query(QUrl::FullyEncoded));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), shown, 10000);
    // The strip's page is known by its title, the user's page by its greeting.
    if (newsStrip)
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle(strip).startsWith(QStringLiteral("滚动资讯")), 10000);
    else
        QVERIFY(test::pageHtmlSoon(view, greeting));
    QVERIFY(!test::pageHtml(view).contains(Texts::MsgPageStopped));
    // The other view must still be at its own page, so the retry was not sent there by mistake.
    QCOMPARE(other->url().path(),
             QStringLiteral("/") + QString::fromLatin1(newsStrip ? "zaobao.asp" : "SmallNews.asp"));
}

void TestMainForm::newsStripLinksOpenInContentView_data()
{
    QTest::addColumn<QString>("target");
    // The text goes straight behind the closing quote of href, so it brings its own leading space.
    // The plain link puts nothing there.
    QTest::newRow("new window") << QStringLiteral(" target=\"_blank\"");
    QTest::newRow("plain link") << QString();
}

void TestMainForm::newsStripLinksOpenInContentView()
{
    QFETCH(QString, target);
    // A news strip whose one headline covers the strip, and says when it takes input.
    const QString article = m_fixture.service.baseUrl() + QStringLiteral("helps.asp?t=news");
    // The title changes to "ready" after two animation frames, when the page has begun to draw.
    // Both places are filled by one arg() call, so nothing in the address can be taken for a
    // marker, and the percent sign in the width stays because no digit follows it.
    const QByteArray news =
        QStringLiteral("<html><head><title>news</title></head><body style=\"margin:0\">"
                       "<a href=\"%1\"%2 style=\"display:block;width:100%;height:33px\">"
                       "headline</a><script>requestAnimationFrame(() => "
                       "requestAnimationFrame(() => document.title = 'ready'))</script>"
                       "</body></html>")
            .arg(article, target)
            .toUtf8();
    test::ScriptedHttpServer newsService;
    QVERIFY(serveEveryPage(m_fixture.context, newsService, news));

    MainForm *form = loadFrame();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    QTRY_COMPARE_WITH_TIMEOUT(pageTitle(strip), QStringLiteral("ready"), 15000);
    // The content view's first load has to be over, or it could still replace the article that the
    // click opens there.
    QTRY_VERIFY_WITH_TIMEOUT(!content->page()->isLoading(), 15000);
    const QUrl newsPage = strip->url();
    // A click that comes before the page's input is wired up is lost: click again until one
    // arrives (each is the user's own; only one link is followed).
    m_fixture.service.clearLog();
    const auto articleAsked = [&] {
        return !loggedRequests(m_fixture.service, "helps.asp").isEmpty();
    };
    // At most ten clicks with up to a second's wait behind each. The loop stops at the first
    // request, so no click follows one that has been seen to work.
    for (int attempt = 0; attempt < 10 && !articleAsked(); ++attempt) {
        // A web view takes its input through an inner widget, its focus proxy, and a click sent to
        // the view itself would not reach the page. It is asked for on each attempt, as it may
        // change with the page.
        QWidget *surface = strip->focusProxy() ? strip->focusProxy() : strip;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 15));
        (void)QTest::qWaitFor(articleAsked, 1000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(content->url(), QUrl(article), 10000);
    QVERIFY(test::pageHtmlSoon(content, QStringLiteral("欢迎，")));
    // The strip keeps its news.
    QCOMPARE(strip->url(), newsPage);
    QCOMPARE(pageTitle(strip), QStringLiteral("ready"));
    // The article's address names the demo service, so the server of the news must not have been
    // asked for it.
    QCOMPARE(linesWith(newsService.requestLines(), "/helps.asp"), 0);
}

void TestMainForm::newsStripOwnNavigationsStayInStrip_data()
{
    // What the strip's page does by itself after its load, with no click of the user's.
    QTest::addColumn<QString>("script");
    // The half second puts the move well behind the load, so it is a navigation of its own.
    QTest::newRow("next page by address")
        << QStringLiteral("setTimeout(() => { location.href = '%1'; }, 500)");
    QTest::newRow("next page by a link it clicks")
        << QStringLiteral("setTimeout(() => { const a = document.createElement('a'); "
                          "a.href = '%1'; document.body.appendChild(a); a.click(); }, 500)");
    // The strip's page is the topmost frame of its view, so this target means the same view and
    // not a new window.
    QTest::newRow("next page by a top link it clicks")
        << QStringLiteral("setTimeout(() => { const a = document.createElement('a'); "
                          "a.href = '%1'; a.target = '_top'; document.body.appendChild(a); "
                          "a.click(); }, 500)");
}

void TestMainForm::newsStripOwnNavigationsStayInStrip()
{
    QFETCH(QString, script);
    // A strip that turns to its next page by itself; the content view keeps the user's page.
    const QString next = m_fixture.service.baseUrl() + QStringLiteral("helps.asp?t=next");
    // The server gives this page for every address, so the content view gets it as well. The check
    // of the path lets only the strip's copy run the script. The inner arg() puts the address into
    // the script before the script goes into the page.
    const QByteArray news =
        QStringLiteral("<html><head><title>news</title></head><body><script>"
                       "if (location.pathname == '/SmallNews.asp') onload = () => { %1 }"
                       "</script></body></html>")
            .arg(script.arg(next))
            .toUtf8();
    test::ScriptedHttpServer newsService;
    QVERIFY(serveEveryPage(m_fixture.context, newsService, news));

    MainForm *form = loadFrame();
    BrowserView *content = form->webForm()->browser();
    BrowserView *strip = form->newsStrip();
    QTRY_COMPARE_WITH_TIMEOUT(strip->url(), QUrl(next), 15000);
    // The content view must still be at the start page: a move that the strip makes by itself is
    // not passed on as a user's click is.
    QCOMPARE(content->url().path(), QStringLiteral("/zaobao.asp"));
    QCOMPARE(loggedRequests(m_fixture.service, "helps.asp").size(), 1);
}

void TestMainForm::rendererStoppedWhileAPageLoads()
{
    MainForm *form = loadFrame();
    test::holdRecovery(form);
    BrowserView *content = form->webForm()->browser();
    // The first page has to be up, so that there is a renderer to kill and a page that stays while
    // the next one is on its way.
    QVERIFY(test::pageHtmlSoon(content, QStringLiteral("欢迎，"), 15000));
    // The user's next page comes slowly; the renderer of the page still shown ends meanwhile.
    test::ScriptedHttpServer slow;
    QVERIFY(slow.listen());
    slow.setBody("<html><head><title>next</title></head><body>next page</body></html>",
                 "text/html");
    slow.setMode(test::ScriptedHttpServer::Mode::Trickle);
    slow.setTrickleIntervalMs(20);
    m_fixture.context.setServiceRoot(slow.baseUrl());
    form->showCataloguePage(MenuItem::YuJin);
    // The request has arrived but its answer is still trickling in, so the kill comes between the
    // two pages.
    QTRY_VERIFY_WITH_TIMEOUT(slow.requestCount() == 1, 5000);
    // Made without the stamp, which the test does not know. That is why only the path is compared
    // at the end, and only the start of the link in the notice.
    const QUrl next = QUrl(slow.baseUrl() + QStringLiteral("liegu.asp"));
    QVERIFY(killRenderer(content));
    // The notice offers the page asked for, not the one shown before.
    QVERIFY(test::pageHtmlSoon(content, Texts::MsgPageStopped));
    const QString html = test::pageHtml(content);
    QVERIFY2(
        html.contains(QStringLiteral("href=\"") + slow.baseUrl() + QStringLiteral("liegu.asp?t=")),
        qPrintable(html));
    content->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    // The page trickles in a second time for this click, so it gets a long time-out.
    QTRY_COMPARE_WITH_TIMEOUT(pageTitle(content), QStringLiteral("next"), 20000);
    QCOMPARE(content->url().path(), next.path());
}

void TestMainForm::newsStripNoticeRetriesWithAFreshStamp()
{
    // The frame opens while nothing listens at the service's address.
    const QString root = test::closedLoopbackRoot();
    m_fixture.context.setServiceRoot(root);
    // The clock's function lives in the context and outlasts this test, until init() takes it
    // away, so the two share the moment and hold no reference to a local. The time stands still
    // until the test moves it.
    auto moment = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    m_fixture.context.setClock([moment] { return *moment; });
    MainForm *form = loadFrame();
    // Nothing but the user's click tries again.
    test::holdRecovery(form);
    BrowserView *strip = form->newsStrip();
    // The clock has not moved since the load, so the address made here carries the same stamp as
    // the one the strip asked for.
    const QUrl asked(StampedAddress(m_fixture.context, QStringLiteral("SmallNews.asp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip->browserPage()->failedUrl(), asked, 10000);
    QVERIFY(test::pageHtmlSoon(strip, Texts::MsgUnreachable));

    // The service comes up there; the user clicks the strip's 重试 a few seconds later.
    test::DemoService service;
    // Started on the very port that refused the frame, since neither the frame nor the context is
    // told of a new address.
    QVERIFY(service.start(
        {.extraArguments = {QStringLiteral("--port"), QString::number(QUrl(root).port())}}));
    QCOMPARE(service.baseUrl(), root);
    *moment = moment->addSecs(7);
    const QUrl fresh(StampedAddress(m_fixture.context, QStringLiteral("SmallNews.asp")));
    // Without this check the comparisons below could pass with the old stamp.
    QVERIFY(fresh != asked);
    strip->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
    QVERIFY(service.waitForRequest(QStringLiteral("SmallNews.asp")));
    QTRY_COMPARE_WITH_TIMEOUT(strip->url(), fresh, 10000);
    // One request, so neither the strip nor a held recovery has asked a second time beside the
    // click.
    const QList<test::LoggedRequest> news = loggedRequests(service, "SmallNews.asp");
    QVERIFY2(news.size() == 1, qPrintable(service.log().join(QLatin1Char('\n'))));
    QCOMPARE(news.first().query, fresh.query(QUrl::FullyEncoded));
    QVERIFY(!news.first().userAgent.contains(QStringLiteral("KelvoAgent")));
    // The strip's retry is its own: the content view keeps its notice.
    QVERIFY(loggedRequests(service, "zaobao.asp").isEmpty());
    // The content view still holds its failed address, so it has loaded nothing since the service
    // came up.
    QVERIFY(form->webForm()->browser()->browserPage()->failedUrl().isValid());
}

void TestMainForm::contentLinkLoadsInEveryFrame()
{
    // A link followed in the content view while the news strip's ticker runs: in the run's first
    // frame and in the one opened after it has closed.
    const QString greeting = QStringLiteral("欢迎，") + test::MainFrameFixture::User;
    for (int frame = 1; frame <= 2; ++frame) {
        const QByteArray which = "frame " + QByteArray::number(frame);
        MainForm *form = loadFrame();
        BrowserView *content = form->webForm()->browser();
        BrowserView *strip = form->newsStrip();
        QVERIFY2(test::pageHtmlSoon(content, greeting, 15000), which);
        QVERIFY2(
            test::waitUntil([&] { return pageTitle(strip).startsWith(QStringLiteral("滚动资讯")); },
                            15000),
            which);
        m_fixture.service.clearLog();
        const QUrl link(m_fixture.service.baseUrl() +
                        QStringLiteral("helps.asp?t=link%1").arg(frame));
        content->page()->runJavaScript(
            QStringLiteral("{ const a = document.createElement('a'); a.href = '%1';"
                           " document.body.appendChild(a); a.click(); }")
                .arg(link.toString(QUrl::FullyEncoded)));
        QVERIFY2(
            test::waitUntil([&] { return content->url() == link && !content->page()->isLoading(); },
                            10000),
            which + " stands at " + content->url().toEncoded());
        QVERIFY2(test::pageHtmlSoon(content, greeting), which);
        QCOMPARE(loggedRequests(m_fixture.service, "helps.asp").size(), 1);
        QVERIFY2(scriptAnswers(content), which);
        QVERIFY2(scriptAnswers(strip), which);

        QVERIFY(form->close());
        QVERIFY2(test::waitUntil([&] { return m_form.isNull(); }, 15000), which);
        // Its quit notice ended the session.
        QVERIFY(m_fixture.signIn(test::MainFrameFixture::User, test::MainFrameFixture::Password));
    }
}

int main(int argc, char **argv)
{
    // Both calls go before the QApplication, because Qt reads its settings from the environment
    // while that object is being built.
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    // The tests close their only window and go on. By default that would quit the application and
    // could cut short the waits that follow.
    app.setQuitOnLastWindowClosed(false);
    // Declared after app, so the fixture's engine and context are gone before the application is.
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
