// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CloseBoxChild.h"
#include "DemoService.h"
#include "FormsFixture.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "signin/RegUser.h"
#include "store/RememberedSignIn.h"
#include "widgets/ClickArea.h"
#include "widgets/ToggleLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Drives the login window through its controls and checks what it shows, stores and sends. Before
// each test, init() clears the windows, renews the program folder and points the context at the
// demo service. Tests that need a fixed, slow or missing reply point the context at a
// ScriptedHttpServer before they click. A MessageRecorder collects the message boxes, so it has to
// exist before the action that may show one. Accepted sign-ins delete the window, which is why
// those tests hold it in a QPointer.
const QString DemoUser = QStringLiteral("demouser");
const QString DemoPassword = QStringLiteral("demopass");

// How a request's wait ends.
enum class Ending
{
    SlowReply,
    ConnectionDropped,
    SecondClick,
};

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowSettings();
    void accessibleControls_data();
    void accessibleControls();
    void loadFillsFromRememberedValues_data();
    void loadFillsFromRememberedValues();
    void fieldChecks_data();
    void fieldChecks();
    void toggleAlternates_data();
    void toggleAlternates();
    void doubleClickTogglesOnce_data();
    void doubleClickTogglesOnce();
    void rememberedValuesAtSignIn_data();
    void rememberedValuesAtSignIn();
    void signInOkOpensMainFrame();
    void replyMessages_data();
    void replyMessages();
    void failedTransferShowsUnreachable();
    void typingWhileWaitingDoesNotChangeWhoSignsIn();
    void pointerShowsTheWaitForTheReply_data();
    void pointerShowsTheWaitForTheReply();
    void enterDoesNotSignIn();
    void secondClickEndsFirstSilently();
    void doubleClickSignsInOnce();
    void closingWhileWaitingEndsSilently_data();
    void closingWhileWaitingEndsSilently();
    void clickReturnsAtOnceAndTheReplyFollows();
    void keyPendingAtTheClickIsCheckedAndSent_data();
    void keyPendingAtTheClickIsCheckedAndSent();
    void signUpAreaOpensRegUser();
    void closeBoxEndsProgram();

private:
    // The reference is good only until the window is closed and deleted. Tests that expect that to
    // happen store its address in a QPointer.
    Login &openLogin();
    // Reads the stored values again on each call, so a test sees what the window has written by
    // then.
    RememberedSignIn remembered() { return ReadRememberedSignIn(m_fixture.context); }

    // Declared before the fixture, so it is destroyed after it and the service outlives the flow
    // that talks to it.
    DemoService m_service;
    SignInFixture m_fixture;
};

Login &TestLogin::openLogin()
{
    Login &login = m_fixture.flow.login();
    login.show();
    return login;
}

void TestLogin::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions. The same two constants are typed
    // into the window later, which is what makes the demo service accept a sign-in.
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
}

void TestLogin::cleanupTestCase()
{
    // Between tests the main frame is only hidden. This is the one place where it is really
    // closed, and that can take as long as its quit notice does.
    closeMainFrame();
}

void TestLogin::init()
{
    m_fixture.beginTest(m_service.baseUrl());
    // Cleared after the old windows have gone, so the counts in a test start from an empty log.
    m_service.clearLog();
    // The context lives through all tests, so a name left by an accepted sign-in would otherwise
    // show up in a later test that expects none.
    m_fixture.context.setSignedInUser(QString());
}

void TestLogin::cleanup()
{
    // Runs after a failed check too, so a window left open by an early return does not outlive its
    // test.
    closeAllWindows();
}

void TestLogin::windowSettings()
{
    Login &login = openLogin();
    QCOMPARE(login.windowTitle(), QStringLiteral("岚拓Kelvo锐析系统"));
    // At 15 twips to the pixel, 8610 / 15 = 574 and 5415 / 15 = 361.
    QCOMPARE(login.size(), QSize(574, 361)); // 8610 x 5415 twips
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(login.minimumSize(), login.maximumSize());
    const Qt::WindowFlags flags = login.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!login.windowIcon().isNull());

    for (QLineEdit *box : {login.userNameBox(), login.passwordBox()}) { // 12 characters at most
        // Fourteen letters go in and the last two, m and n, are cut off.
        box->setText(QStringLiteral("abcdefghijklmn"));
        QCOMPARE(box->text(), QStringLiteral("abcdefghijkl"));
        box->clear();
    }
    QCOMPARE(login.userNameBox()->echoMode(), QLineEdit::Normal);
    QCOMPARE(login.passwordBox()->echoMode(), QLineEdit::Password);
    // The box itself is passed along, because a style may answer differently for each widget.
    QCOMPARE(login.passwordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                     login.passwordBox()),
             int('*'));
    QCOMPARE(login.userNameBox()->palette().color(QPalette::Base), QColor(224, 224, 224));
    QVERIFY(login.passwordBox()->font().bold());
    QCOMPARE(login.rememberToggle()->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Clicking one of these three leaves the keyboard focus in the field where it was, and Tab
    // goes from the name straight to the password.
    QCOMPARE(login.rememberToggle()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(login.signInArea()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(login.signUpArea()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(login.userNameBox()->nextInFocusChain(), login.passwordBox());
    QCOMPARE(login.focusWidget(), login.userNameBox());

    // Centred on the screen.
    const QRect screen = login.screen()->geometry();
    // geometry() leaves out the window frame, so the centre may be off by part of a title bar; 40
    // pixels allow for that.
    QVERIFY(qAbs(login.geometry().center().x() - screen.center().x()) <= 40);
    QVERIFY(qAbs(login.geometry().center().y() - screen.center().y()) <= 40);
}

void TestLogin::accessibleControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::newRow("Uname") << "Uname"
                           << "用户名" << int(QAccessible::EditableText);
    QTest::newRow("Upass") << "Upass"
                           << "密码" << int(QAccessible::EditableText);
    QTest::newRow("RemUser") << "RemUser"
                             << "记住密码" << int(QAccessible::CheckBox);
    QTest::newRow("LoginBtn") << "LoginBtn"
                              << "登录" << int(QAccessible::Button);
    QTest::newRow("RegBtn") << "RegBtn"
                            << "注册" << int(QAccessible::Button);
}

void TestLogin::accessibleControls()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    Login &login = openLogin();
    // A row name that is not in this table gives a null widget, and the check of the interface
    // below then fails.
    const QHash<QString, QWidget *> controls{{"Uname", login.userNameBox()},
                                             {"Upass", login.passwordBox()},
                                             {"RemUser", login.rememberToggle()},
                                             {"LoginBtn", login.signInArea()},
                                             {"RegBtn", login.signUpArea()}};
    QWidget *widget = controls.value(control);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);
    if (control == "RemUser") {
        // The renewed folder holds no remembered values, so the toggle starts unchecked. The same
        // interface is asked again after the toggle, which shows that it reports the live state.
        QVERIFY(!iface->state().checked);
        login.toggleRemember();
        QVERIFY(iface->state().checked);
    }
}

void TestLogin::loadFillsFromRememberedValues_data()
{
    // There is no column for the shown password, because it is expected to appear exactly as
    // stored. The name and the mark have their own columns, since the name can be cut on display.
    QTest::addColumn<bool>("haveFile");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPass");
    QTest::addColumn<QString>("storedMark");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownMark");
    QTest::newRow("no file") << false << ""
                             << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("remembered") << true << "alice"
                                << "p@ss w0rd"
                                << "√"
                                << "alice"
                                << "√";
    QTest::newRow("remembering off") << true << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "";
    // A mark other than the usual one is shown as it stands, not replaced or dropped.
    QTest::newRow("other mark text") << true << "bob"
                                     << "x"
                                     << "yes"
                                     << "bob"
                                     << "yes";
    // The stored name has 16 letters and the field takes 12, so "mnop" is missing on display.
    QTest::newRow("name over 12") << true << "abcdefghijklmnop"
                                  << "pw"
                                  << "√"
                                  << "abcdefghijkl"
                                  << "√";
}

void TestLogin::loadFillsFromRememberedValues()
{
    QFETCH(bool, haveFile);
    QFETCH(QString, storedName);
    QFETCH(QString, storedPass);
    QFETCH(QString, storedMark);
    QFETCH(QString, shownName);
    QFETCH(QString, shownMark);
    // The values are written before the window opens, since that is when it reads them. Skipping
    // the call is what makes the "no file" row.
    if (haveFile)
        WriteRememberedSignIn(m_fixture.context, storedName, storedPass, storedMark);
    Login &login = openLogin();
    QCOMPARE(login.userNameBox()->text(), shownName);
    QCOMPARE(login.passwordBox()->text(), storedPass);
    QCOMPARE(login.rememberToggle()->text(), shownMark);
    QCOMPARE(login.focusWidget(), login.userNameBox());
}

void TestLogin::fieldChecks_data()
{
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusInUpass");
    // The rows fix the order of the checks: with both fields empty only the name is asked for, so
    // the name is checked first. Blanks alone count as empty in either field.
    const QString name = Texts::MsgEnterUserName;
    const QString pass = Texts::MsgEnterPassword;
    QTest::newRow("both empty") << ""
                                << "" << name << false;
    QTest::newRow("name blanks, pass empty") << "   "
                                             << "" << name << false;
    QTest::newRow("name blanks") << "   "
                                 << "secret" << name << false;
    QTest::newRow("pass empty") << "alice"
                                << "" << pass << true;
    QTest::newRow("pass blanks") << "alice"
                                 << "    " << pass << true;
}

void TestLogin::fieldChecks()
{
    QFETCH(QString, uname);
    QFETCH(QString, upass);
    QFETCH(QString, message);
    QFETCH(bool, focusInUpass);
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.toggleRemember(); // remembering on: a failed check still writes nothing
    login.userNameBox()->setText(uname);
    login.passwordBox()->setText(upass);
    QWidget *focusDuringBox = nullptr;
    boxes.onBox([&](const MessageBoxCall &) { focusDuringBox = login.focusWidget(); });

    QTest::mouseClick(login.signInArea(), Qt::LeftButton);

    QTRY_COMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.shown().first().caption, Texts::AppTitle);
    QCOMPARE(boxes.shown().first().kind, MessageBoxCall::Message);
    QCOMPARE(focusDuringBox, login.userNameBox()); // moved only after the box
    QCOMPARE(login.focusWidget(), focusInUpass ? login.passwordBox() : login.userNameBox());
    QVERIFY(!m_fixture.context.iniExists());
    QVERIFY(accountRequests(m_service.log()).isEmpty());
    QCOMPARE(login.userNameBox()->text(), uname);
    QCOMPARE(login.passwordBox()->text(), upass);
}

void TestLogin::toggleAlternates_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("captions");
    // Each list holds the caption after the first, second and third click. From "" the clicks give
    // the mark, nothing, and the mark again.
    QTest::newRow("off") << "" << QStringList{"√", "", "√"};
    QTest::newRow("on") << "√" << QStringList{"", "√", ""};
    // Text that is not empty counts as on, so the first click clears "yes". The second click
    // brings the usual mark, not "yes" again.
    QTest::newRow("other text") << "yes" << QStringList{"", "√", ""};
}

void TestLogin::toggleAlternates()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, captions);
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("carol"), QStringLiteral("pw"), stored);
    // The raw bytes are taken before the window opens, so a rewrite during loading would be
    // noticed as well as one by the toggle.
    const QByteArray before = [&] {
        QFile f(m_fixture.context.iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Login &login = openLogin();
    QCOMPARE(login.rememberToggle()->text(), stored);
    for (const QString &caption : captions) {
        QTest::mouseClick(login.rememberToggle(), Qt::LeftButton);
        QCOMPARE(login.rememberToggle()->text(), caption);
    }
    QFile after(m_fixture.context.iniPath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before); // the toggle writes nothing
}

void TestLogin::doubleClickTogglesOnce_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("after");
    QTest::newRow("off") << ""
                         << "√";
    QTest::newRow("on") << "√"
                        << "";
}

// A double-click on the toggle is one click, as on any click area of the window.
void TestLogin::doubleClickTogglesOnce()
{
    QFETCH(QString, stored);
    QFETCH(QString, after);
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("carol"), QStringLiteral("pw"), stored);
    Login &login = openLogin();
    // doubleClick() needs the native window handle and its position on the screen, so the window
    // has to be up first.
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.rememberToggle()->text(), stored);
    // If both presses counted, the caption would be back at its stored value: "" to the mark and
    // back to "".
    doubleClick(login.rememberToggle(), [] {});
    QCOMPARE(login.rememberToggle()->text(), after);
}

void TestLogin::rememberedValuesAtSignIn_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("expectedMessage");
    QTest::newRow("on, accepted") << true << DemoPassword << "";
    // The trailing blank is there on purpose: it has to be found again in the stored password,
    // which shows that the value is kept untrimmed. The row also shows that values are stored when
    // the service rejects them.
    QTest::newRow("on, wrong password") << true << "wrongpass " << Texts::MsgSignInRejected;
    QTest::newRow("off, accepted") << false << DemoPassword << "";
    QTest::newRow("off, rejected") << false << "wrongpass" << Texts::MsgSignInRejected;
}

void TestLogin::rememberedValuesAtSignIn()
{
    QFETCH(bool, remember);
    QFETCH(QString, upass);
    QFETCH(QString, expectedMessage);
    // These values differ from those typed below, so it shows whether the sign-in replaced them,
    // cleared them or left them alone. The mark makes the window open with remembering on.
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("olduser"), QStringLiteral("oldpass"),
                          RememberMark);
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    // One toggle is enough to turn it off, since the stored mark has turned it on.
    if (!remember)
        login.toggleRemember();
    login.userNameBox()->setText(DemoUser);
    login.passwordBox()->setText(upass);
    QVERIFY(clickAndWaitForReply(login, [&] { login.signInClicked(); }));

    // An empty message stands for no box at all, not for a box with empty text.
    QCOMPARE(boxes.texts(),
             expectedMessage.isEmpty() ? QStringList() : QStringList{expectedMessage});
    const RememberedSignIn stored = remembered();
    // With remembering off the old values must be gone, not kept: "olduser" has to become an empty
    // name.
    QCOMPARE(stored.userName, remember ? DemoUser : QString());
    QCOMPARE(stored.password, remember ? upass : QString()); // untrimmed, blank included
    QCOMPARE(stored.rememberText, remember ? RememberMark : QString());
}

void TestLogin::signInOkOpensMainFrame()
{
    WriteRememberedSignIn(m_fixture.context, QString(), QString(), RememberMark);
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &openLogin();
    login->userNameBox()->setText(QStringLiteral(" ") + DemoUser);
    login->passwordBox()->setText(DemoPassword);
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));

    QVERIFY(boxes.texts().isEmpty());
    QCOMPARE(m_fixture.context.signedInUser(), QStringLiteral(" ") + DemoUser); // untrimmed
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    deleteClosedWindows();
    QVERIFY(login.isNull());
    const QStringList sent = accountRequests(m_service.log());
    QCOMPARE(sent.size(), 1);
    LoggedRequest request;
    QVERIFY(parseLogLine(sent.first(), &request));
    QVERIFY2(request.query.startsWith("do=login&uname=" + DemoUser + "&upass="),
             qPrintable(request.query));
    QCOMPARE(remembered().userName, DemoUser); // the reader drops the leading blank
    QCOMPARE(remembered().password, DemoPassword);
}

void TestLogin::replyMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("ok") << QByteArray("ok") << "";
    // Spaces around the word are dropped, but a line break is not: "  ok " signs in while "ok\n"
    // gives the server error. Case matters too, so "OK" is a rejection.
    QTest::newRow("ok with blanks") << QByteArray("  ok ") << "";
    QTest::newRow("OK") << QByteArray("OK") << Texts::MsgSignInRejected;
    QTest::newRow("empty") << QByteArray() << Texts::MsgSignInRejected;
    QTest::newRow("pp") << QByteArray("pp") << Texts::MsgSignInRejected;
    QTest::newRow("no") << QByteArray("no") << Texts::MsgSignInRejected;
    QTest::newRow("ok and line break") << QByteArray("ok\n") << Texts::MsgServerError;
    QTest::newRow("error page") << QByteArray("<html>Internal error</html>")
                                << Texts::MsgServerError;
}

void TestLogin::replyMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setBody(body);
    m_fixture.context.setServiceRoot(server.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &openLogin();
    login->userNameBox()->setText(QStringLiteral("alice"));
    login->passwordBox()->setText(QStringLiteral("secret"));
    login->toggleRemember();
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));

    QCOMPARE(server.requestCount(), 1);
    if (message.isEmpty()) {
        QVERIFY(boxes.texts().isEmpty());
        // It shows once its pages' requests have gone, a few turns after the sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
        deleteClosedWindows();
        QVERIFY(login.isNull());
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(login);
    QVERIFY(login->isVisible());
    QVERIFY(!mainFrameShown());
    QCOMPARE(login->userNameBox()->text(), QStringLiteral("alice"));
    QCOMPARE(login->passwordBox()->text(), QStringLiteral("secret"));
    QCOMPARE(login->rememberToggle()->text(), RememberMark);
    QCOMPARE(m_fixture.context.signedInUser(), QString());
}

void TestLogin::failedTransferShowsUnreachable()
{
    m_fixture.context.setServiceRoot(closedLoopbackRoot());
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.userNameBox()->setText(QStringLiteral("alice"));
    login.passwordBox()->setText(QStringLiteral("secret"));
    // The signal also comes when the transfer fails, so waiting for the reply works here as well.
    QVERIFY(clickAndWaitForReply(login, [&] { login.signInClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法连接服务器，请检查网络后重试！")});
    QVERIFY(login.isVisible());
    QCOMPARE(login.userNameBox()->text(), QStringLiteral("alice"));
    // Remembering was off: the values were cleared before the request went out.
    QVERIFY(m_fixture.context.iniExists());
    // The file exists but holds no name, so "alice" was not stored.
    QCOMPARE(remembered().userName, QString());
}

void TestLogin::typingWhileWaitingDoesNotChangeWhoSignsIn()
{
    ScriptedHttpServer slow;
    QVERIFY(slow.listen());
    slow.setMode(ScriptedHttpServer::Mode::Trickle);
    slow.setTrickleIntervalMs(10);
    slow.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    m_fixture.context.setServiceRoot(slow.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &openLogin();
    login->userNameBox()->setText(QStringLiteral(" user1"));
    login->passwordBox()->setText(QStringLiteral("secret"));
    bool typed = false;
    QTimer::singleShot(100, login, [&] {
        QCOMPARE(slow.requestCount(), 1); // the reply is still on its way
        login->userNameBox()->end(false);
        QTest::keyClicks(login->userNameBox(), QStringLiteral("zz"));
        QCOMPARE(login->userNameBox()->text(), QStringLiteral(" user1zz"));
        typed = true;
    });
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));
    QVERIFY(typed);
    QVERIFY(boxes.texts().isEmpty());
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    // The name that went out, untrimmed as it was read, not what the field holds now.
    QCOMPARE(m_fixture.context.signedInUser(), QStringLiteral(" user1"));
    QVERIFY(slow.requestLines().value(0).contains("uname=user1&"));
}

void TestLogin::pointerShowsTheWaitForTheReply_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("message");
    QTest::newRow("a slow reply") << Ending::SlowReply << Texts::MsgSignInRejected;
    QTest::newRow("no reply, the connection dropped")
        << Ending::ConnectionDropped << Texts::MsgUnreachable;
    // The second click's request takes over: the wait goes on, and ends with its reply.
    QTest::newRow("a second click") << Ending::SecondClick << Texts::MsgSignInRejected;
}

// From the click until the reply has come, the busy pointer shows over the window and its click
// areas (the sign-in area's own arrow too), while the boxes keep their I-beam and take what is
// typed, which changes nothing that was sent. The message of the reply shows with the pointer
// back as it was.
void TestLogin::pointerShowsTheWaitForTheReply()
{
    QFETCH(Ending, ending);
    QFETCH(QString, message);
    auto first = std::make_unique<ScriptedHttpServer>();
    QVERIFY(first->listen());
    first->setMode(ending == Ending::SlowReply ? ScriptedHttpServer::Mode::Trickle
                                               : ScriptedHttpServer::Mode::Silent);
    first->setTrickleIntervalMs(50);
    first->setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno");
    ScriptedHttpServer second;
    QVERIFY(second.listen());
    second.setMode(ScriptedHttpServer::Mode::Trickle);
    second.setTrickleIntervalMs(50);
    second.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno");
    m_fixture.context.setServiceRoot(first->baseUrl());
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.userNameBox()->setText(QStringLiteral("alice1"));
    login.passwordBox()->setText(QStringLiteral("secret"));
    const Pointers idle = pointersOf(login);
    QCOMPARE(idle.window, Qt::ArrowCursor);
    QCOMPARE(login.signInArea()->cursor().shape(), Qt::ArrowCursor);
    std::optional<Pointers> atTheMessage;
    boxes.onBox([&](const MessageBoxCall &) { atTheMessage = pointersOf(login); });
    QSignalSpy ended(&login, &AccountWindow::requestEnded);

    QTest::mouseClick(login.signInArea(), Qt::LeftButton);
    QVERIFY2(pointersOf(login) == busyPointers(login), describe(pointersOf(login)));
    QTRY_COMPARE_WITH_TIMEOUT(first->requestCount(), 1, 10000);
    QVERIFY2(pointersOf(login) == busyPointers(login), describe(pointersOf(login)));
    login.userNameBox()->end(false);
    QTest::keyClicks(login.userNameBox(), QStringLiteral("zz"));
    QCOMPARE(login.userNameBox()->text(), QStringLiteral("alice1zz"));
    QList<QByteArray> sent = first->requestLines();
    if (ending == Ending::ConnectionDropped)
        first.reset();
    if (ending == Ending::SecondClick) {
        m_fixture.context.setServiceRoot(second.baseUrl());
        QTest::mouseClick(login.signInArea(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(second.requestCount(), 1, 10000);
        QVERIFY2(pointersOf(login) == busyPointers(login), describe(pointersOf(login)));
        sent << second.requestLines();
    }
    QVERIFY(ended.wait(30000));
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(atTheMessage.has_value());
    QVERIFY2(*atTheMessage == idle, describe(*atTheMessage));
    QVERIFY2(pointersOf(login) == idle, describe(pointersOf(login)));
    QCOMPARE(login.signInArea()->cursor().shape(), Qt::ArrowCursor);
    QList<QByteArray> expected{"GET /soft.asp?do=login&uname=alice1&upass=secret HTTP/1.1"};
    if (ending == Ending::SecondClick) // the second click read the name as it stood then
        expected << "GET /soft.asp?do=login&uname=alice1zz&upass=secret HTTP/1.1";
    QCOMPARE(sent, expected);
}

void TestLogin::enterDoesNotSignIn()
{
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.userNameBox()->setText(DemoUser);
    login.passwordBox()->setText(DemoPassword);
    // Qt tells the main Return key from Enter on the keypad, so both are tried, one in each field.
    QTest::keyClick(login.userNameBox(), Qt::Key_Return);
    QTest::keyClick(login.passwordBox(), Qt::Key_Enter);
    // Leaves time for a sign-in started by mistake to reach the service and its log.
    QTest::qWait(100);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(accountRequests(m_service.log()).isEmpty());
    // A sign-in writes the file even with remembering off, so its absence shows that none was
    // begun.
    QVERIFY(!m_fixture.context.iniExists());
    QVERIFY(login.isVisible());
}

void TestLogin::secondClickEndsFirstSilently()
{
    ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(ScriptedHttpServer::Mode::Silent);
    ScriptedHttpServer replying;
    QVERIFY(replying.listen());
    replying.setBody("no");
    m_fixture.context.setServiceRoot(silent.baseUrl());

    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.userNameBox()->setText(QStringLiteral("alice"));
    login.passwordBox()->setText(QStringLiteral("secret"));
    bool secondDone = false;
    QTimer::singleShot(300, &login, [&] {
        // The first click still waits for the silent peer.
        QCOMPARE(silent.requestCount(), 1);
        m_fixture.context.setServiceRoot(replying.baseUrl());
        QTest::mouseClick(login.signInArea(), Qt::LeftButton);
        secondDone = true;
    });
    QElapsedTimer clock;
    clock.start();
    QSignalSpy ended(&login, &AccountWindow::requestEnded);
    QTest::mouseClick(login.signInArea(), Qt::LeftButton);
    QVERIFY(ended.wait(30000));
    QVERIFY(secondDone);
    QVERIFY(clock.elapsed() < 10000); // ended by the second click, not by a time-out
    // The silent peer could end the first request only at its deadline, a minute on: its
    // connection closed says it went. Had it ended otherwise, it would report at once.
    QTRY_COMPARE(silent.openConnections(), 0);
    QTest::qWait(200);
    QCOMPARE(ended.size(), 1); // the first reports nothing
    QCOMPARE(replying.requestCount(), 1);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected}); // the second's only
    QVERIFY(login.isVisible());
}

// A double-click on the sign-in face is one click: one sign-in reaches the service, and its
// reply is the one that counts.
void TestLogin::doubleClickSignsInOnce()
{
    ScriptedHttpServer replying;
    QVERIFY(replying.listen());
    replying.setBody("no");
    m_fixture.context.setServiceRoot(replying.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.userNameBox()->setText(QStringLiteral("alice"));
    login.passwordBox()->setText(QStringLiteral("secret"));
    // Set up before the clicks, because the reply may come while doubleClick() is still serving
    // events.
    QSignalSpy ended(&login, &AccountWindow::requestEnded);
    doubleClick(login.signInArea(),
                [&] { QTRY_COMPARE_WITH_TIMEOUT(replying.requestCount(), 1, 30000); });
    QVERIFY(!ended.isEmpty() || ended.wait(30000));
    // A second request or reply would need a moment to appear, so the counts are taken after a
    // pause.
    QTest::qWait(300);
    QCOMPARE(replying.requestCount(), 1);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
}

void TestLogin::closingWhileWaitingEndsSilently_data()
{
    QTest::addColumn<int>(
        "closeAfterMs"); // -1: in the click's own turn, before the fields are read
    QTest::newRow("while the reply is awaited") << 300;
    QTest::newRow("before the fields are read") << -1;
}

void TestLogin::closingWhileWaitingEndsSilently()
{
    QFETCH(int, closeAfterMs);
    ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(ScriptedHttpServer::Mode::Silent);
    m_fixture.context.setServiceRoot(silent.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &openLogin();
    login->userNameBox()->setText(QStringLiteral("alice"));
    login->passwordBox()->setText(QStringLiteral("secret"));
    if (closeAfterMs >= 0)
        QTimer::singleShot(closeAfterMs, login, [&] { login->close(); });
    QElapsedTimer clock;
    clock.start();
    login->signInClicked();
    if (closeAfterMs < 0)
        login->close();
    QTRY_VERIFY_WITH_TIMEOUT(login.isNull(), 10000);
    QVERIFY(clock.elapsed() < 10000);
    // A request that outlived its window could end only at its deadline, a minute on: the
    // request went with the window, and nothing is left to report.
    QTRY_COMPARE(silent.openConnections(), 0);
    QTest::qWait(300);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(!mainFrameShown());
    QCOMPARE(silent.requestCount(), closeAfterMs < 0 ? 0 : 1);
}

// The click's handler returns before anything is sent; the reply is dealt with later, from
// the event loop, while the window goes on taking input.
void TestLogin::clickReturnsAtOnceAndTheReplyFollows()
{
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("no");
    m_fixture.context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.userNameBox()->setText(QStringLiteral("alice"));
    login.passwordBox()->setText(QStringLiteral("secret"));
    QSignalSpy ended(&login, &AccountWindow::requestEnded);
    login.signInClicked();
    QCOMPARE(login.cursor().shape(), Qt::BusyCursor); // the window waits
    QCOMPARE(service.requestCount(), 0);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(ended.isEmpty());

    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<AccountReply>(), AccountReply::Rejected);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
    QCOMPARE(service.requestCount(), 1);
    QVERIFY(!login.signInTransfer().isBusy());
}

void TestLogin::keyPendingAtTheClickIsCheckedAndSent_data()
{
    QTest::addColumn<bool>("inPassword"); // the key's box: the password's, or the name's
    QTest::addColumn<QString>("key");     // a character, or empty for Backspace
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("query"); // empty: nothing is sent, nothing remembered
    QTest::newRow("a letter for the name")
        << false << "x"
        << "alicex" << Texts::MsgSignInRejected << QByteArray("do=login&uname=alicex&upass=s");
    QTest::newRow("the password erased") << true << ""
                                         << "" << Texts::MsgEnterPassword << QByteArray();
}

// A key typed just before the click still waits in the event queue when the click is handled:
// it reaches its box first, and the checks, the remembered values and the request all see it.
void TestLogin::keyPendingAtTheClickIsCheckedAndSent()
{
    QFETCH(bool, inPassword);
    QFETCH(QString, key);
    QFETCH(QString, boxAfter);
    QFETCH(QString, message);
    QFETCH(QByteArray, query);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setBody("no");
    m_fixture.context.setServiceRoot(server.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    Login &login = openLogin();
    login.toggleRemember();
    login.userNameBox()->setText(QStringLiteral("alice"));
    login.passwordBox()->setText(QStringLiteral("s"));
    QLineEdit *target = inPassword ? login.passwordBox() : login.userNameBox();
    target->end(false);
    postKey(target, key);
    QSignalSpy ended(&login, &AccountWindow::requestEnded);

    login.signInClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts().isEmpty(), 30000);

    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(target->text(), boxAfter);
    QCOMPARE(server.requestLines(),
             query.isEmpty() ? QList<QByteArray>()
                             : QList<QByteArray>{"GET /soft.asp?" + query + " HTTP/1.1"});
    QCOMPARE(ended.size(), query.isEmpty() ? 0 : 1);
    QCOMPARE(m_fixture.context.iniExists(), !query.isEmpty());
    if (!query.isEmpty())
        QCOMPARE(remembered().userName, login.userNameBox()->text());
}

void TestLogin::signUpAreaOpensRegUser()
{
    // Stored values are there so that the test can show that going to sign-up leaves them alone:
    // "typed" must not replace "olduser".
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("olduser"), QStringLiteral("oldpass"),
                          RememberMark);
    QPointer<Login> login = &openLogin();
    login->userNameBox()->setText(QStringLiteral("typed"));
    QTest::mouseClick(login->signUpArea(), Qt::LeftButton);
    QVERIFY(m_fixture.flow.openRegUser() != nullptr);
    QVERIFY(m_fixture.flow.openRegUser()->isVisible());
    deleteClosedWindows();
    QVERIFY(login.isNull());
    QCOMPARE(remembered().userName, QStringLiteral("olduser"));
    QVERIFY(accountRequests(m_service.log()).isEmpty());
}

void TestLogin::closeBoxEndsProgram()
{
    // The qualifier is needed because this method has the same name and hides the function of the
    // namespace.
    QVERIFY(test::closeBoxEndsProgram(QStringLiteral("login")));
}

int main(int argc, char *argv[])
{
    // Both calls change the environment, so they come before the application object, which may
    // read it on construction.
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    // The child is started with two arguments, which makes three with the program's name. It is
    // handled before Qt Test sees the arguments, so the child runs no tests.
    if (argc == 3 && app.arguments().at(1) == CloseBoxChildArgument) {
        SignInFixture fixture;
        return runCloseBoxChild(fixture.flow.login());
    }
    TestLogin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_login.moc"
