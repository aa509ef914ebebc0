// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "EnvironmentSkip.h"
#include "FormsFixture.h"
#include "KeyringTestSupport.h"
#include "LogCapture.h"
#include "ScriptedHttpServer.h"
#include "ScriptedSecretService.h"
#include "SilentSecretService.h"
#include "TestEnvironment.h"

#include "seal/SealKeys.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "signin/RegUser.h"
#include "store/RememberedSignIn.h"
#include "widgets/ClickArea.h"
#include "widgets/FirstPaint.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <QWindow>

#include <cstdio>
#include <sodium.h>

using namespace kelvo;
using namespace kelvo::test;
using keyringtest::ScriptedSecretService;
Q_DECLARE_METATYPE(ScriptedSecretService::Keyring)

// What the keyring is asked for while the sign-in window waits.
enum class Asked
{
    ToOpen, // the remembered password, at the window's first paint
    ToSeal, // a key to seal the password with, at a first sign-in
};
Q_DECLARE_METATYPE(Asked)

namespace {

const QString RememberedName = QStringLiteral("alice1");
const QString RememberedPassword = QStringLiteral("oldpass1");
const QString CloseChildArgument = QStringLiteral("--close-while-the-keyring-is-asked");
const QString PromptChildArgument = QStringLiteral("--close-while-a-prompt-never-ends");

// Where the client keeps its seal key in the keyring.
const SecretServiceAttributes KeyAttributes{
    {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
    {QStringLiteral("server"), QStringLiteral("kelvo")},
    {QStringLiteral("user"), QStringLiteral("password-seal-key")},
    {QStringLiteral("type"), QStringLiteral("base64")}};

// The password box's text when the window painted first.
class FirstPaintText : public QObject
{
public:
    explicit FirstPaintText(Login &login) : m_login(login) { login.installEventFilter(this); }
    std::optional<QString> password;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !password)
            password = m_login.passwordBox()->text();
        return false;
    }

private:
    Login &m_login;
};

class PaintClock : public QObject
{
public:
    qint64 firstPaintMs = -1;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && firstPaintMs < 0)
            firstPaintMs = clock.elapsed();
        return false;
    }
};

bool writeRemembered(const QString &iniPath, const QString &sealed)
{
    QFile ini(iniPath);
    return ini.open(QIODevice::WriteOnly) &&
           ini.write("[UserInfo]\r\nUname=" + RememberedName.toLatin1() +
                     "\r\nUpass=" + sealed.toLatin1() + "\r\nRemUser=\xa1\xcc\r\n") > 0;
}

// A fresh seal key in the keyring, where the client keeps it; the test seals with it by hand.
QByteArray addSealKey(ScriptedSecretService &keyring)
{
    QByteArray key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    keyring.addItem(
        {QStringLiteral("kelvo"), KeyAttributes, key.toBase64(), QStringLiteral("text/plain")});
    return key;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QWidget *control(Login &login, const QString &name)
{
    if (name == QLatin1String("Uname"))
        return login.userNameBox();
    if (name == QLatin1String("Upass"))
        return login.passwordBox();
    if (name == QLatin1String("LoginBtn"))
        return login.signInArea();
    if (name == QLatin1String("RemUser"))
        return login.rememberToggle();
    return nullptr;
}

// What a hand does at the display, as a shell script of xdotool commands: the pointer and the
// keyboard go through the X server, so the program gets them as a user's (steps: "click Upass",
// "type abc", "key BackSpace").
QString handScript(Login &login, const QStringList &steps)
{
    QStringList commands;
    for (const QString &step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("click")) {
            QWidget *target = control(login, what);
            const QPoint at = target->mapToGlobal(target->rect().center());
            commands
                << QStringLiteral("xdotool mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y());
        } else if (verb == QLatin1String("type")) {
            commands << QStringLiteral("xdotool type --delay 30 '%1'").arg(what);
        } else {
            commands << QStringLiteral("xdotool key '%1'").arg(what);
        }
    }
    return commands.join(QLatin1Char('\n'));
}

// The child process of closingWhileTheKeyringIsAskedEndsTheProgram: the sign-in window with a
// password sealed under a keyring that never answers, closed the way a desktop's close box
// reaches Qt while the keyring is asked. Exit code 42 when the program ended by itself.
int runCloseChild()
{
    SignInFixture fixture;
    keyringtest::SilentSecretService keyring;
    if (!writeRemembered(fixture.context.iniPath(),
                         keyringtest::sealedBy(QByteArray(32, 'k'), RememberedPassword)) ||
        !keyring.serveOn(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")))
        return 3;
    Login &login = fixture.flow.login();
    QPointer<Login> window = &login;
    keyring.onFirstCall([window] {
        QTimer::singleShot(100, window, [window] {
            if (window->windowHandle())
                window->windowHandle()->close();
        });
    });
    login.show();
    const int code = QApplication::exec();
    if ((window && window->isVisible()) || keyring.calls() == 0)
        return 4;
    return code == 0 ? 42 : 1;
}

// Counts from the window's close event, the window manager's close reaching it.
class CloseClock : public QObject
{
public:
    QElapsedTimer sinceClose;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !sinceClose.isValid())
            sinceClose.start();
        return false;
    }
};

// The child process of closingWhileAPromptNeverEndsEndsTheProgram: the sign-in window waits for
// a keyring whose prompt never ends, either to open the remembered password (mode "open", the
// seal given) or to seal the password at the first sign-in (mode "signin", the service's root
// given). It tells its window on stdout ("window <id>") for the window manager to close, and at
// its end how long it took from the close event to there; exit code 42 when it ended by itself.
int runPromptChild(const QString &mode, const QString &argument)
{
    CloseClock clock;
    int code = 0;
    {
        SignInFixture fixture;
        if (mode == QLatin1String("open")) {
            if (!writeRemembered(fixture.context.iniPath(), argument))
                return 3;
        } else {
            fixture.context.setServiceRoot(argument);
        }
        Login &login = fixture.flow.login();
        QPointer<Login> window = &login;
        login.installEventFilter(&clock);
        if (mode == QLatin1String("signin")) {
            login.userNameBox()->setText(RememberedName);
            login.passwordBox()->setText(RememberedPassword);
            login.toggleRemember();
            afterFirstPaint(&login, &login, [&login] { login.signInClicked(); });
        }
        login.show();
        std::printf("window %llu\n", static_cast<unsigned long long>(login.winId()));
        std::fflush(stdout);
        code = QApplication::exec();
        if (window && window->isVisible())
            return 4;
    }
    const QElapsedTimer &sinceClose = clock.sinceClose;
    std::printf("closed-to-end %lld\n",
                static_cast<long long>(sinceClose.isValid() ? sinceClose.elapsed() : -1));
    std::fflush(stdout);
    return code == 0 ? 42 : 1;
}

} // namespace

// A remembered password sealed under the keyring is opened after the sign-in window has
// shown: the window never waits for the keyring (or its prompt) before the user sees it, and
// what the user does meanwhile counts.
class TestLoginKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowShowsBeforeTheKeyringAnswers();
    void handsWhileTheKeyringAsks_data();
    void handsWhileTheKeyringAsks();
    void closeBoxWhileTheKeyringAsks();
    void closingWhileTheKeyringIsAskedEndsTheProgram();
    void closingWhileAPromptNeverEndsEndsTheProgram_data();
    void closingWhileAPromptNeverEndsEndsTheProgram();
    void firstSignInTakesInputWhileTheKeyringAsks();
    void backFromSignUpShowsThePasswordAtOnce();
    void promptBelongsToTheSignIn_data();
    void promptBelongsToTheSignIn();
    void secondClickGoesOnWithoutTheKeyring_data();
    void secondClickGoesOnWithoutTheKeyring();

private:
    // A keyring of the test's own, asking the user: to open the remembered password (its key
    // there, the password sealed under it in the file) or to seal the password of a first
    // sign-in (the fields filled, remembering on). The window is shown; nullptr when the
    // keyring or the file could not be set up.
    Login *signInWindowWithKeyring(ScriptedSecretService &keyring, Asked asked);

private:
    keyringtest::PrivateSessionBus m_bus;
    std::unique_ptr<SignInFixture> m_fixture;
};

void TestLoginKeyring::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    QVERIFY2(m_bus.start(), "dbus-daemon is missing");
}

void TestLoginKeyring::init()
{
    // A fresh context: its seal keys know nothing of the keyring yet.
    m_fixture = std::make_unique<SignInFixture>();
}

void TestLoginKeyring::cleanup()
{
    closeAllWindows();
    m_fixture.reset();
}

void TestLoginKeyring::windowShowsBeforeTheKeyringAnswers()
{
    keyringtest::SilentSecretService keyring;
    QVERIFY(keyring.serveOn(m_bus.address()));
    // A password sealed under a keyring key, as an earlier sign-in left it.
    QVERIFY(writeRemembered(m_fixture->context.iniPath(),
                            QStringLiteral("K1R.7xNHv1AqQvZfYbTqLWl3gGhU2Tq0rYzqvE0eNw4Aq7nGgm2cM-"
                                           "p8Z6Qwhc0fEyHc3A")));

    LogCapture log;
    PaintClock paints;
    paints.clock.start();
    Login &login = m_fixture->flow.login();
    login.installEventFilter(&paints);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QTRY_VERIFY(paints.firstPaintMs >= 0);
    // The keyring takes 3 s to give up: the window was on the screen long before.
    QVERIFY2(paints.firstPaintMs < 1500, qPrintable(QString::number(paints.firstPaintMs)));
    QCOMPARE(login.userNameBox()->text(), RememberedName);
    QCOMPARE(login.rememberToggle()->text(), RememberMark);
    // Then it is asked and gives up after its 3 s; the key file cannot open the seal, which
    // leaves the box empty.
    QTRY_VERIFY_WITH_TIMEOUT(keyring.calls() > 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!log.texts(QStringLiteral("kelvo.store"), QtWarningMsg)
                                  .filter(QStringLiteral("does not open with this user's keys"))
                                  .isEmpty(),
                             20000);
    QCOMPARE(login.passwordBox()->text(), QString());
    login.removeEventFilter(&paints);
}

void TestLoginKeyring::handsWhileTheKeyringAsks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("name");     // in the name box afterwards
    QTest::addColumn<QString>("password"); // in the password box afterwards
    QTest::addColumn<QString>("sent");     // the password of the sign-in sent, if any

    QTest::newRow("types a new password")
        << QStringList{"click Upass", "type newpass2"} << RememberedName << "newpass2"
        << "";
    QTest::newRow("types a new password and signs in")
        << QStringList{"click Upass", "type newpass2", "click LoginBtn"} << RememberedName
        << "newpass2"
        << "newpass2";
    QTest::newRow("types and erases it")
        << QStringList{"click Upass", "type x", "key BackSpace"} << RememberedName << ""
        << "";
    QTest::newRow("signs in at once") << QStringList{"click LoginBtn"} << RememberedName
                                      << RememberedPassword << RememberedPassword;
    QTest::newRow("types after the name") << QStringList{"click Uname", "key End", "type zz"}
                                          << RememberedName + "zz" << RememberedPassword << "";
}

// The keyring asks the user to unlock it, and meanwhile the user's hand is at the sign-in
// window. What the hand typed counts as typed into what the window showed: the remembered
// password comes only into a box the user left alone, and never behind what they typed.
void TestLoginKeyring::handsWhileTheKeyringAsks()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, sent);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("The hand works an X display");

    ScriptedSecretService keyring(ScriptedSecretService::Keyring::Locked,
                                  ScriptedSecretService::User::AnswersWhenTold, 0);
    const QByteArray key = addSealKey(keyring);
    QVERIFY(keyring.start(m_bus.address()));
    QVERIFY(writeRemembered(m_fixture->context.iniPath(),
                            keyringtest::sealedBy(key, RememberedPassword)));
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("no");
    m_fixture->context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture->context);

    Login &login = m_fixture->flow.login();
    QProcess hand;
    hand.setProcessChannelMode(QProcess::ForwardedChannels);
    bool handDone = false;
    // The prompt shows while the window is on the screen: the hand goes to work, and the user
    // unlocks the keyring once it is done. The last click, on the toggle, marks the end.
    keyring.setPromptShownHook([&] {
        if (hand.state() == QProcess::NotRunning && !handDone)
            hand.start(QStringLiteral("sh"),
                       {QStringLiteral("-ec"),
                        handScript(login, steps + QStringList{QStringLiteral("click RemUser")})});
    });
    const auto handEnded = [&] {
        handDone = true;
        // The X server has passed the hand's events on before the keyring answers.
        QTimer::singleShot(300, &keyring, [&] { keyring.answerOpenPrompts(); });
    };
    connect(&hand, &QProcess::finished, &keyring, handEnded);
    connect(&hand, &QProcess::errorOccurred, &keyring, handEnded);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QTRY_VERIFY_WITH_TIMEOUT(handDone, 30000);
    QCOMPARE(hand.error(), QProcess::UnknownError);
    QCOMPARE(hand.exitCode(), 0);
    QTRY_COMPARE(keyring.promptsOpen(), 0);
    QTRY_COMPARE(login.rememberToggle()->text(), QString());
    // The keyring's answer comes after the prompt's, and the window takes it in the turn after.
    QTRY_VERIFY(m_fixture->context.sealKeys().keyringSettled(KeyringUse::Open));
    QCoreApplication::processEvents();

    QCOMPARE(login.userNameBox()->text(), name);
    QCOMPARE(login.passwordBox()->text(), password);
    if (sent.isEmpty()) {
        QCOMPARE(service.requestCount(), 0);
        return;
    }
    QTRY_COMPARE(service.requestCount(), 1);
    const QByteArray line = service.requestLines().constFirst();
    QVERIFY2(line.contains("&upass=" + sent.toLatin1() + ' '), line.constData());
    QTRY_COMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
    // Remembering was on: the password that went out is the one remembered.
    QCOMPARE(ReadRememberedSignIn(m_fixture->context).password, sent);
}

// The close box clicked while the keyring asks to be unlocked: the window closes at once and the
// keyring's prompt is dismissed, with nothing sent and nothing written.
void TestLoginKeyring::closeBoxWhileTheKeyringAsks()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("The window manager's close box needs an X display");
    ScriptedSecretService keyring(ScriptedSecretService::Keyring::Locked,
                                  ScriptedSecretService::User::AnswersWhenTold, 0);
    const QByteArray key = addSealKey(keyring);
    QVERIFY(keyring.start(m_bus.address()));
    const QString sealed = keyringtest::sealedBy(key, RememberedPassword);
    QVERIFY(writeRemembered(m_fixture->context.iniPath(), sealed));
    const QByteArray file = fileBytes(m_fixture->context.iniPath());
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    m_fixture->context.setServiceRoot(service.baseUrl());

    QPointer<Login> login = &m_fixture->flow.login();
    QProcess closeBox;
    bool clicked = false;
    keyring.setPromptShownHook([&] {
        if (!clicked)
            closeBox.start(QStringLiteral("wmctrl"),
                           {QStringLiteral("-i"), QStringLiteral("-c"),
                            QStringLiteral("0x%1").arg(login->winId(), 0, 16)});
    });
    const auto closeBoxEnded = [&] {
        clicked = true;
        QTimer::singleShot(300, &keyring, [&] { keyring.answerOpenPrompts(); });
    };
    connect(&closeBox, &QProcess::finished, &keyring, closeBoxEnded);
    connect(&closeBox, &QProcess::errorOccurred, &keyring, closeBoxEnded);
    login->show();
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 30000);
    QCOMPARE(closeBox.error(), QProcess::UnknownError);
    QCOMPARE(closeBox.exitCode(), 0);
    QTRY_VERIFY(!login || !login->isVisible());
    deleteClosedWindows();
    QVERIFY(login.isNull());
    QTRY_COMPARE(keyring.dismissals(), 1);
    QCOMPARE(keyring.promptsOpen(), 0);
    QCOMPARE(service.requestCount(), 0);
    QCOMPARE(fileBytes(m_fixture->context.iniPath()), file);
}

// Closed while the keyring is asked, by a close that the desktop delivers at once: the window
// goes, the program ends by itself and nothing touches the window when the keyring's wait ends.
void TestLoginKeyring::closingWhileTheKeyringIsAskedEndsTheProgram()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Freed memory is overwritten at once: a window used after it went brings the child down.
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("85"));
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       QStringLiteral("glibc.malloc.tcache_count=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {CloseChildArgument});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 42);
}

void TestLoginKeyring::closingWhileAPromptNeverEndsEndsTheProgram_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<ScriptedSecretService::Keyring>("keyring");
    QTest::newRow("opening the remembered password")
        << "open" << ScriptedSecretService::Keyring::Locked;
    QTest::newRow("sealing the password at the first sign-in")
        << "signin" << ScriptedSecretService::Keyring::NoDefault;
}

// The keyring shows a prompt that never ends, not even when it is dismissed: the window manager's
// close still ends the program at once (a real process of its own), the prompt is dismissed,
// and nothing goes to the service.
void TestLoginKeyring::closingWhileAPromptNeverEndsEndsTheProgram()
{
    QFETCH(QString, mode);
    QFETCH(ScriptedSecretService::Keyring, keyring);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("The window manager's close box needs an X display");
    ScriptedSecretService secrets(keyring, ScriptedSecretService::User::NeverCompletes, 0);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    // A first sign-in finds no key in the keyring: storing a fresh one prompts.
    const QString argument = mode == QLatin1String("open")
                                 ? keyringtest::sealedBy(addSealKey(secrets), RememberedPassword)
                                 : service.baseUrl();
    QVERIFY(secrets.start(m_bus.address()));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray report;
    connect(&child, &QProcess::readyReadStandardOutput, &child,
            [&] { report += child.readAllStandardOutput(); });
    // The prompt is on the screen: the user closes the window instead of answering it.
    QProcess closeBox;
    secrets.setPromptShownHook([&] {
        const QByteArray window = report.mid(7, report.indexOf('\n') - 7);
        closeBox.start(QStringLiteral("wmctrl"),
                       {QStringLiteral("-i"), QStringLiteral("-c"),
                        QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16)});
    });
    child.start(QCoreApplication::applicationFilePath(), {PromptChildArgument, mode, argument});
    QVERIFY(child.waitForStarted());
    const bool ended =
        QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(ended, qPrintable(secrets.log()));
    report += child.readAllStandardOutput();
    QVERIFY2(report.startsWith("window "), report.constData());
    QCOMPARE(closeBox.exitCode(), 0);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 42);
    QCOMPARE(secrets.promptsShown(), 1);
    const qsizetype at = report.indexOf("closed-to-end ");
    QVERIFY2(at > 0, report.constData());
    const qint64 closedToEnd = report.mid(at + 14).trimmed().toLongLong();
    QVERIFY2(closedToEnd >= 0 && closedToEnd < 2000, report.constData());
    QTRY_COMPARE(secrets.dismissals(), 1);
    QCOMPARE(service.requestCount(), 0);
}

// The first sign-in with remembering on, while the keyring asks the user to choose the password
// of a new keyring: the window takes what the hand types meanwhile, the request goes out only
// once the remembered values are written, once, and it sends what was written.
void TestLoginKeyring::firstSignInTakesInputWhileTheKeyringAsks()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("The hand works an X display");
    ScriptedSecretService keyring(ScriptedSecretService::Keyring::NoDefault,
                                  ScriptedSecretService::User::AnswersWhenTold, 0);
    QVERIFY(keyring.start(m_bus.address()));
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("no");
    m_fixture->context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture->context);

    Login &login = m_fixture->flow.login();
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.userNameBox()->setText(RememberedName);
    login.passwordBox()->setText(RememberedPassword);
    login.toggleRemember();

    QProcess hand;
    hand.setProcessChannelMode(QProcess::ForwardedChannels);
    int requestsDuringPrompt = -1;
    QString nameDuringPrompt;
    bool answered = false;
    keyring.setPromptShownHook([&] {
        requestsDuringPrompt = service.requestCount();
        hand.start(QStringLiteral("sh"),
                   {QStringLiteral("-ec"),
                    handScript(login, {QStringLiteral("click Uname"), QStringLiteral("key End"),
                                       QStringLiteral("type zz")})});
    });
    const auto handEnded = [&] {
        // The X server has passed the hand's events on before the user answers the keyring.
        QTimer::singleShot(300, &keyring, [&] {
            nameDuringPrompt = login.userNameBox()->text();
            keyring.answerOpenPrompts();
            answered = true;
        });
    };
    connect(&hand, &QProcess::finished, &keyring, handEnded);
    connect(&hand, &QProcess::errorOccurred, &keyring, handEnded);
    QTest::mouseClick(login.signInArea(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QCOMPARE(hand.exitCode(), 0);
    QCOMPARE(requestsDuringPrompt, 0);
    QCOMPARE(nameDuringPrompt, RememberedName + QStringLiteral("zz"));

    QTRY_COMPARE(service.requestCount(), 1);
    const QByteArray line = service.requestLines().constFirst();
    QVERIFY2(line.contains("uname=" + RememberedName.toLatin1() +
                           "&upass=" + RememberedPassword.toLatin1() + ' '),
             line.constData());
    QTRY_COMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
    // Nothing more goes out.
    QTest::qWait(300);
    QCOMPARE(service.requestCount(), 1);
    QCOMPARE(keyring.items().size(), 1);
    QVERIFY(fileBytes(m_fixture->context.iniPath()).contains("\r\nUpass=K1R."));
    const RememberedSignIn remembered = ReadRememberedSignIn(m_fixture->context);
    QCOMPARE(remembered.userName, RememberedName);
    QCOMPARE(remembered.password, RememberedPassword);
}

// The keyring has answered once in this run: a sign-in window loaded again, back from the
// sign-up window, shows the remembered password from its first paint on.
void TestLoginKeyring::backFromSignUpShowsThePasswordAtOnce()
{
    ScriptedSecretService keyring(ScriptedSecretService::Keyring::AsksPerItem,
                                  ScriptedSecretService::User::Answers, 0);
    const QByteArray key = addSealKey(keyring);
    QVERIFY(keyring.start(m_bus.address()));
    // Characters that code page 936 cannot hold travel in the seal.
    const QString password = QStringLiteral("密码😀한1");
    QVERIFY(writeRemembered(m_fixture->context.iniPath(), keyringtest::sealedBy(key, password)));

    QPointer<Login> first = &m_fixture->flow.login();
    first->show();
    QTRY_COMPARE(first->passwordBox()->text(), password);
    first->signUpClicked();
    RegUser *signUp = m_fixture->flow.openRegUser();
    QVERIFY(signUp);
    QVERIFY(QTest::qWaitForWindowExposed(signUp));
    signUp->backClicked();

    Login *again = m_fixture->flow.openLogin();
    QVERIFY(again && again != first);
    FirstPaintText painted(*again);
    QVERIFY(QTest::qWaitForWindowExposed(again));
    QTRY_VERIFY(painted.password.has_value());
    QCOMPARE(*painted.password, password);
    QCOMPARE(again->userNameBox()->text(), RememberedName);
    QCOMPARE(again->rememberToggle()->text(), RememberMark);
}

Login *TestLoginKeyring::signInWindowWithKeyring(ScriptedSecretService &keyring, Asked asked)
{
    if (asked == Asked::ToOpen &&
        !writeRemembered(m_fixture->context.iniPath(),
                         keyringtest::sealedBy(addSealKey(keyring), RememberedPassword)))
        return nullptr;
    if (!keyring.start(m_bus.address()))
        return nullptr;
    Login &login = m_fixture->flow.login();
    if (asked == Asked::ToSeal) {
        login.userNameBox()->setText(RememberedName);
        login.passwordBox()->setText(RememberedPassword);
        login.toggleRemember();
    }
    login.show();
    return &login;
}

void TestLoginKeyring::promptBelongsToTheSignIn_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<ScriptedSecretService::Keyring>("keyring");
    QTest::newRow("unlock to open the remembered password")
        << Asked::ToOpen << ScriptedSecretService::Keyring::Locked;
    QTest::newRow("a new keyring to seal the password")
        << Asked::ToSeal << ScriptedSecretService::Keyring::NoDefault;
}

// The keyring's prompt stands over the sign-in window (it gets the window's id), and while the
// window waits for the keyring a busy pointer says so, over the window and its click areas
// (the boxes keep their I-beam: input stays live). A click meanwhile waits for the answer,
// which the user gives after 5 s: the sign-in goes after it, with the remembered password.
void TestLoginKeyring::promptBelongsToTheSignIn()
{
    QFETCH(Asked, asked);
    QFETCH(ScriptedSecretService::Keyring, keyring);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("The window's id is an X window's");
    constexpr int AnswerMs = 5000;
    ScriptedSecretService secrets(keyring, ScriptedSecretService::User::Answers, AnswerMs);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("no");
    m_fixture->context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture->context);

    Login *window = signInWindowWithKeyring(secrets, asked);
    QVERIFY(window);
    Login &login = *window;
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QElapsedTimer sincePrompt;
    QList<Qt::CursorShape> pointers; // window, sign-in area, name box
    int requestsDuringPrompt = -1;
    secrets.setPromptShownHook([&] {
        sincePrompt.start();
        if (asked == Asked::ToOpen) // the password box left alone: the click waits for it
            QTest::mouseClick(login.signInArea(), Qt::LeftButton);
        pointers = {login.cursor().shape(), login.signInArea()->cursor().shape(),
                    login.userNameBox()->cursor().shape()};
        requestsDuringPrompt = service.requestCount();
    });
    if (asked == Asked::ToSeal)
        QTest::mouseClick(login.signInArea(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 1, 30000);
    const qint64 sentAfter = sincePrompt.elapsed();
    QCOMPARE(secrets.promptWindows(), QStringList{QString::number(login.winId())});
    QCOMPARE(pointers, (QList<Qt::CursorShape>{Qt::BusyCursor, Qt::BusyCursor, Qt::IBeamCursor}));
    QCOMPARE(requestsDuringPrompt, 0);
    QVERIFY2(sentAfter >= AnswerMs - 100, qPrintable(QString::number(sentAfter)));
    const QByteArray line = service.requestLines().constFirst();
    QVERIFY2(line.contains("&upass=" + RememberedPassword.toLatin1() + ' '), line.constData());
    QTRY_COMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
    // The wait is over: the window's pointer and the sign-in area's own arrow are back.
    QCOMPARE(login.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(login.signInArea()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(login.signInArea()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(secrets.dismissals(), 0);
}

void TestLoginKeyring::secondClickGoesOnWithoutTheKeyring_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<ScriptedSecretService::Keyring>("keyring");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("untick"); // 记住密码 unticked before the second click
    // Without the keyring the remembered password cannot be opened: the box stays empty, and
    // the click's sign-in goes on as after a dismissed prompt, to its field check.
    QTest::newRow("unlock to open the remembered password")
        << Asked::ToOpen << ScriptedSecretService::Keyring::Locked << 0 << Texts::MsgEnterPassword
        << false;
    // The password is sealed under the key file, then the sign-in goes.
    QTest::newRow("a new keyring to seal the password")
        << Asked::ToSeal << ScriptedSecretService::Keyring::NoDefault << 1
        << Texts::MsgSignInRejected << false;
    // The user's latest word on remembering holds: the sign-in goes, nothing stays remembered.
    QTest::newRow("a new keyring, remembering unticked meanwhile")
        << Asked::ToSeal << ScriptedSecretService::Keyring::NoDefault << 1
        << Texts::MsgSignInRejected << true;
}

// The keyring shows a prompt that never ends, not even when it is dismissed. A second click on
// 登录 dismisses it and goes on without the keyring within 2 s, where before it was ignored
// and the sign-in waited for good.
void TestLoginKeyring::secondClickGoesOnWithoutTheKeyring()
{
    QFETCH(Asked, asked);
    QFETCH(ScriptedSecretService::Keyring, keyring);
    QFETCH(int, requests);
    QFETCH(QString, message);
    QFETCH(bool, untick);
    ScriptedSecretService secrets(keyring, ScriptedSecretService::User::NeverCompletes, 0);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("no");
    m_fixture->context.setServiceRoot(service.baseUrl());
    MessageRecorder boxes(m_fixture->context);

    Login *window = signInWindowWithKeyring(secrets, asked);
    QVERIFY(window);
    Login &login = *window;
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QElapsedTimer sinceSecondClick;
    secrets.setPromptShownHook([&] {
        if (asked == Asked::ToOpen)
            QTest::mouseClick(login.signInArea(), Qt::LeftButton);
        // The user sees nothing happen for a while, and clicks again.
        QTimer::singleShot(500, &login, [&] {
            if (untick)
                login.toggleRemember();
            sinceSecondClick.start();
            QTest::mouseClick(login.signInArea(), Qt::LeftButton);
        });
    });
    if (asked == Asked::ToSeal)
        QTest::mouseClick(login.signInArea(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(sinceSecondClick.isValid(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{message}, 2000);
    QVERIFY2(sinceSecondClick.elapsed() < 2000,
             qPrintable(QString::number(sinceSecondClick.elapsed())));
    QCOMPARE(service.requestCount(), requests);
    QTRY_COMPARE(secrets.dismissals(), 1);
    QCOMPARE(login.cursor().shape(), Qt::ArrowCursor);
    // No key stored beside the one the keyring held.
    QCOMPARE(secrets.items().size(), asked == Asked::ToOpen ? 1 : 0);
    if (asked == Asked::ToSeal) {
        const QByteArray line = service.requestLines().constFirst();
        QVERIFY2(line.contains("&upass=" + RememberedPassword.toLatin1() + ' '), line.constData());
        if (untick) {
            QVERIFY(!fileBytes(m_fixture->context.iniPath()).contains("\r\nUpass=K1"));
            QCOMPARE(ReadRememberedSignIn(m_fixture->context).password, QString());
        } else {
            QVERIFY(fileBytes(m_fixture->context.iniPath()).contains("\r\nUpass=K1F."));
            QCOMPARE(ReadRememberedSignIn(m_fixture->context).password, RememberedPassword);
        }
    } else {
        QCOMPARE(login.passwordBox()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), login.passwordBox());
    }
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    if (argc == 2 && app.arguments().at(1) == CloseChildArgument)
        return runCloseChild();
    if (argc == 4 && app.arguments().at(1) == PromptChildArgument)
        return runPromptChild(app.arguments().at(2), app.arguments().at(3));
    app.setQuitOnLastWindowClosed(false);
    TestLoginKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginkeyring.moc"
