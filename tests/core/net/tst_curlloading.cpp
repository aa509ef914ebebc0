// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libcurl stays out of the program's start: nothing the client needs to start brings it in,
// and a session opens it when asked to prepare, or at its first transfer, which then works.
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "TransferRun.h"

#include <QFile>
#include <QProcess>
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

QTEST_GUILESS_MAIN(TestCurlLoading)
#include "tst_curlloading.moc"
