// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// What the account windows' own controls look like once the skin's style sheet is in force:
// the sheet follows the sign-in window's first paint and styles the whole program, so every
// window is checked the way the user meets it, loaded first, loaded again, or opened later.
#include "DemoService.h"
#include "EnvironmentSkip.h"
#include "FormsFixture.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include "signin/Login.h"
#include "signin/RegUser.h"
#include "store/RememberedSignIn.h"
#include "widgets/TextBox.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <QWindow>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString DemoUser = QStringLiteral("demouser");
const QString DemoPassword = QStringLiteral("demopass");

// Which window the user is looking at, and how it came up.
enum class Scene
{
    SignInFirst,       // the program's first window: the skin's sheet follows its first paint
    SignUp,            // opened from the sign-in window
    SignInAfterBack,   // loaded again by the sign-up window's back link
    SignInAfterSignUp, // loaded again, and filled, by a successful sign-up
};

// A box of a scene's window.
enum class Box
{
    Uname,
    Upass,
    CfgPass,
    UInfo,
};

bool sheetApplied()
{
    return !qApp->styleSheet().isEmpty();
}

// The window of the scene, shown and painted under the skin's sheet.
QWidget *reach(Scene scene, SignInFixture &fixture, MessageRecorder &boxes)
{
    Login &first = fixture.flow.login();
    first.show();
    if (!QTest::qWaitForWindowExposed(&first))
        return nullptr;
    if (!QTest::qWaitFor([&] { return sheetApplied(); }, 10000))
        return nullptr;
    if (scene == Scene::SignInFirst)
        return &first;

    first.signUpClicked();
    if (!QTest::qWaitFor([&] { return fixture.flow.openRegUser() && !fixture.flow.openLogin(); },
                         10000))
        return nullptr;
    RegUser *regUser = fixture.flow.openRegUser();
    if (!QTest::qWaitForWindowExposed(regUser))
        return nullptr;
    if (scene == Scene::SignUp)
        return regUser;

    if (scene == Scene::SignInAfterBack) {
        regUser->backClicked();
    } else {
        regUser->userNameBox()->setText(QStringLiteral("newuser1"));
        regUser->passwordBox()->setText(QStringLiteral("pass123"));
        regUser->confirmationBox()->setText(QStringLiteral("pass123"));
        regUser->contactBox()->setText(QStringLiteral("13800000000"));
        regUser->signUpClicked();
    }
    if (!QTest::qWaitFor([&] { return fixture.flow.openLogin() && !fixture.flow.openRegUser(); },
                         20000))
        return nullptr;
    Login *again = fixture.flow.openLogin();
    if (!QTest::qWaitFor([&] { return again->isVisible(); }, 10000))
        return nullptr;
    if (!QTest::qWaitForWindowExposed(again))
        return nullptr;
    if (scene == Scene::SignInAfterSignUp && boxes.texts() != QStringList{"注册成功！"})
        return nullptr;
    return again;
}

QLineEdit *boxOf(QWidget *window, Box box)
{
    if (auto *login = qobject_cast<Login *>(window)) {
        switch (box) {
        case Box::Uname:
            return login->userNameBox();
        case Box::Upass:
            return login->passwordBox();
        default:
            return nullptr;
        }
    }
    auto *regUser = qobject_cast<RegUser *>(window);
    if (!regUser)
        return nullptr;
    switch (box) {
    case Box::Uname:
        return regUser->userNameBox();
    case Box::Upass:
        return regUser->passwordBox();
    case Box::CfgPass:
        return regUser->confirmationBox();
    case Box::UInfo:
        return regUser->contactBox();
    }
    return nullptr;
}

// What the widget paints, as the screen would show it.
QImage shot(QWidget *widget)
{
    QCoreApplication::processEvents();
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image;
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

void saveShot(const QImage &image, const QString &name)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (image.save(path))
        qInfo("saved %s", qPrintable(path));
}

// Pixels of a pure red: the toggle's mark is drawn in red 255, green and blue 0.
int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    return n;
}

// The darkest pixel of the image, by lightness.
QColor darkest(const QImage &image)
{
    QColor best = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < best.lightness())
                best = c;
        }
    return best;
}

// One X property of a window as xprop prints it, without its name; empty when it is not set.
QString windowProperty(const QWidget *window, const QString &name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("-notype"), name});
    if (!xprop.waitForFinished(20000) || xprop.exitCode() != 0)
        return QString();
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype cut = line.indexOf(QRegularExpression(QStringLiteral("[=:]")));
    if (cut < 0 || line.contains(QLatin1String("not found")))
        return QString();
    return line.mid(cut + 1).trimmed();
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint MwmHintsFunctions = 1;
constexpr uint MwmHintsDecorations = 2;
constexpr uint MwmFuncAll = 0x01, MwmFuncMinimize = 0x08, MwmFuncMaximize = 0x10,
               MwmFuncClose = 0x20;
constexpr uint MwmDecorAll = 0x01, MwmDecorTitle = 0x08, MwmDecorMenu = 0x10,
               MwmDecorMinimize = 0x20, MwmDecorMaximize = 0x40;

QList<uint> motifHints(const QWidget *window)
{
    QList<uint> values;
    for (const QString &value : windowProperty(window, QStringLiteral("_MOTIF_WM_HINTS"))
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        values << value.trimmed().toUInt(&ok, 16);
        if (!ok)
            return {};
    }
    return values;
}

} // namespace

class TestSignInLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passwordMasks_data();
    void passwordMasks();
    void textBoxColours_data();
    void textBoxColours();
    void rememberTickIsRed_data();
    void rememberTickIsRed();
    void titleBarBoxes_data();
    void titleBarBoxes();
    void minimizedComesBack_data();
    void minimizedComesBack();

private:
    DemoService m_service;
    SignInFixture m_fixture;
};

void TestSignInLook::initTestCase()
{
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
}

void TestSignInLook::cleanupTestCase()
{
    closeMainFrame();
}

void TestSignInLook::init()
{
    m_fixture.beginTest(m_service.baseUrl());
    // Each case starts as the program does: its first sign-in window brings the skin.
    qApp->setStyleSheet(QString());
}

void TestSignInLook::cleanup()
{
    closeAllWindows();
}

void TestSignInLook::passwordMasks_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<Box>("box");
    QTest::newRow("sign-in, first load") << Scene::SignInFirst << Box::Upass;
    QTest::newRow("sign-up, password") << Scene::SignUp << Box::Upass;
    QTest::newRow("sign-up, confirmation") << Scene::SignUp << Box::CfgPass;
    QTest::newRow("sign-in after the back link") << Scene::SignInAfterBack << Box::Upass;
    QTest::newRow("sign-in after a sign-up") << Scene::SignInAfterSignUp << Box::Upass;
}

// Every character of a password box is drawn as "*": the box looks exactly like a box of the
// same font and colours that holds as many "*".
void TestSignInLook::passwordMasks()
{
    QFETCH(Scene, scene);
    QFETCH(Box, box);
    MessageRecorder boxes(m_fixture.context);
    QWidget *window = reach(scene, m_fixture, boxes);
    QVERIFY(window);
    QLineEdit *password = boxOf(window, box);
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    if (password->text().isEmpty())
        password->setText(QStringLiteral("abc1234"));
    QVERIFY(!password->hasFocus()); // no cursor drawn in it

    QLineEdit *reference = makeTextBox(window, QStringLiteral("参照"), {});
    reference->setFont(password->font());
    reference->setPalette(password->palette());
    reference->setGeometry(password->geometry());
    reference->setText(QString(password->text().size(), QLatin1Char('*')));
    reference->show();

    const QImage drawn = shot(password);
    const QImage stars = shot(reference);
    delete reference;
    const int differing = differingPixels(drawn, stars);
    if (differing) {
        saveShot(drawn, QStringLiteral("mask-%1.png").arg(QTest::currentDataTag()));
        saveShot(stars, QStringLiteral("mask-%1-reference.png").arg(QTest::currentDataTag()));
    }
    QVERIFY2(
        differing == 0,
        qPrintable(
            QStringLiteral("%1 pixels differ from \"*\" drawn in the same box").arg(differing)));
}

void TestSignInLook::textBoxColours_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<Box>("box");
    QTest::newRow("sign-in, user name") << Scene::SignInFirst << Box::Uname;
    QTest::newRow("sign-in, password") << Scene::SignInFirst << Box::Upass;
    QTest::newRow("sign-up, user name") << Scene::SignUp << Box::Uname;
    QTest::newRow("sign-up, password") << Scene::SignUp << Box::Upass;
    QTest::newRow("sign-up, confirmation") << Scene::SignUp << Box::CfgPass;
    QTest::newRow("sign-up, contact") << Scene::SignUp << Box::UInfo;
    QTest::newRow("sign-in again, user name") << Scene::SignInAfterBack << Box::Uname;
    QTest::newRow("sign-in again, password") << Scene::SignInAfterBack << Box::Upass;
}

// Light grey back colour (224, 224, 224) and black text, whatever the skin.
void TestSignInLook::textBoxColours()
{
    QFETCH(Scene, scene);
    QFETCH(Box, box);
    MessageRecorder boxes(m_fixture.context);
    QWidget *window = reach(scene, m_fixture, boxes);
    QVERIFY(window);
    QLineEdit *field = boxOf(window, box);
    QVERIFY(field);
    field->setText(QStringLiteral("MWM"));
    window->setFocus(); // no cursor in the box
    const QImage image = shot(field);
    const QColor back = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
    QCOMPARE(back, QColor(224, 224, 224));
    // The text's strokes, the darkest pixels where the text stands: black, smoothed against
    // the grey at most (a password's thin "*" never reaches full black), never a colour.
    const QColor ink = darkest(image.copy(4, 4, image.width() / 2, image.height() - 8));
    const int spread = qMax(ink.red(), qMax(ink.green(), ink.blue())) -
                       qMin(ink.red(), qMin(ink.green(), ink.blue()));
    QVERIFY2(ink.lightness() < 60 && spread <= 8, qPrintable(ink.name()));
}

void TestSignInLook::rememberTickIsRed_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::newRow("first load") << Scene::SignInFirst;
    QTest::newRow("after the back link") << Scene::SignInAfterBack;
}

// The remember mark "√" is drawn in red.
void TestSignInLook::rememberTickIsRed()
{
    QFETCH(Scene, scene);
    WriteRememberedSignIn(m_fixture.context, QStringLiteral("olduser"), QStringLiteral("oldpass"),
                          RememberMark);
    MessageRecorder boxes(m_fixture.context);
    QWidget *window = reach(scene, m_fixture, boxes);
    QVERIFY(window);
    ToggleLabel *tick = qobject_cast<Login *>(window)->rememberToggle();
    QCOMPARE(tick->text(), RememberMark);
    const QImage image = shot(tick);
    const int red = redPixels(image);
    if (red < 4)
        saveShot(image.scaled(image.size() * 8),
                 QStringLiteral("tick-%1.png").arg(QTest::currentDataTag()));
    QVERIFY2(red >= 4, qPrintable(QStringLiteral("%1 red pixels in the mark").arg(red)));
    // Without the mark the toggle shows no red at all.
    tick->setCaption(QString());
    QCOMPARE(redPixels(shot(tick)), 0);
}

void TestSignInLook::titleBarBoxes_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::newRow("sign-in") << Scene::SignInFirst;
    QTest::newRow("sign-up") << Scene::SignUp;
    QTest::newRow("sign-in after the back link") << Scene::SignInAfterBack;
}

// No minimize box and no maximize box; the system menu and the close box. The window's own
// flags are what Qt's title bar on Wayland draws; the X hints are what a window manager reads.
void TestSignInLook::titleBarBoxes()
{
    QFETCH(Scene, scene);
    MessageRecorder boxes(m_fixture.context);
    QWidget *window = reach(scene, m_fixture, boxes);
    QVERIFY(window);
    const Qt::WindowFlags flags = window->windowHandle()->flags();
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowFullscreenButtonHint | Qt::FramelessWindowHint)));
    QVERIFY(flags & Qt::CustomizeWindowHint); // exactly these boxes, not the platform's default
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(window->minimumSize(), window->maximumSize());

    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("the window manager's view needs X11");
    const QList<uint> hints = motifHints(window);
    QCOMPARE(hints.size(), 5);
    QVERIFY(hints[0] & MwmHintsFunctions);
    QVERIFY(hints[0] & MwmHintsDecorations);
    QVERIFY2(!(hints[1] & (MwmFuncAll | MwmFuncMinimize | MwmFuncMaximize)),
             qPrintable(QString::number(hints[1], 16)));
    QVERIFY(hints[1] & MwmFuncClose);
    QVERIFY2(!(hints[2] & (MwmDecorAll | MwmDecorMinimize | MwmDecorMaximize)),
             qPrintable(QString::number(hints[2], 16)));
    QVERIFY(hints[2] & MwmDecorTitle);
    QVERIFY(hints[2] & MwmDecorMenu);

    // What the window manager makes of them. Openbox offers minimizing for every normal
    // window whatever its hints (minimizedComesBack), so that action is not looked at here.
    QString actions;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(actions = windowProperty(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"))).isEmpty(),
        10000);
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
}

void TestSignInLook::minimizedComesBack_data()
{
    titleBarBoxes_data();
}

// A window manager that minimizes the window anyway, as openbox does from its own title bar,
// gets it back at once: without a minimize box nothing brings it back where no task bar
// shows it.
void TestSignInLook::minimizedComesBack()
{
    QFETCH(Scene, scene);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KELVO_SKIP_ENV("asks the X11 window manager to minimize");
    MessageRecorder boxes(m_fixture.context);
    QWidget *window = reach(scene, m_fixture, boxes);
    QVERIFY(window);
    QSignalSpy states(window->windowHandle(), &QWindow::windowStateChanged);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"),
                                                           QString::number(window->winId())}),
             0);
    const auto wasMinimized = [&states] {
        for (const QList<QVariant> &state : std::as_const(states))
            if (state.value(0).value<Qt::WindowState>() == Qt::WindowMinimized)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(wasMinimized(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!(window->windowState() & Qt::WindowMinimized), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(windowProperty(window, QStringLiteral("WM_STATE"))
                                 .contains(QLatin1String("window state: Normal")),
                             10000);
    QVERIFY(!windowProperty(window, QStringLiteral("_NET_WM_STATE"))
                 .contains(QLatin1String("_NET_WM_STATE_HIDDEN")));
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    TestSignInLook t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_signinlook.moc"
