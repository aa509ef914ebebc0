// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The service's pages written for the old embedded browser, in the real content view: the demo
// service's pages under compat/ say in their titles whether their idiom worked.
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "browser/compat/ModalPageDialog.h"
#include "browser/compat/PageCompat.h"
#include "BrowserEnvironment.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"
#include "WebTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QRegularExpression>
#include <QtTest>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace kelvo;

namespace {

QWidget *surfaceOf(BrowserView *view)
{
    return view->focusProxy() ? view->focusProxy() : view;
}

// Two clicks in quick succession, which the browser counts as a double-click: QTest keeps its
// own clicks apart, and the browser takes no double-click event of Qt's. The time stays QTest's,
// which only goes forward, as the browser wants it.
void doubleClick(QWidget *surface, QPoint at)
{
    const QPointF global = surface->mapToGlobal(QPointF(at));
    for (int click = 0; click < 2; ++click) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        press.setTimestamp(QTest::lastMouseTimestamp += 20);
        QApplication::sendEvent(surface, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        release.setTimestamp(QTest::lastMouseTimestamp += 20);
        QApplication::sendEvent(surface, &release);
    }
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
}

// The same service at another origin: its host by name rather than by address.
QString otherOrigin(const QString &root)
{
    QUrl url(root);
    url.setHost(QStringLiteral("localhost"));
    return url.toString();
}

// The token of the layer installed on page, as its script carries it.
QString layerToken(QWebEnginePage *page)
{
    const QList<QWebEngineScript> scripts =
        page->scripts().find(QStringLiteral("kelvo-page-compat"));
    if (scripts.size() != 1)
        return QString();
    static const QRegularExpression token(QStringLiteral("\"token\":\"([0-9a-f]+)\""));
    return token.match(scripts.first().sourceCode()).captured(1);
}

const QString ServiceProbe =
    QStringLiteral("attachEvent=function ActiveXObject=made selectNodes=function "
                   "currentStyle=object navigate=function frames=object clipboardData=object "
                   "selection=object setCapture=function showModalDialog=function "
                   "AddFavorite=called");
// Chromium 102 as it is.
const QString ChromiumProbe =
    QStringLiteral("attachEvent=undefined ActiveXObject=ReferenceError selectNodes=undefined "
                   "currentStyle=undefined navigate=undefined frames=undefined "
                   "clipboardData=undefined selection=undefined setCapture=undefined "
                   "showModalDialog=undefined AddFavorite=TypeError");

} // namespace

class TestPageCompat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pagesWork_data();
    void pagesWork();
    void anotherOriginGetsChromiumsOwn();
    void handlersRunOnTheUsersClick();
    void usersSelectionIsRead();
    void captureKeepsTheMouseOutsideTheElement();
    void clipboardIsWrittenOnTheUsersClick();
    void clipboardIsNotWrittenWithoutAClick();
    void clipboardIsReadOnlyWhenTheUserAllows_data();
    void clipboardIsReadOnlyWhenTheUserAllows();
    void favoritesGetOneNoteAPage();
    void modalDialogShowsThePageWithItsArguments();
    void modalDialogOpensOnlyFromAClickForTheService_data();
    void modalDialogOpensOnlyFromAClickForTheService();
    void layerAnswersOnlyTheServicesOrigin_data();
    void layerAnswersOnlyTheServicesOrigin();

private:
    BrowserView *browser() const { return m_view->browser(); }
    QString address(const QString &path) const { return m_fixture.service.baseUrl() + path; }
    // Shows path and waits for the title its script ends with.
    bool showPage(const QString &url, const QString &title);
    // Does what the user does until the page's title leaves "ready" (input that comes before
    // the page takes it is lost), and gives the title then.
    QString titleAfter(const std::function<void()> &act);
    // A click into the page's top left, where each page's target is.
    void clickPage(QPoint at = QPoint(40, 40));
    QList<test::MessageBoxCall> boxesOf(test::MessageBoxCall::Kind kind) const;

    test::MainFrameFixture m_fixture;
    test::MessageRecorder m_boxes{m_fixture.context};
    QWidget *m_window = nullptr;
    WebForm *m_view = nullptr;
};

void TestPageCompat::initTestCase()
{
    QVERIFY(m_fixture.start());
    BrowserProfile &profile = m_fixture.engine.profile();
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    auto *area = new QMdiArea(m_window);
    layout->addWidget(area);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_view = new WebForm(m_fixture.context, m_fixture.engine, profile.profile());
    area->addSubWindow(m_view);
    m_view->setGeometry(0, 0, 900, 600);
    m_view->browser()->setGeometry(0, 0, 900, 600);
    m_view->show();
}

void TestPageCompat::cleanupTestCase()
{
    delete m_window; // the views first, then the engine's profile with the fixture
}

void TestPageCompat::init()
{
    m_fixture.context.setServiceRoot(m_fixture.service.baseUrl());
    m_boxes.onQuestion({});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

bool TestPageCompat::showPage(const QString &url, const QString &title)
{
    // The page before has ended, and this one has loaded: the title is its own.
    if (!QTest::qWaitFor([this] { return !browser()->page()->isLoading(); }, 10000))
        return false;
    QSignalSpy loaded(browser(), &QWebEngineView::loadFinished);
    m_view->navigate(url);
    if (!QTest::qWaitFor([&] { return !loaded.isEmpty() && browser()->title() == title; }, 10000)) {
        qWarning().noquote() << url << "says" << browser()->title();
        return false;
    }
    return true;
}

QString TestPageCompat::titleAfter(const std::function<void()> &act)
{
    const QString ready = QStringLiteral("ready");
    for (int attempt = 0; attempt < 10 && browser()->title() == ready; ++attempt) {
        browser()->setFocus();
        act();
        (void)QTest::qWaitFor([&] { return browser()->title() != ready; }, 1000);
    }
    return browser()->title();
}

void TestPageCompat::clickPage(QPoint at)
{
    QTest::mouseClick(surfaceOf(browser()), Qt::LeftButton, {}, at);
}

QList<test::MessageBoxCall> TestPageCompat::boxesOf(test::MessageBoxCall::Kind kind) const
{
    QList<test::MessageBoxCall> found;
    for (const test::MessageBoxCall &call : m_boxes.shown()) {
        if (call.kind == kind)
            found << call;
    }
    return found;
}

void TestPageCompat::pagesWork_data()
{
    // The pages that need nothing of the user: what each says once its idiom has worked.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("attachEvent, detachEvent, fireEvent") << "compat/events.htm"
                                                         << "ready";
    QTest::newRow("ActiveXObject XMLHTTP") << "compat/xmlhttp.htm"
                                           << "ok";
    QTest::newRow("ActiveXObject XMLDOM") << "compat/xmldom.htm"
                                          << "ok";
    QTest::newRow("ActiveXObject of another name")
        << "compat/activex.htm"
        << "ok Automation 服务器不能创建对象：ShockwaveFlash.ShockwaveFlash";
    QTest::newRow("currentStyle") << "compat/currentstyle.htm"
                                  << "ok";
    QTest::newRow("window.navigate") << "compat/navigate.htm"
                                     << "navigated ?by=navigate";
    QTest::newRow("document.frames") << "compat/frames.htm"
                                     << "ok";
    QTest::newRow("document.selection") << "compat/selection.htm"
                                        << "ready";
    QTest::newRow("every idiom there") << "compat/probe.htm" << ServiceProbe;
}

void TestPageCompat::pagesWork()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QVERIFY(showPage(address(path), title));
}

void TestPageCompat::anotherOriginGetsChromiumsOwn()
{
    // The same page from the same service, at an origin that is not the service root's.
    const qsizetype boxes = m_boxes.shown().size();
    QVERIFY(showPage(otherOrigin(m_fixture.service.baseUrl()) + QStringLiteral("compat/probe.htm"),
                     ChromiumProbe));
    QCOMPARE(m_boxes.shown().size(), boxes);
    // And the layer is still there for the service's own.
    QVERIFY(showPage(address(QStringLiteral("compat/probe.htm")), ServiceProbe));
}

void TestPageCompat::handlersRunOnTheUsersClick()
{
    QVERIFY(showPage(address(QStringLiteral("compat/events.htm")), QStringLiteral("ready")));
    QCOMPARE(titleAfter([this] { clickPage(); }), QStringLiteral("clicked"));
}

void TestPageCompat::usersSelectionIsRead()
{
    QVERIFY(showPage(address(QStringLiteral("compat/selection.htm")), QStringLiteral("ready")));
    // A double-click on the first word selects it.
    QCOMPARE(titleAfter([this] { doubleClick(surfaceOf(browser()), QPoint(30, 25)); }),
             QStringLiteral("selected Kelvo"));
}

void TestPageCompat::captureKeepsTheMouseOutsideTheElement()
{
    QVERIFY(showPage(address(QStringLiteral("compat/capture.htm")), QStringLiteral("ready")));
    QWidget *surface = surfaceOf(browser());
    // Down on the box, out over the other element, up there: the box keeps the mouse.
    QCOMPARE(titleAfter([surface] {
                 QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(100, 100));
                 QTest::mouseMove(surface, QPoint(250, 120));
                 QTest::mouseMove(surface, QPoint(450, 150));
                 QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(450, 150));
             }),
             QStringLiteral("down, moved outside, up at the box"));
    // Released: the next button up over the other element is its own.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(450, 150));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(450, 150));
    QTRY_VERIFY_WITH_TIMEOUT(browser()->title().endsWith(QStringLiteral("up at the other")), 5000);
}

void TestPageCompat::clipboardIsWrittenOnTheUsersClick()
{
    QVERIFY(showPage(address(QStringLiteral("compat/copy.htm")), QStringLiteral("ready")));
    clickPage();

    QTRY_COMPARE_WITH_TIMEOUT(browser()->title(), QStringLiteral("copied"), 5000);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("复制的文字 copied"));
}

void TestPageCompat::clipboardIsNotWrittenWithoutAClick()
{
    // At its load and a moment later, with nobody clicking.
    QVERIFY(
        showPage(address(QStringLiteral("compat/copy-unasked.htm")), QStringLiteral("refused")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestPageCompat::clipboardIsReadOnlyWhenTheUserAllows_data()
{
    QTest::addColumn<QString>("button"); // what the user presses
    QTest::addColumn<QString>("title");
    QTest::newRow("allowed") << Texts::AllowButton << "read [\"剪贴板里的字\",\"剪贴板里的字\"]";
    QTest::newRow("refused") << Texts::DenyButton << "read [\"\",\"\"]";
}

void TestPageCompat::clipboardIsReadOnlyWhenTheUserAllows()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QGuiApplication::clipboard()->setText(QStringLiteral("剪贴板里的字"));
    m_boxes.onQuestion([&](const test::MessageBoxCall &) { return button; });
    const qsizetype before = boxesOf(test::MessageBoxCall::Question).size();
    // The page reads twice; the user is asked once.
    QVERIFY(showPage(address(QStringLiteral("compat/paste.htm")), title));
    const QList<test::MessageBoxCall> asked = boxesOf(test::MessageBoxCall::Question);
    QCOMPARE(asked.size(), before + 1);
    QCOMPARE(asked.last().text, Texts::MsgClipboardRead);
    QCOMPARE(asked.last().buttons, (QStringList{Texts::AllowButton, Texts::DenyButton}));
    // The next page asks again.
    QVERIFY(showPage(address(QStringLiteral("compat/paste.htm?again")), title));
    QCOMPARE(boxesOf(test::MessageBoxCall::Question).size(), before + 2);
}

void TestPageCompat::favoritesGetOneNoteAPage()
{
    const qsizetype before = boxesOf(test::MessageBoxCall::Message).size();
    // Two calls, no script error, one note.
    QVERIFY(showPage(address(QStringLiteral("compat/favorite.htm")), QStringLiteral("added")));
    const QList<test::MessageBoxCall> notes = boxesOf(test::MessageBoxCall::Message);
    QCOMPARE(notes.size(), before + 1);
    QCOMPARE(notes.last().text, Texts::MsgNoFavorites);
}

void TestPageCompat::modalDialogShowsThePageWithItsArguments()
{
    QVERIFY(showPage(address(QStringLiteral("compat/modal.htm")), QStringLiteral("ready")));
    PageCompat *compat = browser()->browserPage()->compat();
    QVERIFY(compat);
    // The call returns at once, before the dialog's page is there.
    QCOMPARE(titleAfter([this] { clickPage(); }), QStringLiteral("returned undefined"));
    QTRY_VERIFY_WITH_TIMEOUT(compat->dialog() && compat->dialog()->isVisible(), 5000);
    QPointer<ModalPageDialog> dialog = compat->dialog();
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->view()->size(), QSize(420, 260));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->view()->title(),
                              QStringLiteral("dialog {\"name\":\"参数\",\"count\":3}"), 10000);
    QCOMPARE(dialog->windowTitle(), dialog->view()->title());
    QCOMPARE(dialog->view()->url(), QUrl(address(QStringLiteral("compat/dialog.htm"))));
    // The dialog's page closes it.
    dialog->view()->page()->runJavaScript(QStringLiteral("window.close()"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    QVERIFY(!compat->dialog());
}

void TestPageCompat::modalDialogOpensOnlyFromAClickForTheService_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("click");
    QTest::newRow("at the page's load") << "?at=load" << false;
    QTest::newRow("at the page's load, claiming a click") << "?at=load&claim=click" << false;
    QTest::newRow("another site's page") << "?to=other" << true;
}

void TestPageCompat::modalDialogOpensOnlyFromAClickForTheService()
{
    QFETCH(QString, query);
    QFETCH(bool, click);
    const QString other = QString::fromLatin1(QUrl::toPercentEncoding(
        otherOrigin(m_fixture.service.baseUrl()) + QStringLiteral("compat/dialog.htm")));
    QString url = address(QStringLiteral("compat/modal.htm") + query);
    url.replace(QStringLiteral("to=other"), QStringLiteral("to=") + other);
    QVERIFY(showPage(url, click ? QStringLiteral("ready") : QStringLiteral("returned undefined")));
    if (click)
        QCOMPARE(titleAfter([this] { clickPage(); }), QStringLiteral("returned undefined"));
    // A dialog comes in the next turns when it comes at all.
    QTest::qWait(1000);
    QVERIFY(!browser()->browserPage()->compat()->dialog());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ModalPageDialog *>(window) || !window->isVisible());
}

void TestPageCompat::layerAnswersOnlyTheServicesOrigin_data()
{
    QTest::addColumn<QString>("origin"); // "service" for its own; %1 its port, %2 another
    QTest::addColumn<bool>("asked");
    QTest::newRow("the service") << "service" << true;
    QTest::newRow("another host") << "http://localhost:%1/" << false;
    QTest::newRow("another port") << "http://127.0.0.1:%2/" << false;
    QTest::newRow("another scheme") << "https://127.0.0.1:%1/" << false;
}

void TestPageCompat::layerAnswersOnlyTheServicesOrigin()
{
    // A call with the layer's own token, as from a document of that origin.
    QFETCH(QString, origin);
    QFETCH(bool, asked);
    const quint16 port = m_fixture.service.port();
    const QUrl from(origin == QLatin1String("service")
                        ? m_fixture.service.baseUrl()
                        : QString(origin)
                              .replace(QStringLiteral("%1"), QString::number(port))
                              .replace(QStringLiteral("%2"),
                                       QString::number(port == 65535 ? port - 1 : port + 1)));
    PageCompat *compat = browser()->browserPage()->compat();
    const QString token = layerToken(browser()->page());
    QVERIFY(!token.isEmpty());
    m_view->navigate(address(QStringLiteral("compat/navigated.htm?fresh")));
    QVERIFY(test::waitForLoad(browser()));
    QGuiApplication::clipboard()->setText(QStringLiteral("secret"));
    m_boxes.onQuestion([](const test::MessageBoxCall &) { return Texts::AllowButton; });
    const qsizetype before = boxesOf(test::MessageBoxCall::Question).size();
    const std::optional<QString> answer =
        compat->answer(from, token + QStringLiteral(":clipboard-read"), QString());
    QVERIFY(answer.has_value()); // never the page's own prompt box
    QCOMPARE(*answer, asked ? QStringLiteral("secret") : QString());
    QCOMPARE(boxesOf(test::MessageBoxCall::Question).size(), before + (asked ? 1 : 0));
    // A prompt without the token is the page's own.
    QVERIFY(!compat->answer(from, QStringLiteral("clipboard-read"), QString()));
}

int main(int argc, char **argv)
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestPageCompat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagecompat.moc"
