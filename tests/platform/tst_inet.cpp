#include "platform/Inet.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <memory>

using namespace kelvo;
using test::ScriptedHttpServer;

namespace {

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

} // namespace

class TestInet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void decodesBodyFromGbkWhateverTheStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("body");
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xd6\xd0ok")
                             << QString::fromUtf8("中ok");
        QTest::newRow("500 page still a body")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror")
            << QStringLiteral("error");
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("no length, closed")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok") << QStringLiteral("ok");
        QTest::newRow("not valid GBK")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\xff\x6f\xd6")
            << QString(QChar::ReplacementCharacter) + "o" + QChar(QChar::ReplacementCharacter);
    }
    void decodesBodyFromGbkWhateverTheStatus()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, body);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        Inet inet;
        const TransferResult result = inet.OpenURL(server.baseUrl() + "soft.asp?do=login");
        QCOMPARE(result.status, TransferStatus::Ok);
        QCOMPARE(result.body, body);
        QCOMPARE(server.requestLines().value(0), QByteArray("GET /soft.asp?do=login HTTP/1.1"));
    }

    void refusedConnectionFails()
    {
        Inet inet;
        QCOMPARE(inet.OpenURL(closedPortUrl() + "soft.asp").status, TransferStatus::Failed);
        QVERIFY(!inet.isBusy());
    }

    void silentServerTimesOutAndKeepsTheLoopRunning()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        Inet inet(nullptr, 700);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QCOMPARE(inet.OpenURL(server.baseUrl() + "soft.asp").status, TransferStatus::TimedOut);
        QVERIFY2(ticks >= 5, "events must be served while the request waits");
    }

    void oversizedBodyIsRefusedWithoutReadingIt_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("Content-Length over the limit") << true;
        QTest::newRow("streamed without length") << false;
    }
    void oversizedBodyIsRefusedWithoutReadingIt()
    {
        QFETCH(bool, announced);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        const qint64 huge = 100 * 1024 * 1024;
        if (announced) {
            server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(huge) +
                               "\r\n\r\n" + QByteArray(200 * 1024, 'x'));
        } else {
            server.setMode(ScriptedHttpServer::Mode::Huge);
            server.setHugeBytes(huge);
        }
        Inet inet;
        const TransferResult result = inet.OpenURL(server.baseUrl() + "soft.asp");
        QCOMPARE(result.status, TransferStatus::TooLarge);
        QVERIFY(result.body.isEmpty());
        QVERIFY2(server.bytesSent() < huge / 4, "the rest of the body must not be read");
    }

    void bodyAtTheLimitArrivesWhole()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody(QByteArray(Inet::DefaultBodyLimit, 'a'));
        Inet inet;
        const TransferResult result = inet.OpenURL(server.baseUrl() + "x.asp");
        QCOMPARE(result.status, TransferStatus::Ok);
        QCOMPARE(result.body.size(), Inet::DefaultBodyLimit);
    }

    void cancelFromAnotherHandlerAbandonsTheRunningTransfer()
    {
        ScriptedHttpServer silent;
        QVERIFY(silent.listen());
        silent.setMode(ScriptedHttpServer::Mode::Silent);
        ScriptedHttpServer answering;
        QVERIFY(answering.listen());
        answering.setBody("ok");

        Inet inet;
        TransferResult second;
        // A second click arrives while the first request waits: it cancels and starts anew.
        QTimer::singleShot(100, [&] {
            inet.Cancel();
            second = inet.OpenURL(answering.baseUrl() + "soft.asp");
        });
        const TransferResult first = inet.OpenURL(silent.baseUrl() + "soft.asp");
        QCOMPARE(first.status, TransferStatus::Cancelled);
        QCOMPARE(second.status, TransferStatus::Ok);
        QCOMPARE(second.body, QStringLiteral("ok"));
        QVERIFY(!inet.isBusy());
    }

    void controlDestroyedWhileWaitingEndsCleanly()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        auto *owner = new QObject;
        auto *inet = new Inet(owner);
        QTimer::singleShot(100, [owner] { delete owner; }); // the window closes meanwhile
        QCOMPARE(inet->OpenURL(server.baseUrl() + "soft.asp").status, TransferStatus::Cancelled);
    }

    void cancelWithNothingRunningDoesNothing()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        Inet inet;
        inet.Cancel();
        QCOMPARE(inet.OpenURL(server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
        inet.Cancel();
        QCOMPARE(inet.OpenURL(server.baseUrl() + "a.asp").status, TransferStatus::Ok);
    }

    void trickleWithinTheTimeOutArrives()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Trickle);
        server.setTrickleIntervalMs(5);
        server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        Inet inet;
        QCOMPARE(inet.OpenURL(server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestInet)
#include "tst_inet.moc"
