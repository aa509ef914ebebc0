// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A root or an option that keeps the real program from starting: said on stderr, and in a box
// where no terminal shows stderr (a program started from a desktop launcher).
#include "EnvironmentSkip.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The program's visible top-level windows, by the window manager's view.
QStringList windowsOf(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished(10000);
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QString windowName(const QString &id)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
    name.waitForFinished(10000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

} // namespace

class TestStartupProblem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        kelvo::test::prepareEnvironment();
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
            KELVO_SKIP_ENV("needs the test session's display, xdotool and wmctrl");
    }

    void boxWithoutTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("root without a host")
            << QStringList{"--service-url", "http:///"} << "names no host";
        QTest::newRow("root with a query")
            << QStringList{"--service-url", "http://127.0.0.1:1/?a=/"} << "must not have a query";
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << "no-such-option";
    }
    // stderr is a pipe here, as it is for a launcher: the box stands until it is closed, and
    // the program then ends with status 2.
    void boxWithoutTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QProcess program;
        program.start(QStringLiteral(KELVO_PROGRAM_EXE), arguments);
        QVERIFY(program.waitForStarted());
        QStringList windows;
        QElapsedTimer waited;
        waited.start();
        while ((windows = windowsOf(program.processId())).isEmpty() && waited.elapsed() < 30000 &&
               program.state() == QProcess::Running)
            QTest::qWait(100);
        QVERIFY2(!windows.isEmpty(), qPrintable(QStringLiteral("no window after %1 ms, program %2")
                                                    .arg(waited.elapsed())
                                                    .arg(program.state())));
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windowName(windows.constFirst()), QStringLiteral("Kelvo锐析系统"));
        // It waits for the user.
        QVERIFY(!program.waitForFinished(500));
        QProcess::execute(QStringLiteral("wmctrl"),
                          {QStringLiteral("-i"), QStringLiteral("-c"), windows.constFirst()});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // From a terminal the line on stderr is enough: no box, the program ends at once.
    void noBoxInTerminal()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            KELVO_SKIP_ENV("needs script(1) for a terminal");
        QProcess terminal;
        terminal.start(QStringLiteral("script"),
                       {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                        QStringLiteral("'%1' --service-url http:///").arg(KELVO_PROGRAM_EXE),
                        QStringLiteral("/dev/null")});
        QVERIFY(terminal.waitForFinished(30000));
        QCOMPARE(terminal.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(terminal.readAllStandardOutput()).contains("names no host"));
    }
};

QTEST_GUILESS_MAIN(TestStartupProblem)
#include "tst_startupproblem.moc"
