// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FormsFixture.h"
#include "KeyringTestSupport.h"
#include "TestEnvironment.h"

#include "signin/Login.h"
#include "store/RememberedSignIn.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <QWindow>

#include <sodium.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString RememberedName = QStringLiteral("alice1");
const QString RememberedPassword = QStringLiteral("oldpass1");
const QString CloseChildArgument = QStringLiteral("--close-while-the-keyring-is-asked");

// A Secret Service that takes every call and never answers: a keyring still starting, or one
// behind a prompt of its own.
class SilentSecretService : public QDBusVirtualObject
{
public:
    ~SilentSecretService() override { QDBusConnection::disconnectFromBus(connectionName()); }
    static QString connectionName() { return QStringLiteral("silent"); }

    bool start(const QString &busAddress)
    {
        QDBusConnection connection = QDBusConnection::connectToBus(busAddress, connectionName());
        return connection.isConnected() &&
               connection.registerVirtualObject(QStringLiteral("/"), this,
                                                QDBusConnection::SubPath) &&
               connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        if (++calls == 1 && firstCall)
            firstCall();
        return true;
    }

    int calls = 0;
    std::function<void()> firstCall;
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

// The child process of closingWhileTheKeyringIsAskedEndsTheProgram: the sign-in window with a
// password sealed under a keyring that never answers, closed the way a desktop's close box
// reaches Qt while the keyring is asked. Exit code 42 when the program ended by itself.
int runCloseChild()
{
    SignInFixture fixture;
    SilentSecretService keyring;
    if (!writeRemembered(fixture.context.iniPath(),
                         keyringtest::sealedBy(QByteArray(32, 'k'), RememberedPassword)) ||
        !keyring.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")))
        return 3;
    Login &login = fixture.flow.login();
    QPointer<Login> window = &login;
    keyring.firstCall = [window] {
        QTimer::singleShot(100, window, [window] {
            if (window->windowHandle())
                window->windowHandle()->close();
        });
    };
    login.show();
    const int code = QApplication::exec();
    if ((window && window->isVisible()) || keyring.calls == 0)
        return 4;
    return code == 0 ? 42 : 1;
}

} // namespace

// A remembered password sealed under the keyring is opened after the sign-in window has
// shown: the window never waits for the keyring (or its prompt) before the user sees it.
class TestLoginKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowShowsBeforeTheKeyringAnswers();
    void closingWhileTheKeyringIsAskedEndsTheProgram();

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
    SilentSecretService keyring;
    QVERIFY(keyring.start(m_bus.address()));
    // A password sealed under a keyring key, as an earlier sign-in left it.
    QVERIFY(writeRemembered(m_fixture->context.iniPath(),
                            QStringLiteral("K1R.7xNHv1AqQvZfYbTqLWl3gGhU2Tq0rYzqvE0eNw4Aq7nGgm2cM-"
                                           "p8Z6Qwhc0fEyHc3A")));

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
    // Then it is asked; a seal it cannot open leaves the box empty.
    QTRY_VERIFY_WITH_TIMEOUT(keyring.calls > 0, 5000);
    QTest::qWait(3500);
    QCOMPARE(login.passwordBox()->text(), QString());
    login.removeEventFilter(&paints);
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

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    if (argc == 2 && app.arguments().at(1) == CloseChildArgument)
        return runCloseChild();
    app.setQuitOnLastWindowClosed(false);
    TestLoginKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginkeyring.moc"
