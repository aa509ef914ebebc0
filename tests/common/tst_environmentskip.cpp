// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A skip for want of what the test session brings: a skip outside the session, a failure inside
// it. The test that skips runs in a child process, whose verdict is read from its output.
#include "EnvironmentSkip.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace {

const char ChildArgument[] = "--skipping-child";
const char Reason[] = "needs a display of the test's own";

class SkippingChild : public QObject
{
    Q_OBJECT
private slots:
    void needsTheSession()
    {
        KELVO_SKIP_ENV(Reason);
        QFAIL("went on after the skip");
    }
};

} // namespace

class TestEnvironmentSkip : public QObject
{
    Q_OBJECT
private slots:
    void verdictDependsOnTheSession_data()
    {
        QTest::addColumn<QByteArray>("session"); // KELVO_IN_SESSION; empty: not set
        QTest::addColumn<int>("exitCode");       // QtTest's: the number of failures
        QTest::addColumn<QByteArray>("verdict");
        QTest::newRow("outside the session") << QByteArray() << 0 << QByteArray("SKIP   : ");
        QTest::newRow("inside the session") << QByteArray("1") << 1 << QByteArray("FAIL!  : ");
        QTest::newRow("another value is outside")
            << QByteArray("0") << 0 << QByteArray("SKIP   : ");
    }
    void verdictDependsOnTheSession()
    {
        QFETCH(QByteArray, session);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, verdict);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (session.isEmpty())
            env.remove(QStringLiteral("KELVO_IN_SESSION"));
        else
            env.insert(QStringLiteral("KELVO_IN_SESSION"), QString::fromLatin1(session));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildArgument)});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        const QByteArray line = verdict + "SkippingChild::needsTheSession()";
        QVERIFY2(output.contains(line), output.constData());
        QVERIFY2(output.contains(Reason), output.constData());
        QVERIFY2(!output.contains("went on after the skip"), output.constData());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], ChildArgument) == 0) {
        SkippingChild child;
        return QTest::qExec(&child, 1, argv);
    }
    TestEnvironmentSkip test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_environmentskip.moc"
