// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A page that asks for one box after another cannot hold the program: after three quick boxes
// the view's further ones are not shown, whatever its pages load by themselves, while boxes a
// person reads one by one all come up, and the user's next choice of a page starts afresh. A
// close of the frame closes it, also while a page's box is up.
#include "browser/BrowserEngine.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "mainframe/MainForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "widgets/ScreenMessages.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <QWebEngineProfile>
#include <QWindow>

using namespace kelvo;

namespace {

int requestsFor(const test::ScriptedHttpServer &server, const QByteArray &path)
{
    int count = 0;
    for (const QByteArray &line : server.requestLines())
        count += line.startsWith("GET /" + path) ? 1 : 0;
    return count;
}

// A page's box of the program's own, up on the screen.
QDialog *pageBoxShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QDialog *>(window);
        if (box && box->isVisible() && box->windowTitle() == Texts::PageDialogCaption &&
            box->windowHandle() && box->windowHandle()->isExposed())
            return box;
    }
    return nullptr;
}

} // namespace

class TestPageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxes_data();
    void boxes();
    void boxesAskedApartAllShow();
    void pageThatLoadsItselfStaysShut_data();
    void pageThatLoadsItselfStaysShut();
    void closeDuringStormEndsTheFrame();

private:
    // The user chooses the page whose body the server serves now.
    void choose(const QString &html, const QString &query);

    test::TestContext m_context;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1800000000);
    BrowserEngine m_engine{m_context};
    QWebEngineProfile m_profile;
    test::ScriptedHttpServer m_pages;
    std::unique_ptr<BrowserView> m_view;
};

void TestPageDialogs::initTestCase()
{
    QVERIFY(m_pages.listen());
    m_context.setClock([this] { return m_now; });
    m_view = std::make_unique<BrowserView>(m_engine, &m_profile);
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestPageDialogs::cleanupTestCase()
{
    m_view.reset();
}

void TestPageDialogs::choose(const QString &html, const QString &query)
{
    m_pages.setBody(html.toUtf8(), "text/html; charset=utf-8");
    m_view->navigate(m_pages.baseUrl() + QStringLiteral("page.html?") + query);
}

void TestPageDialogs::boxes_data()
{
    QTest::addColumn<QString>("script"); // ends by putting its result into the title
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("result");
    const QString alerts = QStringLiteral("for (let i = 0; i < %1; ++i) alert(i); r = 'done';");
    QTest::newRow("alerts in a loop") << alerts.arg(50) << 3 << "done";
    QTest::newRow("three quick alerts") << alerts.arg(3) << 3 << "done";
    QTest::newRow("confirms in a loop")
        << "let yes = 0; for (let i = 0; i < 20; ++i) if (confirm(i)) ++yes; r = yes;" << 3 << "3";
    QTest::newRow("prompts in a loop")
        << "let got = 0; for (let i = 0; i < 20; ++i) if (prompt(i, 'x') === 'x') ++got; r = got;"
        << 3 << "3";
}

void TestPageDialogs::boxes()
{
    QFETCH(QString, script);
    QFETCH(int, shown);
    QFETCH(QString, result);
    // Twice: the second page, which the user chose after the first one's storm, starts with a
    // clean slate.
    for (int page = 0; page < 2; ++page) {
        test::MessageRecorder boxes(m_context);
        boxes.onQuestion([](const test::MessageBoxCall &) { return QStringLiteral("确定"); });
        choose(QStringLiteral("<script>let r; window.onload = () => { %1 "
                              "document.title = 'result:' + r + ':%2'; };</script>")
                   .arg(script)
                   .arg(page),
               QString::number(page));
        const QString expected = QStringLiteral("result:%1:%2").arg(result).arg(page);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), expected, 30000);
        QCOMPARE(boxes.shown().size(), shown);
        m_now = m_now.addSecs(60);
    }
}

// Boxes that a page asks for a while after the last one was answered are a page talking to a
// person: however many, each is shown.
void TestPageDialogs::boxesAskedApartAllShow()
{
    test::MessageRecorder boxes(m_context);
    choose(QStringLiteral("<p>page</p>"), QStringLiteral("apart"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_view->url().query() == QLatin1String("apart") && !m_view->page()->isLoading(), 30000);
    for (int i = 0; i < 6; ++i) {
        m_now = m_now.addSecs(2);
        m_view->page()->runJavaScript(QStringLiteral("alert(%1)").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), i + 1, 30000);
    }
}

void TestPageDialogs::pageThatLoadsItselfStaysShut_data()
{
    QTest::addColumn<QString>("again"); // how the page loads itself after each alert
    QTest::newRow("reload") << "location.reload()";
    QTest::newRow("its own address") << "location.href = location.href";
    QTest::newRow("its history") << "history.go(0)";
}

// A page that alerts and then loads itself again, for ever: each load is the same view's, so
// after three quick boxes the storm goes on unseen, until the user chooses a page.
void TestPageDialogs::pageThatLoadsItselfStaysShut()
{
    QFETCH(QString, again);
    test::MessageRecorder boxes(m_context);
    const int before = requestsFor(m_pages, "page.html?storm");
    choose(QStringLiteral("<script>setTimeout(() => { alert('x'); %1; }, 50);</script>").arg(again),
           QStringLiteral("storm"));
    // Well past the third box: the page has loaded itself again and again.
    QTRY_VERIFY_WITH_TIMEOUT(requestsFor(m_pages, "page.html?storm") >= before + 10, 30000);
    QCOMPARE(boxes.shown().size(), 3);

    // The user's next choice shows its box.
    m_now = m_now.addSecs(60);
    choose(QStringLiteral("<script>window.onload = () => { alert('calm'); "
                          "document.title = 'calm'; };</script>"),
           QStringLiteral("calm"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("calm"), 30000);
    QCOMPARE(boxes.texts().count(QStringLiteral("calm")), 1);
    // The page left behind runs until the chosen one replaces it: it may get one more box in.
    QVERIFY2(boxes.shown().size() <= 5, qPrintable(boxes.texts().join(QLatin1Char(' '))));
}

// The frame's close from the window manager, while the start page keeps a box up and reloads
// itself each time it is answered: the box goes and the frame closes.
void TestPageDialogs::closeDuringStormEndsTheFrame()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
        QSKIP("needs the test session's display, window manager and wmctrl");
    test::MainFrameFixture fixture;
    QVERIFY(fixture.start());
    test::usePrivateRuntimeFolder();
    // Every page of the service is the storm; the news strip's stays calm.
    test::ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("<script>if (location.pathname.endsWith('zaobao.asp')) setTimeout(() => { "
                    "alert('x'); location.reload(); }, 50);</script>",
                    "text/html; charset=utf-8");
    fixture.context.setServiceRoot(service.baseUrl());
    // The program's own boxes, which nobody answers here.
    fixture.context.setMessagePresenter(std::make_unique<ScreenMessages>());

    // The box's call waits in the box's own event loop: the window manager's close comes from
    // in there, as the person's would.
    QPointer<MainForm> frame;
    QPointer<QDialog> box;
    QWidget *boxParent = nullptr;
    int closeStatus = -1;
    bool boxOutlived = false;
    QTimer poll;
    QTimer answerAll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!frame || !(box = pageBoxShown()))
            return;
        poll.stop();
        boxParent = box->parentWidget();
        closeStatus = QProcess::execute(QStringLiteral("wmctrl"),
                                        {QStringLiteral("-i"), QStringLiteral("-c"),
                                         QStringLiteral("0x%1").arg(frame->winId(), 0, 16)});
        // Boxes that outlive the close by far are answered, so that the test goes on to say so.
        QTimer::singleShot(5000, this, [&] {
            boxOutlived = pageBoxShown() != nullptr;
            answerAll.start(20);
        });
    });
    connect(&answerAll, &QTimer::timeout, this, [] {
        if (QDialog *late = pageBoxShown())
            late->reject();
    });
    poll.start(20);
    frame = fixture.loadShownFrame();
    // Before the fixture's engine, should the test end early.
    const auto gone = qScopeGuard([&frame] { delete frame; });
    QTRY_VERIFY_WITH_TIMEOUT(closeStatus >= 0, 30000);
    QCOMPARE(closeStatus, 0);
    QCOMPARE(boxParent, frame.data());
    QTRY_VERIFY_WITH_TIMEOUT(!frame || !frame->isVisible() || boxOutlived, 10000);
    QVERIFY(!boxOutlived);
    QVERIFY(!frame || !frame->isVisible());
    QVERIFY(!box || !box->isVisible());
    QVERIFY(!pageBoxShown());
    // The frame's unload sends its notice, and the frame goes.
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(service, "quit.asp"), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 20000);
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestPageDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagedialogs.moc"
