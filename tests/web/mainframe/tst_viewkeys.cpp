// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The keys of the content view in the real main frame: find, print, zoom, back and forward;
// the news strip takes none of them.
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "mainframe/FindBar.h"
#include "mainframe/MainForm.h"
#include "mainframe/PageCatalogue.h"
#include "mainframe/PagePrinter.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"
#include "WebTexts.h"
#include "widgets/QtTranslations.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <QVBoxLayout>
#include <QWebEngineHistory>

using namespace kelvo;
using test::loggedRequests;

namespace {

QWidget *surfaceOf(BrowserView *view)
{
    return view->focusProxy() ? view->focusProxy() : view;
}

void wheel(BrowserView *view, int angle, Qt::KeyboardModifiers modifiers)
{
    QWidget *surface = surfaceOf(view);
    const QPointF at(100, 100);
    QWheelEvent event(at, surface->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &event);
}

QVariant runScript(BrowserView *view, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, 5000);
    return result->value_or(QVariant());
}

// The text of a PDF file, as pdftotext reads it.
QString pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(20000) || pdftotext.exitCode() != 0)
        return QString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

bool contextMenuOpensOn(BrowserView *view)
{
    QWidget *target = surfaceOf(view);
    const QPoint at(view->width() / 2, qMin(view->height() / 2, 100));
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    const bool opened = QTest::qWaitFor(
        [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 1500);
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    return opened;
}

enum class HistoryBy
{
    Keys,
    MouseButtons,
};

} // namespace

Q_DECLARE_METATYPE(HistoryBy)

class TestViewKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void findBarCountsTheMatches_data();
    void findBarCountsTheMatches();
    void printingToPdfHoldsThePagesText();
    void printDialogIsQtsInChinese();
    void ctrlWheelZoomsByOneStepAndTheZoomStays();
    void backAndForwardWithinTheViewsHistory_data();
    void backAndForwardWithinTheViewsHistory();
    void backspaceDoesNotGoBack();
    void backNeverLandsOnThePreconnectPage();
    void newsStripTakesNoneOfTheKeys();
    void newsStripGetsTheLayerToo();

private:
    // A content view of its own in the test's window, showing the start page.
    WebForm *newView();
    // The real frame, for its news strip beside the content view.
    MainForm *loadFrame();
    BrowserView *content() const { return m_view->browser(); }
    QString address(const QString &path) const { return m_fixture.service.baseUrl() + path; }
    // Keys go to the view's page, as the user's would.
    void press(BrowserView *view, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

    test::MainFrameFixture m_fixture;
    test::MessageRecorder m_boxes{m_fixture.context};
    QWidget *m_window = nullptr;
    QMdiArea *m_area = nullptr;
    QPointer<WebForm> m_view;
    QPointer<MainForm> m_form;
};

void TestViewKeys::initTestCase()
{
    // The program's own Qt texts in Chinese, the print dialog's among them.
    QCOMPARE(installQtTranslations(*qApp), QtCatalogues);
    QVERIFY(m_fixture.start());
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_area = new QMdiArea(m_window);
    layout->addWidget(m_area);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestViewKeys::cleanupTestCase()
{
    delete m_window; // the views first, then the engine's profile with the fixture
}

void TestViewKeys::init()
{
    test::usePrivateRuntimeFolder();
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    m_fixture.service.clearLog();
}

void TestViewKeys::cleanup()
{
    delete m_form; // with its content view
    delete m_view;
}

WebForm *TestViewKeys::newView()
{
    m_view = new WebForm(m_fixture.context, m_fixture.engine, m_fixture.engine.profile().profile());
    m_area->addSubWindow(m_view);
    m_view->setGeometry(0, 0, 900, 600);
    m_view->browser()->setGeometry(0, 0, 900, 600);
    m_view->show();
    m_view->showStartPage();
    if (!QTest::qWaitFor([this] { return m_view->documentBound(); }, 15000))
        qFatal("the view did not show its start page");
    return m_view;
}

MainForm *TestViewKeys::loadFrame()
{
    // A session that an earlier frame's quit notice ended greets nobody.
    if (!m_fixture.signIn(test::MainFrameFixture::User, test::MainFrameFixture::Password))
        qFatal("no sign-in");
    m_form = m_fixture.loadShownFrame();
    m_view = m_form->webForm();
    if (!QTest::qWaitForWindowExposed(m_form) ||
        !QTest::qWaitFor([this] { return m_view->documentBound(); }, 15000))
        qFatal("the frame did not show its start page");
    return m_form;
}

void TestViewKeys::press(BrowserView *view, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QApplication::setActiveWindow(view->window());
    view->setFocus();
    QTest::keyClick(surfaceOf(view), key, modifiers);
}

void TestViewKeys::findBarCountsTheMatches_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("next");
    // The page has five, in three spellings.
    QTest::newRow("a word") << "kelvo"
                            << "1/5"
                            << "2/5";
    QTest::newRow("in capitals") << "KELVO"
                                 << "1/5"
                                 << "2/5";
    QTest::newRow("Chinese") << "文字"
                             << "1/1"
                             << "1/1";
    QTest::newRow("none") << "不存在的词" << Texts::FindNone << Texts::FindNone;
}

void TestViewKeys::findBarCountsTheMatches()
{
    QFETCH(QString, words);
    QFETCH(QString, first);
    QFETCH(QString, next);
    newView()->navigate(address(QStringLiteral("compat/words.htm")));
    QVERIFY(test::waitForLoad(content()));
    FindBar *bar = m_view->findBar();
    QVERIFY(!bar->isVisible());

    press(content(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(bar->edit()->hasFocus());
    // Typed, or (Chinese) given by the input method.
    QInputMethodEvent typed;
    typed.setCommitString(words);
    QApplication::sendEvent(bar->edit(), &typed);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), first, 5000);
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), next, 5000);
    QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), first, 5000);
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), next, 5000);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), first, 5000);
    // Its texts, in Chinese.
    QCOMPARE(bar->previousButton()->text(), QStringLiteral("上一个"));
    QCOMPARE(bar->nextButton()->text(), QStringLiteral("下一个"));

    // Esc closes it; the page has the keys again.
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(content()->isAncestorOf(QApplication::focusWidget()) || content()->hasFocus());
}

void TestViewKeys::printingToPdfHoldsThePagesText()
{
    newView()->navigate(address(QStringLiteral("compat/words.htm")));
    QVERIFY(test::waitForLoad(content()));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    // The user picks a PDF file as the printer.
    PagePrinter *printer = m_view->printer();
    int asked = 0;
    printer->setDialog([&](QWidget *, QPrinter &chosen) {
        ++asked;
        chosen.setOutputFormat(QPrinter::PdfFormat);
        chosen.setOutputFileName(pdf);
        return true;
    });
    QSignalSpy printed(printer, &PagePrinter::printed);
    press(content(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QVERIFY(printed.wait(30000));
    QCOMPARE(printed.first().first().toBool(), true);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("PrintedPageText")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("打印出来的文字")), qPrintable(text));
}

void TestViewKeys::printDialogIsQtsInChinese()
{
    PagePrinter *printer = newView()->printer();
    QSignalSpy printed(printer, &PagePrinter::printed);
    // The user looks at Qt's own dialog and cancels it.
    QString caption;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            dialog->reject();
        }
    });
    look.start(50);
    press(content(), Qt::Key_P, Qt::ControlModifier);
    look.stop();
    QCOMPARE(caption, QStringLiteral("打印"));
    QVERIFY(!printer->isPrinting());
    QCOMPARE(printed.size(), 0);
}

void TestViewKeys::ctrlWheelZoomsByOneStepAndTheZoomStays()
{
    BrowserView *view = newView()->browser();
    QCOMPARE(view->zoomFactor(), 1.0);
    // A notch is one step of the keys' (the browser's own steps go 1.1, 1.25, …).
    wheel(view, 120, Qt::ControlModifier);
    QTRY_VERIFY(qFuzzyCompare(view->zoomFactor(), 1.1));
    wheel(view, 120, Qt::ControlModifier);
    QTRY_VERIFY(qFuzzyCompare(view->zoomFactor(), 1.1 * 1.1));
    // A touchpad's small steps add up to a notch.
    wheel(view, -60, Qt::ControlModifier);
    QCOMPARE(view->zoomFactor(), 1.1 * 1.1);
    wheel(view, -60, Qt::ControlModifier);
    QTRY_VERIFY(qFuzzyCompare(view->zoomFactor(), 1.1));
    // The next menu choice keeps it.
    m_view->showCataloguePage(MenuItem::BangZhu);
    QVERIFY(test::waitForLoad(view));
    QCOMPARE(view->url().path(), QStringLiteral("/helps.asp"));
    QVERIFY(qFuzzyCompare(view->zoomFactor(), 1.1));
    // A wheel without Ctrl still scrolls the page.
    QVERIFY(runScript(view, QStringLiteral("document.body.style.height = '5000px'; 1")).isValid());
    wheel(view, -360, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(runScript(view, QStringLiteral("window.scrollY")).toInt() > 0, 5000);
    QVERIFY(qFuzzyCompare(view->zoomFactor(), 1.1));
}

void TestViewKeys::backAndForwardWithinTheViewsHistory_data()
{
    QTest::addColumn<HistoryBy>("by");
    QTest::newRow("Alt+Left, Alt+Right") << HistoryBy::Keys;
    QTest::newRow("the mouse's back and forward buttons") << HistoryBy::MouseButtons;
}

void TestViewKeys::backAndForwardWithinTheViewsHistory()
{
    QFETCH(HistoryBy, by);
    BrowserView *view = newView()->browser();
    const auto go = [&](int direction) {
        if (by == HistoryBy::Keys) {
            press(view, direction < 0 ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        } else {
            QTest::mouseClick(surfaceOf(view), direction < 0 ? Qt::BackButton : Qt::ForwardButton,
                              {}, QPoint(50, 50));
        }
    };
    m_view->showCataloguePage(MenuItem::BangZhu);
    QVERIFY(test::waitForLoad(view));
    const QUrl choice = view->url();
    const QList<test::LoggedRequest> chosen = loggedRequests(m_fixture.service, "helps.asp");
    QCOMPARE(chosen.size(), 1);
    // The user follows a link of the page's (the browser would skip, going back, a page that
    // went on by itself).
    QVERIFY(runScript(view, QStringLiteral("var a = document.createElement('a'); a.href = "
                                           "'compat/words.htm'; a.style = 'position:fixed;"
                                           "left:0;top:0;width:100%;height:100%'; "
                                           "document.body.appendChild(a); 1"))
                .isValid());
    const QUrl linked(address(QStringLiteral("compat/words.htm")));
    for (int attempt = 0; attempt < 10 && view->url() != linked; ++attempt) {
        QTest::mouseClick(surfaceOf(view), Qt::LeftButton, {}, QPoint(60, 60));
        (void)QTest::qWaitFor([&] { return view->url() == linked; }, 1000);
    }
    QCOMPARE(view->url(), linked);
    QVERIFY(test::pageHtmlSoon(view, QStringLiteral("PrintedPageText")));

    go(-1);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), choice, 10000);
    QVERIFY(test::pageHtmlSoon(view, QStringLiteral("欢迎，")));
    go(1);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), linked, 10000);
    QVERIFY(test::pageHtmlSoon(view, QStringLiteral("PrintedPageText")));
    // The page went back as it was: no request of a menu choice with a stamp of its own.
    for (const test::LoggedRequest &request : loggedRequests(m_fixture.service, "helps.asp"))
        QCOMPARE(request.query, chosen.first().query);
    // A menu choice still opens its page afresh.
    m_view->showCataloguePage(MenuItem::BangZhu);
    QVERIFY(test::waitForLoad(view));
    QCOMPARE(view->url().path(), QStringLiteral("/helps.asp"));
    QVERIFY(!view->history()->canGoForward());
}

void TestViewKeys::backspaceDoesNotGoBack()
{
    BrowserView *view = newView()->browser();
    m_view->navigate(address(QStringLiteral("compat/words.htm")));
    QVERIFY(test::waitForLoad(view));
    QVERIFY(view->history()->canGoBack());
    QSignalSpy started(view, &QWebEngineView::loadStarted);
    press(view, Qt::Key_Backspace);
    // Going back starts within a turn or two (the Alt+Left rows above).
    QTest::qWait(1500);
    QCOMPARE(started.size(), 0);
    QCOMPARE(view->url(), QUrl(address(QStringLiteral("compat/words.htm"))));
}

void TestViewKeys::backNeverLandsOnThePreconnectPage()
{
    // The view made while the user typed at the sign-in window: the preconnect page stood in
    // it before the start page.
    m_view = new WebForm(m_fixture.context, m_fixture.engine, m_fixture.engine.profile().profile());
    m_area->addSubWindow(m_view);
    m_view->show();
    m_view->preconnect(m_fixture.service.baseUrl());
    QTRY_VERIFY_WITH_TIMEOUT(content()->url().fragment() == QLatin1String("preconnect") &&
                                 !content()->page()->isLoading(),
                             10000);
    m_view->showStartPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->documentBound(), 15000);
    BrowserView *view = content();
    QCOMPARE(view->url().path(), QStringLiteral("/zaobao.asp"));
    QVERIFY(view->history()->canGoBack());
    QSignalSpy started(view, &QWebEngineView::loadStarted);
    press(view, Qt::Key_Left, Qt::AltModifier);
    // Going back starts within a turn or two (the Alt+Left rows above).
    QTest::qWait(1500);
    QCOMPARE(started.size(), 0);
    QCOMPARE(view->url().path(), QStringLiteral("/zaobao.asp"));
}

void TestViewKeys::newsStripTakesNoneOfTheKeys()
{
    loadFrame();
    BrowserView *strip = m_form->newsStrip();
    QVERIFY(test::pageHtmlSoon(strip, QStringLiteral("</")));
    // A strip with a page before its page.
    strip->navigate(address(QStringLiteral("compat/words.htm")));
    QVERIFY(test::waitForLoad(strip));
    QVERIFY(strip->history()->canGoBack());
    const QUrl shown = strip->url();
    int printAsked = 0;
    m_view->printer()->setDialog([&](QWidget *, QPrinter &) {
        ++printAsked;
        return false;
    });
    QSignalSpy started(strip, &QWebEngineView::loadStarted);

    press(strip, Qt::Key_F, Qt::ControlModifier);
    press(strip, Qt::Key_P, Qt::ControlModifier);
    press(strip, Qt::Key_Equal, Qt::ControlModifier);
    wheel(strip, 120, Qt::ControlModifier);
    press(strip, Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(surfaceOf(strip), Qt::BackButton, {}, QPoint(20, 10));
    // The browser's own zoom and history would act within a turn or two.
    QTest::qWait(1500);
    QVERIFY(!m_view->findBar()->isVisible());
    QCOMPARE(printAsked, 0);
    QCOMPARE(strip->zoomFactor(), 1.0);
    QCOMPARE(content()->zoomFactor(), 1.0);
    QCOMPARE(started.size(), 0);
    QCOMPARE(strip->url(), shown);
    // It keeps its own context menu.
    QVERIFY(contextMenuOpensOn(strip));
}

void TestViewKeys::newsStripGetsTheLayerToo()
{
    loadFrame();
    BrowserView *strip = m_form->newsStrip();
    const qsizetype boxes = m_boxes.shown().size();
    strip->navigate(address(QStringLiteral("compat/probe.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(
        strip->title(),
        QStringLiteral("attachEvent=function ActiveXObject=made selectNodes=function "
                       "currentStyle=object navigate=function frames=object "
                       "clipboardData=object selection=object setCapture=function "
                       "showModalDialog=function AddFavorite=called"),
        10000);
    QCOMPARE(m_boxes.shown().size(), boxes + 1);
    QCOMPARE(m_boxes.shown().last().text, Texts::MsgNoFavorites);
}

int main(int argc, char **argv)
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestViewKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewkeys.moc"
