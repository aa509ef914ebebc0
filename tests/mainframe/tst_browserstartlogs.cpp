// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The real program's standard error while its sign-in window starts the browser: Qt WebEngine's
// report of its start and its note on the sandbox only where the user's logging rules ask;
// Chromium's own log lines and the engine's warning that it found no OpenGL only with
// kelvo.browser.debug on, or where the user's own Chromium flags ask for them.
#include "BrowserEnvironment.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest.at(1).toLongLong() : -1;
}

// A page renderer among the program's descendants: the browser has started.
bool rendererRunning(qint64 root)
{
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : all) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toLongLong() <= 0 || !cmdline.open(QIODevice::ReadOnly) ||
            !cmdline.readAll().contains("--type=renderer"))
            continue;
        for (qint64 up = parentOf(pid); up > 1; up = parentOf(QString::number(up))) {
            if (up == root)
                return true;
        }
    }
    return false;
}

} // namespace

class TestBrowserStartLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onlyWhenAskedFor_data();
    void onlyWhenAskedFor();
};

void TestBrowserStartLogs::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test session's display");
}

namespace {

// A flag of the user's that Chromium cannot read: it says so in a log line of its own, "[pid:tid:
// time:ERROR:display.cc(51)] Failed to parse the default device scale factor:x".
const QString UnreadableFlag = QStringLiteral("--force-device-scale-factor=x");

} // namespace

void TestBrowserStartLogs::onlyWhenAskedFor_data()
{
    QTest::addColumn<QString>("rules");   // QT_LOGGING_RULES; empty: not set
    QTest::addColumn<QString>("flags");   // QTWEBENGINE_CHROMIUM_FLAGS; empty: not set
    QTest::addColumn<bool>("report");     // "qt.webenginecontext: … GL Type: …"
    QTest::addColumn<bool>("sandbox");    // "Sandboxing disabled by user."
    QTest::addColumn<bool>("chromium");   // Chromium's lines, its error on the flag among them
    QTest::addColumn<bool>("noGraphics"); // "No suitable graphics backend found", where no OpenGL
    QTest::newRow("by default") << QString() << UnreadableFlag << false << false << false << false;
    QTest::newRow("the report asked for")
        << "qt.webenginecontext.info=true" << UnreadableFlag << true << false << false << false;
    QTest::newRow("the sandbox note asked for")
        << "default.info=true" << UnreadableFlag << false << true << false << false;
    QTest::newRow("both, in the environment's form")
        << "qt.webenginecontext.info=true;default.info=true" << QString() << true << true << false
        << false;
    QTest::newRow("the browser's debug")
        << "kelvo.browser.debug=true" << UnreadableFlag << false << false << true << true;
    QTest::newRow("every category of the program")
        << "kelvo.*=true" << UnreadableFlag << false << false << true << true;
    QTest::newRow("the user's own log level")
        << QString() << UnreadableFlag + QStringLiteral(" --log-level=0") << false << false << true
        << false;
}

void TestBrowserStartLogs::onlyWhenAskedFor()
{
    QFETCH(QString, rules);
    QFETCH(QString, flags);
    QFETCH(bool, report);
    QFETCH(bool, sandbox);
    QFETCH(bool, chromium);
    QFETCH(bool, noGraphics);
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char *folder : {"home", "runtime", "bin"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("runtime"))), 0700) == 0);
    // The program with its module beside it, in a folder of its own.
    const QString program = dir.filePath(QStringLiteral("bin/kelvo"));
    QVERIFY(QFile::copy(QStringLiteral(KELVO_PROGRAM_EXE), program));
    QVERIFY(QFile::copy(QStringLiteral(KELVO_MAINFRAME_MODULE),
                        dir.filePath(QStringLiteral("bin/kelvo-mainframe.so"))));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("QT_LOGGING_CONF"));
    // The sandbox is off as it is for root, whoever runs the test.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (rules.isEmpty())
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
    else
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    if (flags.isEmpty())
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    else
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setReadChannel(QProcess::StandardError);
    // The sign-in window's warm-up starts the browser.
    copy.start(program, {QStringLiteral("--service-url"), kelvo::test::closedLoopbackRoot()});
    QVERIFY(copy.waitForStarted(5000));
    QByteArray log;
    const auto started = [&] {
        log += copy.readAllStandardError();
        return rendererRunning(copy.processId());
    };
    QVERIFY2(QTest::qWaitFor(started, 30000), log.constData());
    QTest::qWait(500);
    copy.kill();
    copy.waitForFinished(5000);
    log += copy.readAllStandardError();

    QCOMPARE(log.contains("qt.webenginecontext:"), report);
    QCOMPARE(log.contains("\nGL Type:"), report);
    QCOMPARE(log.contains("Sandboxing disabled by user."), sandbox);
    // "[12:12:0103/031902.142374:ERROR:display.cc(51)] …", from any of the browser's processes.
    static const QRegularExpression chromiumLine(
        QStringLiteral("^\\[\\d+:\\d+:\\d{4}/\\d{6}\\.\\d+:[A-Z]+[0-9]*:[^\\]]+\\] "),
        QRegularExpression::MultilineOption);
    const QString text = QString::fromLocal8Bit(log);
    QVERIFY2(text.contains(chromiumLine) == chromium, log.constData());
    if (chromium && !flags.isEmpty())
        QVERIFY2(log.contains("Failed to parse the default device scale factor:x"),
                 log.constData());
    // Only where the browser finds no OpenGL to draw with.
    const bool withoutOpenGL = !kelvo::browserMayUseOpenGL();
    QVERIFY2(log.contains("No suitable graphics backend found") == (noGraphics && withoutOpenGL),
             log.constData());
}

int main(int argc, char **argv)
{
    kelvo::test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    TestBrowserStartLogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserstartlogs.moc"
