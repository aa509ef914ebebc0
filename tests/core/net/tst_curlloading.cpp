// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libcurl stays out of the program's start: nothing the client needs to start brings it in,
// and a session opens it when asked to prepare, or at its first transfer, which then works;
// it is opened from where it was found when the client was built, never found by a search.
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "TransferRun.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvo;

namespace {

bool curlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
}

} // namespace

class TestCurlLoading : public QObject
{
    Q_OBJECT
private slots:
    void clientStartsWithoutCurl();
    void nothingOpensCurlBeforeUse();
    void sessionOpensCurl_data();
    void sessionOpensCurl();
    void plantedCurlIsNotLoaded_data();
    void plantedCurlIsNotLoaded();
};

// What the dynamic loader maps for the client before its main() runs.
void TestCurlLoading::clientStartsWithoutCurl()
{
    QProcess trace;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(env);
    trace.start(QStringLiteral(KELVO_CLIENT_PROGRAM), {});
    QVERIFY(trace.waitForFinished(30000));
    const QByteArray loaded = trace.readAllStandardOutput();
    // The trace is real: the program's own libraries are in it.
    QVERIFY2(loaded.contains("libkelvo-core.so") && loaded.contains("libQt6Widgets"),
             loaded.constData());
    QVERIFY2(!loaded.contains("libcurl"), loaded.constData());
}

// A session and a transfer control made, as at the program's start, open nothing yet.
void TestCurlLoading::nothingOpensCurlBeforeUse()
{
    CookieJar jar;
    NetworkSession session(jar);
    TransferControl transfer(session);
    QVERIFY(!curlMapped());
}

void TestCurlLoading::sessionOpensCurl_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("prepared ahead") << true;
    QTest::newRow("at the first transfer") << false;
}

void TestCurlLoading::sessionOpensCurl()
{
    QFETCH(bool, prepared);
    test::ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("ok", "text/plain");
    CookieJar jar;
    NetworkSession session(jar);
    TransferControl transfer(session);
    if (prepared) {
        session.prepare();
        session.prepare(); // once is enough
    }
    const TransferResult result = test::runTransfer(transfer, service.baseUrl() + "soft.asp");
    QCOMPARE(result.status, TransferStatus::Ok);
    QCOMPARE(result.body, QStringLiteral("ok"));
    QVERIFY(curlMapped());
}

void TestCurlLoading::plantedCurlIsNotLoaded_data()
{
    QTest::addColumn<QString>("libraryPath"); // LD_LIBRARY_PATH; none when null
    QTest::newRow("the build tree's own search path") << QString();
    QTest::newRow("an empty entry in LD_LIBRARY_PATH") << QStringLiteral("/nonexistent:");
    QTest::newRow("the current folder in LD_LIBRARY_PATH") << QStringLiteral(".");
}

// A libcurl.so.4 in the folder the client starts from never runs: curl comes from where it was
// found when the client was built, whatever the search path.
void TestCurlLoading::plantedCurlIsNotLoaded()
{
    QFETCH(QString, libraryPath);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString planted = here.filePath(QStringLiteral("libcurl.so.4"));
    const QString mark = here.filePath(QStringLiteral("planted-library-ran"));
    QVERIFY(QFile::copy(QStringLiteral(KELVO_PLANTED_CURL), planted));
    // The plant is live: loaded, it leaves its mark.
    {
        QLibrary plant(planted);
        QVERIFY2(plant.load(), qPrintable(plant.errorString()));
        QVERIFY(QFile::remove(mark));
        plant.unload();
    }

    QProcess probe;
    probe.setWorkingDirectory(here.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    if (!libraryPath.isNull())
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KELVO_CURL_PROBE), {});
    QVERIFY(probe.waitForFinished(30000));
    const QList<QByteArray> said = probe.readAllStandardOutput().trimmed().split('\n');
    QVERIFY2(!QFile::exists(mark), "the planted libcurl.so.4 was loaded");
    QCOMPARE(said.value(0), QByteArray("opened"));
    const QString system =
        QFileInfo(QStringLiteral(KELVO_CURL_LIBDIR "/libcurl.so.4")).canonicalFilePath();
    QVERIFY(!system.isEmpty());
    QCOMPARE(said.mid(1), QList<QByteArray>{QFile::encodeName(system)});
}

QTEST_GUILESS_MAIN(TestCurlLoading)
#include "tst_curlloading.moc"
