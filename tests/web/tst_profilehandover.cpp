// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The sign-in beside another copy whose sign-in window warms the persistent browser profile:
// the main frame's module hands back at once, and the frame opens once that copy has let go of
// the profile, or a few seconds later at most; nothing waits inside the call meanwhile. The
// other copy's claim is held by a process of the test's own (flock), so the test lets go of it
// when it chooses.
#include "browser/BrowserEngine.h"
#include "EnvironmentSkip.h"
#include "FormsFixture.h"
#include "lock/SingleInstanceLock.h"
#include "LogCapture.h"
#include "ProcessTree.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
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
    // First: a copy warms its profile only before its frame has ever shown.
    void warmCopyLetsGoOnceItsFilesAreClosed();
    void frameOpensOnceTheWarmCopyLetsGo_data();
    void frameOpensOnceTheWarmCopyLetsGo();

private:
    bool holdClaim();
    bool hold(QProcess &holder, const QString &name);

    SignInFixture m_fixture;
    QProcess m_claim;
    QProcess m_name;
};

void TestProfileHandOver::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        KELVO_SKIP_ENV("needs flock (util-linux)");
    m_fixture.context.setServiceRoot(closedLoopbackRoot());
    m_fixture.context.setSignedInUser(QStringLiteral("kelvo01"));
}

void TestProfileHandOver::cleanup()
{
    for (QProcess *holder : {&m_claim, &m_name}) {
        holder->closeWriteChannel();
        if (holder->state() != QProcess::NotRunning && !holder->waitForFinished(5000))
            holder->kill();
    }
    // The frame goes for good, and with it the profile and the single-instance name.
    closeMainFrame();
}

bool TestProfileHandOver::holdClaim()
{
    return hold(m_claim, BrowserEngine::warmUpClaim());
}

bool TestProfileHandOver::hold(QProcess &holder, const QString &name)
{
    const QString file = SingleInstanceLock::folder() + QLatin1Char('/') + name + ".lock";
    // flock holds the lock itself (not its command) until cat sees its input end.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--close"),
                                           file, QStringLiteral("cat")});
    return holder.waitForStarted(5000) &&
           QTest::qWaitFor([&name] { return SingleInstanceLock().isHeldElsewhere(name); }, 10000);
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

// This process's open files in the persistent profile's folders.
static QStringList profileFilesOpen()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QStringList folders{data + QStringLiteral("/browser"),
                              data + QStringLiteral("/browser-cache")};
    return openFilesUnder(QCoreApplication::applicationPid(), folders);
}

// This copy's sign-in window warms the persistent profile; another copy then takes the
// single-instance name. The warm copy gives up its claim on the profile only once its files
// are closed: the copy that waits for the claim opens a profile that no other process holds.
void TestProfileHandOver::warmCopyLetsGoOnceItsFilesAreClosed()
{
    QWidget signIn;
    signIn.resize(200, 100);
    m_fixture.mainFrame.warmUpAfterFirstPaint(&signIn);
    signIn.show();
    QVERIFY(QTest::qWaitForWindowExposed(&signIn));
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen().isEmpty(), 30000);
    QVERIFY(SingleInstanceLock().isHeldElsewhere(BrowserEngine::warmUpClaim()));

    // Looked at in every turn of the event loop from here on.
    bool released = false;
    QStringList openAtRelease;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (released || SingleInstanceLock().isHeldElsewhere(BrowserEngine::warmUpClaim()))
            return;
        released = true;
        openAtRelease = profileFilesOpen();
    });
    watch.start();
    QVERIFY(hold(m_name, kelvo::Texts::AppTitle));
    QTRY_VERIFY_WITH_TIMEOUT(released, 20000);
    QVERIFY2(openAtRelease.isEmpty(), qPrintable(openAtRelease.join(QLatin1Char('\n'))));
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
