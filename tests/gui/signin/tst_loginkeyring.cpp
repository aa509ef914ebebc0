// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FormsFixture.h"
#include "KeyringTestSupport.h"
#include "SilentSecretService.h"
#include "TestEnvironment.h"

#include "signin/Login.h"
#include "store/RememberedSignIn.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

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

} // namespace

// A remembered password sealed under the keyring is opened after the sign-in window has
// shown: the window never waits for the keyring (or its prompt) before the user sees it.
class TestLoginKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowShowsBeforeTheKeyringAnswers();

private:
    keyringtest::PrivateSessionBus m_bus;
    keyringtest::SilentSecretService m_service;
    std::unique_ptr<SignInFixture> m_fixture;
};

void TestLoginKeyring::initTestCase()
{
    QVERIFY2(m_bus.start(), "dbus-daemon is missing");
    QVERIFY(m_service.serveOn(m_bus.address()));
    m_fixture = std::make_unique<SignInFixture>();
}

void TestLoginKeyring::cleanupTestCase()
{
    closeAllWindows();
    m_fixture.reset();
}

void TestLoginKeyring::windowShowsBeforeTheKeyringAnswers()
{
    // A password sealed under a keyring key, as an earlier sign-in left it.
    QFile ini(m_fixture->context.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[UserInfo]\r\nUname=alice1\r\n"
              "Upass=K1R.7xNHv1AqQvZfYbTqLWl3gGhU2Tq0rYzqvE0eNw4Aq7nGgm2cM-p8Z6Qwhc0fEyHc3A\r\n"
              "RemUser=\xa1\xcc\r\n");
    ini.close();

    PaintClock paints;
    paints.clock.start();
    Login &login = m_fixture->flow.login();
    login.installEventFilter(&paints);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QTRY_VERIFY(paints.firstPaintMs >= 0);
    // The keyring takes 3 s to give up: the window was on the screen long before.
    QVERIFY2(paints.firstPaintMs < 1500, qPrintable(QString::number(paints.firstPaintMs)));
    QCOMPARE(login.userNameBox()->text(), QStringLiteral("alice1"));
    QCOMPARE(login.rememberToggle()->text(), RememberMark);
    // Then it is asked; a seal it cannot open leaves the box empty.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.calls() > 0, 5000);
    QTest::qWait(3500);
    QCOMPARE(login.passwordBox()->text(), QString());
    login.removeEventFilter(&paints);
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestLoginKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginkeyring.moc"
