// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A main frame module that cannot serve the program is said in the log, with the reason the
// system gave, and the sign-in window stays.
#include "LogCapture.h"
#include "MainFrameInterface.h"
#include "MainFrameLoader.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvo;

class TestModuleLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unusableModuleIsLogged_data();
    void unusableModuleIsLogged();
    void moduleRefusesAnotherVersion();

private:
    QTemporaryDir m_scratch;
};

void TestModuleLoad::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    QFile text(m_scratch.filePath(QStringLiteral("text.so")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
}

void TestModuleLoad::unusableModuleIsLogged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // part of the warning: the system's words or ours
    QTest::newRow("missing") << m_scratch.filePath(QStringLiteral("kelvo-mainframe.so"))
                             << "No such file or directory";
    QTest::newRow("not a library")
        << m_scratch.filePath(QStringLiteral("text.so")) << "file too short";
    QTest::newRow("library without the entry")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Test.so.6")
        << "has no entry";
    QTest::newRow("module of another interface version")
        << QStringLiteral(KELVO_OTHER_VERSION_MODULE)
        << QStringLiteral("refused interface version %1").arg(MainFrameInterfaceVersion);
}

void TestModuleLoad::unusableModuleIsLogged()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    test::TestContext context;
    MainFrameLoader loader(context, path);
    test::LogCapture log;
    QVERIFY(!loader.showMainFrame());
    QVERIFY(!loader.isLoaded());
    const QStringList warnings = log.texts(QStringLiteral("kelvo.module"), QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(reason) &&
                 warnings.first().contains(QFileInfo(path).fileName()),
             qPrintable(warnings.first()));
}

// The real module, asked by a program of another interface version, says so and hands back
// nothing.
void TestModuleLoad::moduleRefusesAnotherVersion()
{
    QLibrary module(QStringLiteral(KELVO_MAINFRAME_MODULE));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    const auto entry = reinterpret_cast<KelvoMainFrameEntry>(module.resolve(KELVO_MAINFRAME_ENTRY));
    QVERIFY(entry);
    test::TestContext context;
    test::LogCapture log;
    QCOMPARE(entry(MainFrameInterfaceVersion + 1, context), nullptr);
    const QStringList warnings = log.texts(QStringLiteral("kelvo.module"), QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(
                 QStringLiteral("interface version %1").arg(MainFrameInterfaceVersion + 1)),
             qPrintable(warnings.first()));
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    QApplication app(argc, argv);
    TestModuleLoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_moduleload.moc"
