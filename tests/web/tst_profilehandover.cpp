// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The sign-in beside another copy whose sign-in window warms the persistent browser profile:
// the main frame's module hands back at once, and the frame opens once that copy has let go of
// the profile, or a few seconds later at most; nothing waits inside the call meanwhile. The
// other copy's claim is held by a process of the test's own (flock), so the test lets go of it
// when it chooses.
#include "browser/BrowserEngine.h"
#include "FormsFixture.h"
#include "lock/SingleInstanceLock.h"
#include "LogCapture.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

class TestProfileHandOver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void frameOpensOnceTheWarmCopyLetsGo_data();
    void frameOpensOnceTheWarmCopyLetsGo();

private:
    bool holdClaim();

    SignInFixture m_fixture;
    QProcess m_claim;
};

void TestProfileHandOver::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        QSKIP("needs flock (util-linux)");
    m_fixture.context.setServiceRoot(closedLoopbackRoot());
    m_fixture.context.setSignedInUser(QStringLiteral("kelvo01"));
}

void TestProfileHandOver::cleanup()
{
    m_claim.closeWriteChannel();
    if (!m_claim.waitForFinished(5000))
        m_claim.kill();
    // The frame goes for good, and with it the profile and the single-instance name.
    closeMainFrame();
}

bool TestProfileHandOver::holdClaim()
{
    const QString file =
        SingleInstanceLock::folder() + QLatin1Char('/') + BrowserEngine::warmUpClaim() + ".lock";
    // flock holds the lock itself (not its command) until cat sees its input end.
    m_claim.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--close"),
                                            file, QStringLiteral("cat")});
    return m_claim.waitForStarted(5000) &&
           QTest::qWaitFor(
               [] { return SingleInstanceLock().isHeldElsewhere(BrowserEngine::warmUpClaim()); },
               10000);
}

void TestProfileHandOver::frameOpensOnceTheWarmCopyLetsGo_data()
{
    QTest::addColumn<bool>("letsGo");
    QTest::newRow("the warm copy lets go") << true;
    QTest::newRow("the warm copy never lets go") << false;
}

void TestProfileHandOver::frameOpensOnceTheWarmCopyLetsGo()
{
    QFETCH(bool, letsGo);
    QVERIFY(holdClaim());
    LogCapture log;
    // Typed while the hand-over runs: it reaches the window at once.
    QLineEdit typing;
    typing.show();
    QVERIFY(QTest::qWaitForWindowExposed(&typing));

    QVERIFY(m_fixture.mainFrame.showMainFrame());
    // Handed back while the other copy still holds the profile: the frame is not there yet, and
    // the event loop is the program's own.
    QVERIFY(!mainFrameShown());
    QVERIFY(SingleInstanceLock().isHeldElsewhere(BrowserEngine::warmUpClaim()));
    QCoreApplication::postEvent(
        &typing, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    QTRY_COMPARE(typing.text(), QStringLiteral("a"));
    QVERIFY(!mainFrameShown());
    if (letsGo) {
        m_claim.closeWriteChannel();
        QVERIFY(m_claim.waitForFinished(5000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 20000);
    const QStringList gaveUp = log.texts(QStringLiteral("kelvo.browser"), QtWarningMsg)
                                   .filter(QStringLiteral("has not let go"));
    QCOMPARE(gaveUp.size(), letsGo ? 0 : 1);
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestProfileHandOver t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_profilehandover.moc"
