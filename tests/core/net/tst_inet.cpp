// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "net/CookieJar.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "service/Addresses.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <memory>

using namespace kelvo;
using test::ScriptedHttpServer;

namespace {

// An environment variable set for one test and put back afterwards.
class ScopedEnv
{
public:
    // The members are initialised before the body runs, so the old state is read before qputenv()
    // overwrites it.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A variable that was not set before is removed again, since a reader can tell an unset
    // variable from an empty one.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must live as long as the object. The tests here pass
    // string literals.
    const char *m_name;
    // qgetenv() returns an empty array for an unset variable and for an empty one, so the old
    // value alone could not tell the destructor what to do.
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Drives TransferControl::fetch() against scripted servers on the loopback address and checks the
// status, the decoded body and what the server received. fetch() hands its result back directly
// but serves events while it waits, and several tests use timers to act in that time. Each test
// makes its own control, while the cookie jar is shared by all of them.
class TestInet : public QObject
{
    Q_OBJECT
    // The cookies every request of this program sends and every reply sets.
    CookieJar m_jar;

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void decodesBodyFromGbkWhateverTheStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("body");
        // Content-Length counts bytes, not characters: 中 takes two bytes in GBK, so four bytes
        // become a body of three characters.
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xd6\xd0ok")
                             << QString::fromUtf8("中ok");
        // An HTTP error status is still a complete answer. The transfer is Ok and the page is
        // handed on, as in the 4xx and 503 rows below.
        QTest::newRow("500 page still a body")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror")
            << QStringLiteral("error");
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("400") << QByteArray(
                                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        // This 407 comes from the service itself and is treated like any other status.
        QTest::newRow("407") << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                           "Content-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("418") << QByteArray(
                                    "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("503 without reason")
            << QByteArray("HTTP/1.1 503\r\nContent-Length: 2\r\n\r\nno") << QStringLiteral("no");
        // Two chunks of one byte each make up "ok". The chunk extension and the trailer after the
        // zero chunk must not leak into the body.
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\no\r\n"
                          "1;ext=1\r\nk\r\n0\r\nTrailer: x\r\n\r\n")
            << QStringLiteral("ok");
        // The zeros change nothing about the value, so this is a chunk of 2 bytes, and a size made
        // of zeros alone ends the body.
        QTest::newRow("chunk sizes with leading zeros")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "0000000000000000002\r\nok\r\n00000000000000000000\r\n\r\n")
            << QStringLiteral("ok");
        // The interim reply has no body and is not the answer; reading goes on to the 200 that
        // follows.
        QTest::newRow("100 Continue first")
            << QByteArray(
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << QStringLiteral("ok");
        QTest::newRow("bare line feeds")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << QStringLiteral("ok");
        // Seven bytes follow the head, but the announced length takes only the first two.
        QTest::newRow("bytes beyond the length are not the body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA")
            << QStringLiteral("ok");
        // With neither a length nor chunks, the closing of the connection marks the end of the
        // body.
        QTest::newRow("no length, closed")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok") << QStringLiteral("ok");
        // 0xFF starts no character and the final 0xD6 lacks its second byte, so each becomes one
        // replacement character, while 0x6F between them stays "o". Bad bytes in the text do not
        // make the reply malformed.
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
        TransferControl transfer(m_jar);
        const TransferResult result = transfer.fetch(server.baseUrl() + "soft.asp?do=login");
        QCOMPARE(result.status, TransferStatus::Ok);
        QCOMPARE(result.body, body);
        // value(0) gives an empty array when no request arrived, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(server.requestLines().value(0), QByteArray("GET /soft.asp?do=login HTTP/1.1"));
    }

    // What goes on the wire is the composed address byte for byte, under any root.
    void requestGoesOutAsComposed_data()
    {
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("value");
        QString everyByte;
        // Counts from 1 to 0x7F, which gives 127 characters including the control ones; the row
        // adds two that are not ASCII.
        for (char16_t c = 1; c < 0x80; ++c)
            everyByte += QChar(c);
        QTest::newRow("every ASCII character, 中 and √")
            << false << "" << everyByte + QString::fromUtf8("中√");
        QTest::newRow("a root with a folder") << false << "k/" << QStringLiteral("a b&c=d");
        // Each of these four characters has a meaning of its own in an address, so each must
        // arrive as part of the value.
        QTest::newRow("an IPv6 root") << true << "" << QStringLiteral("%/?#");
    }
    void requestGoesOutAsComposed()
    {
        QFETCH(bool, ipv6);
        QFETCH(QString, folder);
        QFETCH(QString, value);
        ScriptedHttpServer server;
        // A machine without an IPv6 loopback skips the row instead of failing it.
        if (!server.listen(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost))
            QSKIP("no loopback for this protocol");
        server.setBody("ok");
        // Only the value is encoded. The '?', '=' and '&' written here are separators and must
        // stay as they are.
        const QString query = "soft.asp?do=login&uname=" + EncodeQueryValue(value);
        TransferControl transfer(m_jar);
        QCOMPARE(transfer.fetch(server.baseUrl() + folder + query).body, QStringLiteral("ok"));
        const QByteArray head = server.requests().value(0);
        // The expected line is built from the same folder and query, so a second round of
        // escaping, or a decoding on the way, would show up as a difference.
        QCOMPARE(server.requestLines().value(0),
                 "GET /" + (folder + query).toLatin1() + " HTTP/1.1");
        // The authority is host and port, with brackets around an IPv6 host, which is the form the
        // Host header needs.
        const QByteArray authority = QUrl(server.baseUrl()).authority().toLatin1();
        QVERIFY2(head.contains("\r\nHost: " + authority + "\r\n"), head.constData());
    }

    // The service answered, but nothing in it can be read whole: never a shorter body.
    void unreadableRepliesAreMalformed_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("chunk size that is no number") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n");
        // The size 2 covers "no", after which a line end has to follow; "XX" stands there instead.
        QTest::newRow("chunk longer than its size") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nnoXX\r\n0\r\n\r\n");
        QTest::newRow("binary header line") << QByteArray(
            "HTTP/1.1 200 OK\r\n\x01\x02\xfe\xfd garbage\r\nContent-Length: 2\r\n\r\nno");
        QTest::newRow("binary header name")
            << QByteArray("HTTP/1.1 200 OK\r\n\x01\xfe:x\r\nContent-Length: 2\r\n\r\nno");
        QTest::newRow("control byte in a value")
            << QByteArray("HTTP/1.1 200 OK\r\nX: a\x01b\r\nContent-Length: 2\r\n\r\nno");
        QTest::newRow("folded header")
            << QByteArray("HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 2\r\n\r\nno");
        // Two lengths that disagree leave no way to tell where the body ends, so neither is
        // picked.
        QTest::newRow("lengths that differ")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nnoo");
        QTest::newRow("length that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nno");
        // A 101 answers a request to change protocol, and this request made none.
        QTest::newRow("switching protocols unasked")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\nno");
        // The 102400 bytes of this value are followed by no line end, so the head is never
        // complete.
        QTest::newRow("endless header line")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(100 * 1024, 'a');
    }
    void unreadableRepliesAreMalformed()
    {
        QFETCH(QByteArray, response);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        TransferControl transfer(m_jar);
        const TransferResult result = transfer.fetch(server.baseUrl() + "soft.asp");
        // Malformed is kept apart from Failed: here a status line was read and what came after it
        // was not usable.
        QCOMPARE(result.status, TransferStatus::Malformed);
        // What was read before the error must not be handed on, or a part could pass for the whole
        // answer.
        QVERIFY(result.body.isEmpty());
    }

    // Without a valid status line the reply does not count as an HTTP answer, so these rows expect
    // Failed rather than Malformed.
    void replyWithoutStatusLineFails_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("nothing, then closed") << QByteArray();
        QTest::newRow("plain text") << QByteArray("ok");
        QTest::newRow("other protocol") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
        // The line starts like HTTP, but "abc" is no status, so it falls in the same class as a
        // foreign protocol.
        QTest::newRow("status that is no number")
            << QByteArray("HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nno");
    }
    void replyWithoutStatusLineFails()
    {
        QFETCH(QByteArray, response);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        TransferControl transfer(m_jar);
        QCOMPARE(transfer.fetch(server.baseUrl() + "soft.asp").status, TransferStatus::Failed);
    }

    // A proxy named by the environment never sees a request for this machine's own service.
    void loopbackServiceBypassesTheProxy()
    {
        ScriptedHttpServer service;
        ScriptedHttpServer proxy;
        QVERIFY(service.listen() && proxy.listen());
        service.setBody("ok");
        proxy.setBody("no");
        // The proxy is set before the control is made, and the old value returns when the test
        // ends, even when a check fails and returns early.
        const ScopedEnv env("http_proxy", proxy.baseUrl().toLatin1());
        const ScopedEnv none("no_proxy", "");
        TransferControl transfer(m_jar);
        // The same port is reached by number and by name, since both spellings mean this machine.
        const QString localhost = service.baseUrl().replace("127.0.0.1", "localhost");
        for (const QString &root : {service.baseUrl(), localhost})
            QCOMPARE(transfer.fetch(root + "soft.asp").body, QStringLiteral("ok"));
        // The proxy would have answered "no". Its count of zero also shows that it was not tried
        // first and then given up.
        QCOMPARE(proxy.requestCount(), 0);
        QCOMPARE(service.requestCount(), 2);
    }

    // Another host is asked through the proxy, with the credentials the proxy was given.
    void proxyGetsItsCredentials()
    {
        ScriptedHttpServer proxy;
        QVERIFY(proxy.listen());
        proxy.setBody("ok");
        // The '@' of the password is written as %40, because a bare one would end the user part of
        // the address.
        const QByteArray url =
            proxy.baseUrl().replace("http://", "http://bob:s%40cret@").toLatin1();
        const ScopedEnv env("http_proxy", url);
        TransferControl transfer(m_jar);
        // Names under .invalid are reserved and do not resolve, so the "ok" can only have come
        // through the proxy.
        QCOMPARE(transfer.fetch("http://kelvo.invalid/soft.asp?do=login").body,
                 QStringLiteral("ok"));
        // A proxy is given the full address in the request line, where a service gets only the
        // path.
        QCOMPARE(proxy.requestLines().value(0),
                 QByteArray("GET http://kelvo.invalid/soft.asp?do=login HTTP/1.1"));
        const QByteArray head = proxy.requests().value(0);
        // The password is decoded before it is sent: the header carries the Base64 form of
        // "bob:s@cret", not of "s%40cret".
        QVERIFY2(head.contains("\r\nProxy-Authorization: Basic " +
                               QByteArray("bob:s@cret").toBase64() + "\r\n"),
                 head.constData());
    }

    void refusedConnectionFails()
    {
        TransferControl transfer(m_jar);
        QCOMPARE(transfer.fetch(test::closedLoopbackRoot() + "soft.asp").status,
                 TransferStatus::Failed);
        // After a failure the control has to be free again for the next fetch.
        QVERIFY(!transfer.isBusy());
    }

    void silentServerTimesOutAndKeepsTheLoopRunning()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        // The last argument sets the time-out to 700 ms, so the test does not sit through the
        // default one.
        TransferControl transfer(m_jar, nullptr, 700);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QCOMPARE(transfer.fetch(server.baseUrl() + "soft.asp").status, TransferStatus::TimedOut);
        // A tick every 50 ms would give about 14 in 700 ms. Asking for 5 leaves room for a slow
        // machine and still fails if the wait blocks the loop.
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
            // The head announces 100 MiB, although only 200 KiB follow, so the announced length
            // has to be enough for the refusal.
            server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(huge) +
                               "\r\n\r\n" + QByteArray(200 * 1024, 'x'));
        } else {
            // Nothing announces the size here, so the limit has to be noticed while the body comes
            // in.
            server.setMode(ScriptedHttpServer::Mode::Huge);
            server.setHugeBytes(huge);
        }
        TransferControl transfer(m_jar);
        const TransferResult result = transfer.fetch(server.baseUrl() + "soft.asp");
        QCOMPARE(result.status, TransferStatus::TooLarge);
        QVERIFY(result.body.isEmpty());
        // The allowance is 25 MiB rather than the limit itself, because the server may have handed
        // bytes to the system that the client never reads.
        QVERIFY2(server.bytesSent() < huge / 4, "the rest of the body must not be read");
    }

    // The limit is inclusive: a body of exactly that size is still accepted.
    void bodyAtTheLimitArrivesWhole()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody(QByteArray(TransferControl::DefaultBodyLimit, 'a'));
        TransferControl transfer(m_jar);
        const TransferResult result = transfer.fetch(server.baseUrl() + "x.asp");
        QCOMPARE(result.status, TransferStatus::Ok);
        // Each 'a' is one byte in GBK and one character in the result, so the two sizes can be
        // compared directly.
        QCOMPARE(result.body.size(), TransferControl::DefaultBodyLimit);
    }

    void cancelFromAnotherHandlerAbandonsTheRunningTransfer()
    {
        ScriptedHttpServer silent;
        QVERIFY(silent.listen());
        silent.setMode(ScriptedHttpServer::Mode::Silent);
        ScriptedHttpServer answering;
        QVERIFY(answering.listen());
        answering.setBody("ok");

        TransferControl transfer(m_jar);
        TransferResult second;
        // A second click arrives while the first request waits: it cancels and starts anew.
        QTimer::singleShot(100, [&] {
            transfer.cancel();
            // This fetch runs inside the wait of the first one. The first cannot return before the
            // handler does, so second is filled in by the time it is checked.
            second = transfer.fetch(answering.baseUrl() + "soft.asp");
        });
        const TransferResult first = transfer.fetch(silent.baseUrl() + "soft.asp");
        // The outer call must report its own end and not pick up the answer meant for the inner
        // one.
        QCOMPARE(first.status, TransferStatus::Cancelled);
        QCOMPARE(second.status, TransferStatus::Ok);
        QCOMPARE(second.body, QStringLiteral("ok"));
        QVERIFY(!transfer.isBusy());
    }

    void controlDestroyedWhileWaitingEndsCleanly()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        auto *owner = new QObject;
        auto *transfer = new TransferControl(m_jar, owner);
        QTimer::singleShot(100, [owner] { delete owner; }); // the window closes meanwhile
        // The control is already deleted when fetch() returns, so the result must not depend on
        // it, and nothing after this line may use transfer.
        QCOMPARE(transfer->fetch(server.baseUrl() + "soft.asp").status, TransferStatus::Cancelled);
    }

    void cancelWithNothingRunningDoesNothing()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        TransferControl transfer(m_jar);
        // A cancel without a transfer must leave no mark behind that would end the next fetch. The
        // second cancel checks the same after a finished one.
        transfer.cancel();
        QCOMPARE(transfer.fetch(server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
        transfer.cancel();
        QCOMPARE(transfer.fetch(server.baseUrl() + "a.asp").status, TransferStatus::Ok);
    }

    // Every byte comes well within the time-out, but the whole reply would take far longer:
    // the deadline counts from the request, not from the last byte.
    void trickleEndsAtTheWholeTimeDeadline()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Trickle);
        server.setTrickleIntervalMs(100);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n";
        server.setResponse(head + QByteArray(200, 'x'));
        // The head is sent first and only the body trickles: 200 bytes at 100 ms each take 20
        // seconds, against a time-out of 1500 ms.
        server.setTrickleAfter(head.size());
        TransferControl transfer(m_jar, nullptr, 1500);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(transfer.fetch(server.baseUrl() + "soft.asp?do=lasttime").status,
                 TransferStatus::TimedOut);
        // Five seconds lie well above the 1.5 second deadline and well below the 20 seconds of the
        // whole reply, so the bound separates the two cases even on a slow machine.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!transfer.isBusy());
    }

    void trickleWithinTheTimeOutArrives()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Trickle);
        server.setTrickleIntervalMs(5);
        // The whole reply is 40 bytes. At 5 ms for each byte it takes about 0.2 seconds, and this
        // time the head arrives in pieces too.
        server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        TransferControl transfer(m_jar);
        QCOMPARE(transfer.fetch(server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
    }
};

// The main function creates a QCoreApplication, which gives the transfers and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestInet)
#include "tst_inet.moc"
