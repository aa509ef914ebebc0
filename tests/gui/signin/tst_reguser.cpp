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

#include <memory>
#include <optional>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString DemoUser = QStringLiteral("demouser");
const QString DemoPassword = QStringLiteral("demopass");

void fill(RegUser &form, const QString &uname, const QString &upass, const QString &cfgPass,
          const QString &uinfo)
{
    form.userNameBox()->setText(uname);
    form.passwordBox()->setText(upass);
    form.confirmationBox()->setText(cfgPass);
    form.contactBox()->setText(uinfo);
}

QStringList boxTexts(const RegUser &form)
{
    return {form.userNameBox()->text(), form.passwordBox()->text(), form.confirmationBox()->text(),
            form.contactBox()->text()};
}

enum class Box
{
    UserName,
    Password,
    Confirmation,
    Contact,
};

QLineEdit *boxOf(const RegUser &form, Box box)
{
    switch (box) {
    case Box::UserName:
        return form.userNameBox();
    case Box::Password:
        return form.passwordBox();
    case Box::Confirmation:
        return form.confirmationBox();
    case Box::Contact:
        return form.contactBox();
    }
    return nullptr;
}

// How a request's wait ends.
enum class Ending
{
    SlowReply,
    ConnectionDropped,
};

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Box)

class TestRegUser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowSettings();
    void accessibleControls();
    void fieldChecks_data();
    void fieldChecks();
    void passingValuesAreSentTrimmed_data();
    void passingValuesAreSentTrimmed();
    void replyMessages_data();
    void replyMessages();
    void demoServiceRefusals_data();
    void demoServiceRefusals();
    void failedTransferShowsUnreachable();
    void keyPendingAtTheClickIsCheckedAndSent_data();
    void keyPendingAtTheClickIsCheckedAndSent();
    void pointerShowsTheWaitForTheReply_data();
    void pointerShowsTheWaitForTheReply();
    void okFillsFreshLogin();
    void doubleClickSignsUpOnce();
    void typingWhileWaitingDoesNotChangeTheNewAccount();
    void backShowsFreshLogin();
    void closingWhileWaitingEndsSilently();
    void closeBoxEndsProgram();

private:
    RegUser &openRegUser();

    DemoService m_service;
    SignInFixture m_fixture;
};

RegUser &TestRegUser::openRegUser()
{
    RegUser &form = m_fixture.flow.regUser();
    form.show();
    return form;
}

void TestRegUser::initTestCase()
{
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
}

void TestRegUser::cleanupTestCase()
{
    closeMainFrame();
}

void TestRegUser::init()
{
    m_fixture.beginTest(m_service.baseUrl());
    m_service.clearLog();
}

void TestRegUser::cleanup()
{
    closeAllWindows();
}

void TestRegUser::windowSettings()
{
    RegUser &form = openRegUser();
    QCOMPARE(form.windowTitle(), QStringLiteral("岚拓Kelvo锐析器"));
    QCOMPARE(form.size(), QSize(366, 418)); // 5490 x 6270 twips
    QCOMPARE(form.picture().size(), QSize(368, 420));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.palette().color(form.backgroundRole()), QColor(Qt::white));
    const QList<QLineEdit *> boxes{form.userNameBox(), form.passwordBox(), form.confirmationBox(),
                                   form.contactBox()};
    for (QLineEdit *box : boxes) {
        QCOMPARE(box->text(), QString());
        QTest::keyClicks(box, QStringLiteral("abcdefghijklmn")); // 12 characters at most
        QCOMPARE(box->text(), QStringLiteral("abcdefghijkl"));
        box->clear();
        QCOMPARE(box->palette().color(QPalette::Base), QColor(224, 224, 224));
    }
    QCOMPARE(form.userNameBox()->echoMode(), QLineEdit::Normal);
    QCOMPARE(form.contactBox()->echoMode(), QLineEdit::Normal);
    for (QLineEdit *box : {form.passwordBox(), form.confirmationBox()}) {
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                 int('*'));
    }
    QCOMPARE(form.userNameBox()->nextInFocusChain(), form.passwordBox());
    QCOMPARE(form.passwordBox()->nextInFocusChain(), form.confirmationBox());
    QCOMPARE(form.confirmationBox()->nextInFocusChain(), form.contactBox());
    QCOMPARE(form.signUpArea()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form.backArea()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form.focusWidget(), form.userNameBox());
}

void TestRegUser::accessibleControls()
{
    RegUser &form = openRegUser();
    const QList<std::tuple<QWidget *, QString, QAccessible::Role>> expected{
        {form.userNameBox(), "用户名", QAccessible::EditableText},
        {form.passwordBox(), "密码", QAccessible::EditableText},
        {form.confirmationBox(), "确认密码", QAccessible::EditableText},
        {form.contactBox(), "QQ或手机", QAccessible::EditableText},
        {form.signUpArea(), "注册", QAccessible::Button},
        {form.backArea(), "返回登录", QAccessible::Button},
    };
    for (const auto &[widget, name, role] : expected) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->role(), role);
    }
}

void TestRegUser::fieldChecks_data()
{
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("cfgPass");
    QTest::addColumn<QString>("uinfo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus"); // 0 Uname, 1 Upass, 3 UInfo
    using namespace Texts;
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "" << MsgEnterUserName << 0;
    QTest::newRow("name blanks") << "     "
                                 << "123456"
                                 << "123456"
                                 << "1" << MsgEnterUserName << 0;
    QTest::newRow("name 5") << "abcde"
                            << "123456"
                            << "123456"
                            << "1" << MsgUserNameTooShort << 0;
    QTest::newRow("name 5 in blanks") << "  abcde  "
                                      << "123456"
                                      << "123456"
                                      << "1" << MsgUserNameTooShort << 0;
    QTest::newRow("name 5 chinese") << "张三李四王"
                                    << "123456"
                                    << "123456"
                                    << "1" << MsgUserNameTooShort << 0;
    QTest::newRow("pass empty") << "abcdef"
                                << ""
                                << ""
                                << "" << MsgEnterPassword << 1;
    QTest::newRow("pass blanks") << "abcdef"
                                 << "   "
                                 << "   "
                                 << "1" << MsgEnterPassword << 1;
    QTest::newRow("pass 5") << "abcdef"
                            << "12345"
                            << "12345"
                            << "1" << MsgPasswordTooShort << 1;
    QTest::newRow("confirm empty") << "abcdef"
                                   << "123456"
                                   << ""
                                   << "1" << MsgPasswordsDiffer << 1;
    QTest::newRow("confirm case") << "abcdef"
                                  << "Secret"
                                  << "secret"
                                  << "1" << MsgPasswordsDiffer << 1;
    QTest::newRow("contact empty") << "abcdef"
                                   << "123456"
                                   << "123456"
                                   << "" << MsgEnterContact << 3;
    QTest::newRow("contact blanks") << "abcdef"
                                    << "123456"
                                    << "123456"
                                    << "   " << MsgEnterContact << 3;
}

void TestRegUser::fieldChecks()
{
    QFETCH(QString, uname);
    QFETCH(QString, upass);
    QFETCH(QString, cfgPass);
    QFETCH(QString, uinfo);
    QFETCH(QString, message);
    QFETCH(int, focus);
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    fill(form, uname, upass, cfgPass, uinfo);
    form.confirmationBox()->setFocus(); // somewhere none of the checks sends it
    QWidget *focusDuringBox = nullptr;
    boxes.onBox([&](const MessageBoxCall &) { focusDuringBox = form.focusWidget(); });

    QTest::mouseClick(form.signUpArea(), Qt::LeftButton);

    QTRY_COMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.shown().first().caption, Texts::AppTitle);
    QCOMPARE(focusDuringBox, form.confirmationBox());
    const QList<QLineEdit *> order{form.userNameBox(), form.passwordBox(), form.confirmationBox(),
                                   form.contactBox()};
    QCOMPARE(form.focusWidget(), order.at(focus));
    QVERIFY(accountRequests(m_service.log()).isEmpty());
    QCOMPARE(boxTexts(form), (QStringList{uname, upass, cfgPass, uinfo}));
    QVERIFY(form.isVisible());
}

void TestRegUser::passingValuesAreSentTrimmed_data()
{
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("cfgPass");
    QTest::addColumn<QString>("uinfo");
    QTest::addColumn<QString>("query");
    QTest::newRow("six each, contact one") << "abcdef"
                                           << "123456"
                                           << "123456"
                                           << "1"
                                           << "do=reg&uname=abcdef&upass=123456&uinfo=1";
    QTest::newRow("blanks around") << "  abcdef "
                                   << " 123456"
                                   << "123456  "
                                   << " 13800000000 "
                                   << "do=reg&uname=abcdef&upass=123456&uinfo=13800000000";
    QTest::newRow("twelve") << "abcdefghijkl"
                            << "123456789012"
                            << "123456789012"
                            << "q"
                            << "do=reg&uname=abcdefghijkl&upass=123456789012&uinfo=q";
    QTest::newRow("chinese six") << "张三李四王五"
                                 << "pa&ss=1"
                                 << "pa&ss=1"
                                 << "中"
                                 << "do=reg&uname=%D5%C5%C8%FD%C0%EE%CB%C4%CD%F5%CE%E5"
                                    "&upass=pa%26ss%3D1&uinfo=%D6%D0";
}

void TestRegUser::passingValuesAreSentTrimmed()
{
    QFETCH(QString, uname);
    QFETCH(QString, upass);
    QFETCH(QString, cfgPass);
    QFETCH(QString, uinfo);
    QFETCH(QString, query);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setBody("no");
    m_fixture.context.setServiceRoot(server.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    fill(form, uname, upass, cfgPass, uinfo);
    QVERIFY(clickAndWaitForReply(form, [&] { form.signUpClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignUpRejected});
    QCOMPARE(server.requestLines(),
             QList<QByteArray>{"GET /soft.asp?" + query.toLatin1() + " HTTP/1.1"});
}

void TestRegUser::replyMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("pp") << QByteArray("pp") << Texts::MsgSignUpClosed;
    QTest::newRow("pp in blanks") << QByteArray(" pp ") << Texts::MsgSignUpClosed;
    QTest::newRow("no") << QByteArray("no") << Texts::MsgSignUpRejected;
    QTest::newRow("empty") << QByteArray() << Texts::MsgSignUpRejected;
    QTest::newRow("two chinese") << QByteArray("\xd6\xd0\xce\xc4") << Texts::MsgSignUpRejected;
    QTest::newRow("long") << QByteArray("database down") << Texts::MsgServerError;
}

void TestRegUser::replyMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setBody(body);
    m_fixture.context.setServiceRoot(server.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    const QStringList typed{"newuser", "secret1", "secret1", "12345"};
    fill(form, typed[0], typed[1], typed[2], typed[3]);
    QVERIFY(clickAndWaitForReply(form, [&] { form.signUpClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxTexts(form), typed);
    QVERIFY(form.isVisible());
    QVERIFY(m_fixture.flow.openLogin() == nullptr);
    // A second click sends the same again.
    QVERIFY(clickAndWaitForReply(form, [&] { form.signUpClicked(); }));
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requestLines().at(0), server.requestLines().at(1));
}

void TestRegUser::demoServiceRefusals_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("message");
    QTest::newRow("name taken") << false << DemoUser << Texts::MsgSignUpRejected;
    QTest::newRow("sign-up closed") << true << "brandnew1" << Texts::MsgSignUpClosed;
}

void TestRegUser::demoServiceRefusals()
{
    QFETCH(bool, closed);
    QFETCH(QString, uname);
    QFETCH(QString, message);
    DemoService closedService;
    if (closed) {
        QVERIFY(closedService.start({.signupClosed = true}));
        m_fixture.context.setServiceRoot(closedService.baseUrl());
    }
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    fill(form, uname, "secret1", "secret1", "12345");
    QVERIFY(clickAndWaitForReply(form, [&] { form.signUpClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(form.isVisible());
}

void TestRegUser::failedTransferShowsUnreachable()
{
    m_fixture.context.setServiceRoot(closedLoopbackRoot());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    fill(form, "newuser", "secret1", "secret1", "12345");
    QVERIFY(clickAndWaitForReply(form, [&] { form.signUpClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法连接服务器，请检查网络后重试！")});
    QCOMPARE(boxTexts(form), (QStringList{"newuser", "secret1", "secret1", "12345"}));
}

void TestRegUser::keyPendingAtTheClickIsCheckedAndSent_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("key"); // a character, or empty for Backspace
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("query"); // empty: nothing is sent
    // Each key changes what is checked: the first passes and is sent, the others fail a check.
    QTest::newRow("a digit for the contact")
        << Box::Contact << "2"
        << "12" << Texts::MsgSignUpRejected
        << QByteArray("do=reg&uname=abcdef&upass=123456&uinfo=12");
    QTest::newRow("the name erased below six")
        << Box::UserName << ""
        << "abcde" << Texts::MsgUserNameTooShort << QByteArray();
    QTest::newRow("a digit for the password alone")
        << Box::Password << "7"
        << "1234567" << Texts::MsgPasswordsDiffer << QByteArray();
}

// A key typed just before the click still waits in the event queue when the click is handled:
// it reaches its box first, and the checks and the request both see it.
void TestRegUser::keyPendingAtTheClickIsCheckedAndSent()
{
    QFETCH(Box, box);
    QFETCH(QString, key);
    QFETCH(QString, boxAfter);
    QFETCH(QString, message);
    QFETCH(QByteArray, query);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setBody("no");
    m_fixture.context.setServiceRoot(server.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    fill(form, "abcdef", "123456", "123456", "1");
    QLineEdit *target = boxOf(form, box);
    target->end(false);
    postKey(target, key);
    QSignalSpy ended(&form, &AccountWindow::requestEnded);

    form.signUpClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts().isEmpty(), 30000);

    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(target->text(), boxAfter);
    QCOMPARE(server.requestLines(),
             query.isEmpty() ? QList<QByteArray>()
                             : QList<QByteArray>{"GET /soft.asp?" + query + " HTTP/1.1"});
    QCOMPARE(ended.size(), query.isEmpty() ? 0 : 1);
}

void TestRegUser::pointerShowsTheWaitForTheReply_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("message");
    QTest::newRow("a slow reply") << Ending::SlowReply << Texts::MsgSignUpRejected;
    QTest::newRow("no reply, the connection dropped")
        << Ending::ConnectionDropped << Texts::MsgUnreachable;
}

// From the click until the reply has come, the busy pointer shows over the window and its click
// areas, while the boxes keep their I-beam and take what is typed, which changes nothing that
// was sent. The message of the reply shows with the pointer back as it was.
void TestRegUser::pointerShowsTheWaitForTheReply()
{
    QFETCH(Ending, ending);
    QFETCH(QString, message);
    auto server = std::make_unique<ScriptedHttpServer>();
    QVERIFY(server->listen());
    if (ending == Ending::SlowReply) {
        server->setMode(ScriptedHttpServer::Mode::Trickle);
        server->setTrickleIntervalMs(50);
        server->setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno");
    } else {
        server->setMode(ScriptedHttpServer::Mode::Silent);
    }
    m_fixture.context.setServiceRoot(server->baseUrl());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fill(form, "newuser3", "pass123", "pass123", "13800000000");
    const Pointers idle = pointersOf(form);
    QCOMPARE(idle.window, Qt::ArrowCursor);
    std::optional<Pointers> atTheMessage;
    boxes.onBox([&](const MessageBoxCall &) { atTheMessage = pointersOf(form); });
    QSignalSpy ended(&form, &AccountWindow::requestEnded);

    form.signUpClicked();
    QVERIFY2(pointersOf(form) == busyPointers(form), describe(pointersOf(form)));
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(), 1, 10000);
    QVERIFY2(pointersOf(form) == busyPointers(form), describe(pointersOf(form)));
    form.userNameBox()->end(false);
    QTest::keyClicks(form.userNameBox(), QStringLiteral("zz"));
    QCOMPARE(form.userNameBox()->text(), QStringLiteral("newuser3zz"));
    const QList<QByteArray> sent = server->requestLines();
    if (ending == Ending::ConnectionDropped)
        server.reset();
    QVERIFY(ended.wait(30000));
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(atTheMessage.has_value());
    QVERIFY2(*atTheMessage == idle, describe(*atTheMessage));
    QVERIFY2(pointersOf(form) == idle, describe(pointersOf(form)));
    QCOMPARE(sent, QList<QByteArray>{"GET /soft.asp?do=reg&uname=newuser3&upass=pass123"
                                     "&uinfo=13800000000 HTTP/1.1"});
}

void TestRegUser::okFillsFreshLogin()
{
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("olduser"), QStringLiteral("oldpass"),
                          RememberMark);
    MessageRecorder boxes(m_fixture.context);
    QPointer<RegUser> form = &openRegUser();
    fill(*form, " newuser1 ", " pass123", "pass123 ", "13800000000");
    bool checked = false;
    boxes.onBox([&](const MessageBoxCall &call) {
        QCOMPARE(call.text, QStringLiteral("注册成功！"));
        // The sign-in window is loaded and filled, but not yet on the screen.
        QVERIFY(m_fixture.flow.openLogin() != nullptr);
        Login *login = m_fixture.flow.openLogin();
        QVERIFY(!login->isVisible());
        QVERIFY(form && form->isVisible());
        QCOMPARE(login->userNameBox()->text(), QStringLiteral("newuser1"));
        QCOMPARE(login->passwordBox()->text(), QStringLiteral("pass123"));
        QCOMPARE(login->rememberToggle()->text(), RememberMark); // what its load read
        checked = true;
    });
    QVERIFY(clickAndWaitForReply(*form, [&] { form->signUpClicked(); }));
    QVERIFY(checked);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignUpOk});
    Login *login = m_fixture.flow.openLogin();
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->focusWidget(), login->userNameBox());
    deleteClosedWindows();
    QVERIFY(form.isNull());

    // The new account signs in from there.
    boxes.onBox({});
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));
    QVERIFY(boxes.texts().size() == 1);
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    QCOMPARE(m_fixture.context.signedInUser(), QStringLiteral("newuser1"));
}

// A double-click on the sign-up face is one click: its second press must not send the
// sign-up again, which the service would refuse as a name that is taken, just made by the
// first.
void TestRegUser::doubleClickSignsUpOnce()
{
    // A service that takes its time over the answer, as one hashing a new password does.
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setMode(ScriptedHttpServer::Mode::Trickle);
    service.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    service.setTrickleIntervalMs(20);
    m_fixture.context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    RegUser &form = openRegUser();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fill(form, "twoclicks1", "secret1", "secret1", "12345");
    QSignalSpy ended(&form, &AccountWindow::requestEnded);
    doubleClick(form.signUpArea(), [&] {
        // The first click's sign-up has reached the service, which is still answering.
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 1, 30000);
    });
    QVERIFY(!ended.isEmpty() || ended.wait(30000));
    QTest::qWait(300);
    QCOMPARE(service.requestCount(), 1);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignUpOk});
}

void TestRegUser::typingWhileWaitingDoesNotChangeTheNewAccount()
{
    ScriptedHttpServer slow;
    QVERIFY(slow.listen());
    slow.setMode(ScriptedHttpServer::Mode::Trickle);
    slow.setTrickleIntervalMs(10);
    slow.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    m_fixture.context.setServiceRoot(slow.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    QPointer<RegUser> form = &openRegUser();
    fill(*form, "newuser2", "pass123", "pass123", "13800000000");
    bool typed = false;
    QTimer::singleShot(100, form, [&] {
        QCOMPARE(slow.requestCount(), 1);
        for (QLineEdit *box : {form->userNameBox(), form->passwordBox()}) {
            box->end(false);
            QTest::keyClicks(box, QStringLiteral("zz"));
        }
        typed = true;
    });
    QVERIFY(clickAndWaitForReply(*form, [&] { form->signUpClicked(); }));
    QVERIFY(typed);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignUpOk});
    Login *login = m_fixture.flow.openLogin();
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->userNameBox()->text(), QStringLiteral("newuser2"));
    QCOMPARE(login->passwordBox()->text(), QStringLiteral("pass123"));
}

void TestRegUser::backShowsFreshLogin()
{
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("olduser"), QStringLiteral("oldpass"),
                          RememberMark);
    // Typed into a first sign-in window, then discarded on the way to sign-up.
    Login &first = m_fixture.flow.login();
    first.show();
    first.userNameBox()->setText(QStringLiteral("typedname"));
    first.signUpClicked();
    deleteClosedWindows();
    QVERIFY(m_fixture.flow.openLogin() == nullptr);

    QPointer<RegUser> form = m_fixture.flow.openRegUser();
    QVERIFY(form);
    fill(*form, "someone", "secret1", "secret1", "1");
    QTest::mouseClick(form->backArea(), Qt::LeftButton);
    Login *login = m_fixture.flow.openLogin();
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->userNameBox()->text(), QStringLiteral("olduser"));
    QCOMPARE(login->passwordBox()->text(), QStringLiteral("oldpass"));
    QCOMPARE(login->rememberToggle()->text(), RememberMark);
    deleteClosedWindows();
    QVERIFY(form.isNull());
    QVERIFY(accountRequests(m_service.log()).isEmpty());

    // And the sign-up window comes back empty.
    login->signUpClicked();
    RegUser *again = m_fixture.flow.openRegUser();
    QVERIFY(again);
    QCOMPARE(boxTexts(*again), (QStringList{"", "", "", ""}));
}

void TestRegUser::closingWhileWaitingEndsSilently()
{
    ScriptedHttpServer silent;
    QVERIFY(silent.listen());
    silent.setMode(ScriptedHttpServer::Mode::Silent);
    m_fixture.context.setServiceRoot(silent.baseUrl());
    MessageRecorder boxes(m_fixture.context);
    QPointer<RegUser> form = &openRegUser();
    fill(*form, "newuser", "secret1", "secret1", "12345");
    QTimer::singleShot(300, form, [&] { form->close(); });
    QElapsedTimer clock;
    clock.start();
    form->signUpClicked();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 10000);
    QVERIFY(clock.elapsed() < 10000);
    // A request that outlived its window could end only at its deadline, a minute on: the
    // request went with the window, and nothing is left to report.
    QTRY_COMPARE(silent.openConnections(), 0);
    QTest::qWait(300);
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(m_fixture.flow.openLogin() == nullptr);
}

void TestRegUser::closeBoxEndsProgram()
{
    QVERIFY(test::closeBoxEndsProgram(QStringLiteral("reguser")));
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    if (argc == 3 && app.arguments().at(1) == CloseBoxChildArgument) {
        SignInFixture fixture;
        return runCloseBoxChild(fixture.flow.regUser());
    }
    TestRegUser t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reguser.moc"
