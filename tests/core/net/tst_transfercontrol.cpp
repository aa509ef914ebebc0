// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "service/Addresses.h"
#include "TestEnvironment.h"
#include "TestProxy.h"
#include "TransferRun.h"

#include <QAbstractEventDispatcher>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

using namespace kelvo;
using test::ScopedEnv;
using test::ScriptedHttpServer;

namespace {

// A peer on a thread of its own that sends its reply as soon as it has accepted the
// connection, before the request has come; it closes once the request is in.
class EarlyPeer
{
public:
    explicit EarlyPeer(const QByteArray &reply)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, reply] { serve(reply); });
    }
    ~EarlyPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR); // ends an accept still waiting
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    bool listening() const { return m_port != 0; }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    void serve(const QByteArray &reply)
    {
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        ::send(peer, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        QByteArray request;
        char buffer[4096];
        pollfd entry{peer, POLLIN, 0};
        while (!request.contains("\r\n\r\n") && ::poll(&entry, 1, 10000) > 0) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        ::close(peer);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace

class TestTransferControl : public QObject
{
    Q_OBJECT
    // The cookies every request of this program sends and every reply sets, and the session
    // the transfers run in.
    CookieJar m_jar;
    // Built from m_jar, so it must be declared after it. Members are destroyed in reverse order,
    // which lets the session go before the jar it uses.
    NetworkSession m_session{m_jar};

    // For tests that need only the outcome: it gives back the result as a return value, so that
    // they need no spy. Tests about the timing of reports use the signal directly.
    TransferResult run(TransferControl &transfer, const QString &address)
    {
        return test::runTransfer(transfer, address);
    }

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void decodesBodyFromGbkWhateverTheStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("body");
        // The length of 4 counts bytes. The first two form 中 in GBK, so the body has three
        // characters.
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xd6\xd0ok")
                             << QString::fromUtf8("中ok");
        // A status of 400 or above does not make the transfer fail: the page arrives as the body
        // with status Ok. The rows below hold to the same rule.
        QTest::newRow("500 page still a body")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror")
            << QStringLiteral("error");
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("400") << QByteArray(
                                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        // The service sends this 407 itself, with no proxy involved, and it is passed on like any
        // other page.
        QTest::newRow("407") << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                           "Content-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        QTest::newRow("418") << QByteArray(
                                    "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 2\r\n\r\nno")
                             << QStringLiteral("no");
        // The reason text after the status number may be missing altogether.
        QTest::newRow("503 without reason")
            << QByteArray("HTTP/1.1 503\r\nContent-Length: 2\r\n\r\nno") << QStringLiteral("no");
        // The body is joined from two chunks of one byte. ";ext=1" and the trailer line are part
        // of the framing and must not show up in it.
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\no\r\n"
                          "1;ext=1\r\nk\r\n0\r\nTrailer: x\r\n\r\n")
            << QStringLiteral("ok");
        // Leading zeros are legal and say nothing about the size, up to the 16 digits that
        // curl reads.
        QTest::newRow("chunk sizes with leading zeros")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "0000000000000002\r\nok\r\n0000000000000000\r\n\r\n")
            << QStringLiteral("ok");
        // The 100 only announces that the real reply follows, so it must be taken neither for the
        // answer nor for an empty body.
        QTest::newRow("100 Continue first")
            << QByteArray(
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << QStringLiteral("ok");
        QTest::newRow("bare line feeds")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << QStringLiteral("ok");
        // "EXTRA" lies past the announced two bytes and is dropped without turning the reply into
        // an error.
        QTest::newRow("bytes beyond the length are not the body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA")
            << QStringLiteral("ok");
        // The end of the connection is the only sign here that the body is complete.
        QTest::newRow("no length, closed")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok") << QStringLiteral("ok");
        // The first and last bytes form no GBK character and are replaced one by one; the byte
        // between them is a plain "o". The transfer stays Ok, since the HTTP part is in order.
        QTest::newRow("not valid GBK")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\xff\x6f\xd6")
            << QString(QChar::ReplacementCharacter) + "o" + QChar(QChar::ReplacementCharacter);
    }
    // Each row expects Ok. The request line is checked too, so that a query is known to have
    // reached the server unchanged.
    void decodesBodyFromGbkWhateverTheStatus()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, body);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, server.baseUrl() + "soft.asp?do=login");
        QCOMPARE(result.status, TransferStatus::Ok);
        QCOMPARE(result.body, body);
        QCOMPARE(server.requestLines().value(0), QByteArray("GET /soft.asp?do=login HTTP/1.1"));
    }

    // What goes on the wire is the composed address byte for byte, under any root.
    void requestGoesOutAsComposed_data()
    {
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("value");
        QString everyByte;
        // NUL is left out. The loop adds the characters 1 to 0x7F, so control characters, the
        // space and '%' all take part.
        for (char16_t c = 1; c < 0x80; ++c)
            everyByte += QChar(c);
        QTest::newRow("every ASCII character, 中 and √")
            << false << "" << everyByte + QString::fromUtf8("中√");
        // The folder has to appear in the request path before the file name, while the space, '&'
        // and '=' belong to the value.
        QTest::newRow("a root with a folder") << false << "k/" << QStringLiteral("a b&c=d");
        QTest::newRow("an IPv6 root") << true << "" << QStringLiteral("%/?#");
    }
    void requestGoesOutAsComposed()
    {
        QFETCH(bool, ipv6);
        QFETCH(QString, folder);
        QFETCH(QString, value);
        ScriptedHttpServer server;
        // listen() fails where the machine has no such loopback address; that says nothing about
        // the client, so the row is skipped.
        if (!server.listen(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost))
            QSKIP("no loopback for this protocol");
        server.setBody("ok");
        const QString query = "soft.asp?do=login&uname=" + EncodeQueryValue(value);
        TransferControl transfer(m_session);
        QCOMPARE(run(transfer, server.baseUrl() + folder + query).body, QStringLiteral("ok"));
        const QByteArray head = server.requests().value(0);
        // Comparing whole lines catches a client library that tidies the address, for example by
        // escaping it again.
        QCOMPARE(server.requestLines().value(0),
                 "GET /" + (folder + query).toLatin1() + " HTTP/1.1");
        // For the IPv6 row this is the bracketed address followed by the port, which must reach
        // the Host header in the same form.
        const QByteArray authority = QUrl(server.baseUrl()).authority().toLatin1();
        QVERIFY2(head.contains("\r\nHost: " + authority + "\r\n"), head.constData());
    }

    // The service answered, but nothing in it can be read whole: never a shorter body.
    void unreadableRepliesAreMalformed_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("chunk size that is no number") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n");
        // Two bytes are announced and "no" fills them, so "XX" stands where the line end of the
        // chunk belongs.
        QTest::newRow("chunk longer than its size") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nnoXX\r\n0\r\n\r\n");
        // The value would be just 2, but it is written with more digits than are read. The row
        // with exactly 16 digits in the test above is the accepted side of this border.
        QTest::newRow("chunk size of more than 16 digits")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "0000000000000000002\r\nok\r\n00000000000000000000\r\n\r\n");
        QTest::newRow("binary header line") << QByteArray(
            "HTTP/1.1 200 OK\r\n\x01\x02\xfe\xfd garbage\r\nContent-Length: 2\r\n\r\nno");
        QTest::newRow("binary header name")
            << QByteArray("HTTP/1.1 200 OK\r\n\x01\xfe:x\r\nContent-Length: 2\r\n\r\nno");
        QTest::newRow("control byte in a value")
            << QByteArray("HTTP/1.1 200 OK\r\nX: a\x01b\r\nContent-Length: 2\r\n\r\nno");
        // The second line starts with a space and so continues the value before it. Such a reply
        // is refused instead of being joined together.
        QTest::newRow("folded header")
            << QByteArray("HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 2\r\n\r\nno");
        // The body has three bytes, so either length could be read without an error. The
        // contradiction itself is what makes the reply malformed.
        QTest::newRow("lengths that differ")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nnoo");
        QTest::newRow("length that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nno");
        QTest::newRow("switching protocols unasked")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\nno");
        // Each line is 505 bytes, so 140 of them make 70700, above the 65536 of 64 KiB. No line is
        // long and there are fewer than 200, so only the limit on the whole head can catch this.
        QTest::newRow("a head past 64 KiB")
            << "HTTP/1.1 200 OK\r\n" +
                   QByteArray("X: " + QByteArray(500, 'a') + "\r\n").repeated(140) +
                   "Content-Length: 2\r\n\r\nno";
        // 201 lines of 6 bytes come to 1206, far below the size limit, so here it is the number of
        // lines that counts.
        QTest::newRow("more than 200 header lines") << "HTTP/1.1 200 OK\r\n" +
                                                           QByteArray("X: a\r\n").repeated(201) +
                                                           "Content-Length: 2\r\n\r\nno";
        // The body is complete when the bad line "T x", which has no colon, arrives. The reply is
        // still refused, so a result may not be reported before the trailer has been read.
        QTest::newRow("trailer that is no field")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n"
                          "T x\r\n\r\n");
        QTest::newRow("endless header line")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(100 * 1024, 'a');
    }
    void unreadableRepliesAreMalformed()
    {
        QFETCH(QByteArray, response);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, server.baseUrl() + "soft.asp");
        QCOMPARE(result.status, TransferStatus::Malformed);
        // An error brings no partial text with it, so a caller that looks only at the body cannot
        // mistake a piece for the answer.
        QVERIFY(result.body.isEmpty());
    }

    // A NUL, or a CR that ends no line, in the head of the reply that follows an interim one:
    // refused as malformed however its bytes fall into reads (here: whole, and cut in two at
    // every byte).
    static QList<std::pair<const char *, QByteArray>> repliesWithNulOrLoneCr()
    {
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray status = "HTTP/1.0 404 Not Found\r\n";
        const QByteArray nul(1, '\0');
        const QByteArray page = "\r\nno such page";
        return {
            {"NUL before the status line", interim + nul + status + page},
            {"NUL starting a field", interim + status + nul + "X: a\r\n" + page},
            {"NUL inside a value", interim + status + "X: a" + nul + "b\r\n" + page},
            {"CR before the status line", interim + "\r" + status + page},
            {"CR starting a field", interim + status + "\rX: a\r\n" + page},
            {"CR inside a value", interim + status + "X: a\rb\r\n" + page},
        };
    }
    void headWithNulOrLoneCrIsMalformedHoweverItArrives_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("cut");
        for (const auto &[name, response] : repliesWithNulOrLoneCr()) {
            for (int cut = 0; cut < response.size(); ++cut)
                QTest::addRow("%s, cut at %d", name, cut) << response << cut;
        }
    }
    void headWithNulOrLoneCrIsMalformedHoweverItArrives()
    {
        QFETCH(QByteArray, response);
        QFETCH(int, cut);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        server.setCutAt(cut);
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, server.baseUrl() + "soft.asp");
        QCOMPARE(result.status, TransferStatus::Malformed);
        QVERIFY(result.body.isEmpty());
    }

    // The same replies, there before the request has gone out: curl reads none of it before
    // the head is judged.
    void replyBeforeTheRequestIsJudgedAsWell_data()
    {
        QTest::addColumn<QByteArray>("response");
        for (const auto &[name, response] : repliesWithNulOrLoneCr())
            QTest::newRow(name) << response;
    }
    void replyBeforeTheRequestIsJudgedAsWell()
    {
        QFETCH(QByteArray, response);
        EarlyPeer peer(response);
        QVERIFY(peer.listening());
        // The event loop takes a while each time it wakes: the reply is in before curl, told
        // that its connection is made, sends the request.
        const QMetaObject::Connection slowLoop =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                    [] { QThread::msleep(5); });
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, peer.root() + "soft.asp");
        disconnect(slowLoop);
        QCOMPARE(result.status, TransferStatus::Malformed);
        QVERIFY(result.body.isEmpty());
    }

    // The border between the two error kinds is the status line: with none that can be read, the
    // transfer has Failed, and what breaks after a good one is Malformed.
    void replyWithoutStatusLineFails_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("nothing, then closed") << QByteArray();
        QTest::newRow("plain text") << QByteArray("ok");
        QTest::newRow("other protocol") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
        QTest::newRow("status that is no number")
            << QByteArray("HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nno");
    }
    void replyWithoutStatusLineFails()
    {
        QFETCH(QByteArray, response);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(response);
        TransferControl transfer(m_session);
        QCOMPARE(run(transfer, server.baseUrl() + "soft.asp").status, TransferStatus::Failed);
    }

    // A proxy named by the environment never sees a request for this machine's own service.
    void loopbackServiceBypassesTheProxy()
    {
        ScriptedHttpServer service;
        ScriptedHttpServer proxy;
        // Both must listen before their addresses are used below, since the proxy's address goes
        // into the environment.
        QVERIFY(service.listen() && proxy.listen());
        service.setBody("ok");
        proxy.setBody("no");
        const ScopedEnv env("http_proxy", proxy.baseUrl().toLatin1());
        const ScopedEnv none("no_proxy", "");
        TransferControl transfer(m_session);
        // Only the host part changes, so the same server is asked under both names.
        const QString localhost = service.baseUrl().replace("127.0.0.1", "localhost");
        for (const QString &root : {service.baseUrl(), localhost})
            QCOMPARE(run(transfer, root + "soft.asp").body, QStringLiteral("ok"));
        QCOMPARE(proxy.requestCount(), 0);
        // One request for each root, which shows that neither address was asked twice or answered
        // from elsewhere.
        QCOMPARE(service.requestCount(), 2);
    }

    // Another host is asked through the proxy, with the credentials the settings give it, once
    // it asks for them: a proxy that asks for none is sent none.
    void proxyGetsItsCredentials()
    {
        ScriptedHttpServer service;
        QVERIFY(service.listen());
        service.setBody("ok");
        test::TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(test::TestProxy::Asks::Basic, "bob", "s@cret");
        const ScopedEnv env("http_proxy",
                            proxy.url().replace("http://", "http://bob:s%40cret@").toLatin1());
        test::ScriptedProxyCredentials::Record box;
        test::SessionAsking session(m_jar, box, std::nullopt);
        TransferControl transfer(session);
        const QString address =
            QStringLiteral("http://kelvo.invalid:%1/soft.asp?do=login").arg(service.port());
        QCOMPARE(run(transfer, address).body, QStringLiteral("ok"));
        QCOMPARE(proxy.relayed().value(0), "GET " + address.toLatin1() + " HTTP/1.1");
        QCOMPARE(service.requestLines().value(0), QByteArray("GET /soft.asp?do=login HTTP/1.1"));
        const QList<QByteArray> heads = proxy.heads();
        QCOMPARE(heads.size(), 2);
        QVERIFY2(!heads.at(0).contains("Proxy-Authorization"), heads.at(0).constData());
        QVERIFY2(heads.at(1).contains("\r\nProxy-Authorization: Basic " +
                                      QByteArray("bob:s@cret").toBase64() + "\r\n"),
                 heads.at(1).constData());
        QVERIFY2(box.asked.isEmpty(), "the settings' credentials need no question");
    }

    void refusedConnectionFails()
    {
        TransferControl transfer(m_session);
        QCOMPARE(run(transfer, test::closedLoopbackRoot() + "soft.asp").status,
                 TransferStatus::Failed);
        // The control must already be free when the caller has the result, so that a retry can
        // follow at once.
        QVERIFY(!transfer.isBusy());
    }

    void silentServerTimesOutAndKeepsTheLoopRunning()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        // A short time-out of 700 ms in place of the default keeps the test quick.
        TransferControl transfer(m_session, nullptr, 700);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QCOMPARE(run(transfer, server.baseUrl() + "soft.asp").status, TransferStatus::TimedOut);
        // About 14 ticks fit into 700 ms at one every 50 ms. The low bar of 5 allows for a busy
        // machine, while a blocked loop would give none.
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
            // The server has only 200 KiB to send, far less than it announces, so the refusal has
            // to rest on the Content-Length.
            server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(huge) +
                               "\r\n\r\n" + QByteArray(200 * 1024, 'x'));
        } else {
            // The size is not known ahead in this mode, so the transfer has to stop by itself once
            // the body passes the limit.
            server.setMode(ScriptedHttpServer::Mode::Huge);
            server.setHugeBytes(huge);
        }
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, server.baseUrl() + "soft.asp");
        QCOMPARE(result.status, TransferStatus::TooLarge);
        QVERIFY(result.body.isEmpty());
        // Allows up to 25 MiB of the 100, since data may already sit in the buffers of the
        // connection when the client gives up.
        QVERIFY2(server.bytesSent() < huge / 4, "the rest of the body must not be read");
    }

    void bodyAtTheLimitArrivesWhole()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        // Exactly the limit, so an off-by-one in the comparison would turn this reply into
        // TooLarge.
        server.setBody(QByteArray(TransferControl::DefaultBodyLimit, 'a'));
        TransferControl transfer(m_session);
        const TransferResult result = run(transfer, server.baseUrl() + "x.asp");
        QCOMPARE(result.status, TransferStatus::Ok);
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

        // The silent peer's request could end only at its deadline: one that passes within the
        // test, so that a first request that lived on would report by then.
        const int deadlineMs = 2000;
        TransferControl transfer(m_session, nullptr, deadlineMs);
        QSignalSpy reports(&transfer, &TransferControl::finished);
        // A second click arrives while the first request waits: it cancels and starts anew.
        QTimer::singleShot(100, &transfer, [&] {
            transfer.cancel();
            transfer.start(answering.baseUrl() + "soft.asp");
        });
        QElapsedTimer clock;
        clock.start();
        transfer.start(silent.baseUrl() + "soft.asp");
        QVERIFY(reports.wait(30000));
        QTest::qWait(int(qMax<qint64>(0, deadlineMs + 1000 - clock.elapsed())));
        QCOMPARE(reports.size(), 1); // the first reports nothing
        const auto second = reports.at(0).at(0).value<TransferResult>();
        QCOMPARE(second.status, TransferStatus::Ok);
        QCOMPARE(second.body, QStringLiteral("ok"));
        QCOMPARE(silent.requestCount(), 1);
        QVERIFY(!transfer.isBusy());
    }

    void controlDestroyedWhileWaitingEndsCleanly()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        auto *owner = new QObject;
        auto *transfer = new TransferControl(m_session, owner);
        int reports = 0;
        // The receiver is the test object, not the owner or the control, so the connection does
        // not vanish because its receiver was deleted first.
        connect(transfer, &TransferControl::finished, this, [&reports] { ++reports; });
        // The address is composed in a later turn of the loop, while the deletion is set for 100
        // ms, so the request should be waiting by then.
        transfer->startAfterPendingEvents([&] { return server.baseUrl() + "soft.asp"; });
        QTimer::singleShot(100, [owner] { delete owner; }); // the window closes meanwhile
        // Waiting for the request comes first, because zero open connections would also be true
        // before the client has connected.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        QCOMPARE(reports, 0);
    }

    // The address is composed in the next turn, after what was pending at the call: events
    // posted before it are handled first, those posted after it come later.
    void deferredStartComposesAfterPendingEvents()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        TransferControl transfer(m_session);
        // The text changes over time from "before" to "pending" to "later". Which of them ends up
        // in the address tells when it was composed.
        QString typed = QStringLiteral("before");
        QMetaObject::invokeMethod(
            this, [&] { typed = QStringLiteral("pending"); }, Qt::QueuedConnection);
        QSignalSpy reports(&transfer, &TransferControl::finished);
        QString composedWith;
        // The function reads typed by reference when it runs, not when it is handed over, so it
        // sees whatever the events before it have written.
        transfer.startAfterPendingEvents([&] {
            composedWith = typed;
            return server.baseUrl() + "soft.asp?uname=" + typed;
        });
        QMetaObject::invokeMethod(
            this, [&] { typed = QStringLiteral("later"); }, Qt::QueuedConnection);
        // A deferred start counts as running although no address exists yet, so a caller can
        // already block a second click.
        QVERIFY(transfer.isBusy()); // from the call on
        QVERIFY(composedWith.isEmpty());
        QVERIFY(reports.wait(30000));
        // "before" would mean it was composed inside the call, and "later" that it was put behind
        // events posted after it.
        QCOMPARE(composedWith, QStringLiteral("pending"));
        QCOMPARE(server.requestLines().value(0),
                 QByteArray("GET /soft.asp?uname=pending HTTP/1.1"));
        QVERIFY(!transfer.isBusy());
    }

    // A cancel, or a newer start, before that turn: the deferred start never composes nor
    // sends anything.
    void deferredStartEndsWithACancelOrANewerStart_data()
    {
        QTest::addColumn<bool>("newerStart");
        QTest::newRow("cancel") << false;
        QTest::newRow("newer start") << true;
    }
    void deferredStartEndsWithACancelOrANewerStart()
    {
        QFETCH(bool, newerStart);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        TransferControl transfer(m_session);
        QSignalSpy reports(&transfer, &TransferControl::finished);
        int composed = 0;
        transfer.startAfterPendingEvents([&] {
            ++composed;
            return server.baseUrl() + "first.asp";
        });
        // Both calls come in the same turn as the deferred start, before its function had a chance
        // to run.
        if (newerStart)
            transfer.start(server.baseUrl() + "second.asp");
        else
            transfer.cancel();
        // With the newer start the control is busy with that one; after the cancel it is idle at
        // once.
        QCOMPARE(transfer.isBusy(), newerStart);
        if (newerStart)
            QVERIFY(reports.wait(30000));
        // Leaves time for the dropped turn to come round, so that the zero below means it was
        // really discarded and not merely still waiting.
        QTest::qWait(300);
        QCOMPARE(composed, 0);
        QCOMPARE(reports.size(), newerStart ? 1 : 0);
        // The whole list is compared, so a stray request for first.asp would fail the test in
        // either row.
        QCOMPARE(server.requestLines(),
                 newerStart ? QList<QByteArray>{"GET /second.asp HTTP/1.1"} : QList<QByteArray>{});
    }

    void cancelWithNothingRunningDoesNothing()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        TransferControl transfer(m_session);
        // If the cancel were remembered, the run that follows would end before it got its answer.
        transfer.cancel();
        QCOMPARE(run(transfer, server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
        // The same once more, this time after a finished transfer instead of an unused control.
        transfer.cancel();
        QCOMPARE(run(transfer, server.baseUrl() + "a.asp").status, TransferStatus::Ok);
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
        // Lets the head out at once and slows only the body, so the transfer is already receiving
        // when its time runs out. The 200 bytes at 100 ms each would need 20 seconds.
        server.setTrickleAfter(head.size());
        TransferControl transfer(m_session, nullptr, 1500);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(transfer, server.baseUrl() + "soft.asp?do=lasttime").status,
                 TransferStatus::TimedOut);
        // The limit sits between the deadline of 1.5 seconds and the 20 seconds of the full reply,
        // with a wide margin on both sides.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!transfer.isBusy());
    }

    void trickleWithinTheTimeOutArrives()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Trickle);
        server.setTrickleIntervalMs(5);
        // No trickle start is set, so the status line is slowed as well. The 40 bytes at 5 ms each
        // come to about 0.2 seconds.
        server.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        TransferControl transfer(m_session);
        QCOMPARE(run(transfer, server.baseUrl() + "a.asp").body, QStringLiteral("ok"));
    }

    // finished() never comes from inside start() or cancel(), even for what fails at once.
    void reportsOnlyFromTheEventLoop_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no address") << QString();
        QTest::newRow("not an address") << QStringLiteral("not an address");
        // The address is well formed, but its scheme is not one the control serves, which ends in
        // the same Failed status.
        QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1/soft.asp");
        QTest::newRow("nobody listens") << test::closedLoopbackRoot() + "soft.asp";
    }
    void reportsOnlyFromTheEventLoop()
    {
        QFETCH(QString, address);
        TransferControl transfer(m_session);
        QSignalSpy reports(&transfer, &TransferControl::finished);
        transfer.start(address);
        // A report from inside start() would reach the caller before it has finished its own work
        // after the call.
        QCOMPARE(reports.size(), 0);
        // Even an empty address leaves the control busy until its report, so callers see the same
        // course of events for each failure.
        QVERIFY(transfer.isBusy());
        QVERIFY(reports.wait(30000));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).at(0).value<TransferResult>().status, TransferStatus::Failed);
        // By the time the report has been delivered the control is idle again.
        QVERIFY(!transfer.isBusy());
    }

    // A second click while the first request waits: the first is abandoned without a word,
    // and only the second reports.
    void startWhileRunningAbandonsTheFirstSilently()
    {
        ScriptedHttpServer silent;
        QVERIFY(silent.listen());
        silent.setMode(ScriptedHttpServer::Mode::Silent);
        ScriptedHttpServer answering;
        QVERIFY(answering.listen());
        answering.setBody("ok");

        TransferControl transfer(m_session);
        QSignalSpy reports(&transfer, &TransferControl::finished);
        transfer.start(silent.baseUrl() + "soft.asp");
        // Waits until the server holds the request, so that the cancel hits a transfer in progress
        // and not one still connecting.
        QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(), 1, 30000);
        transfer.cancel();
        // Cancelling brings no report here, and the count of exactly 1 after the next transfer
        // shows that none came later either.
        QCOMPARE(reports.size(), 0);
        QVERIFY(!transfer.isBusy());
        // The connection itself has to close; otherwise an abandoned request would go on occupying
        // the server.
        QTRY_COMPARE_WITH_TIMEOUT(silent.openConnections(), 0, 30000);
        transfer.start(answering.baseUrl() + "soft.asp");
        QVERIFY(reports.wait(30000));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).at(0).value<TransferResult>().body, QStringLiteral("ok"));
        // start() abandons a running transfer the same way.
        transfer.start(silent.baseUrl() + "a.asp");
        // The count includes the earlier soft.asp, so 2 means that a.asp has arrived and is
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(), 2, 30000);
        // No cancel() this time: start() has to drop the running request by itself.
        transfer.start(answering.baseUrl() + "b.asp");
        QVERIFY(reports.wait(30000));
        // Two reports for four started transfers: the two abandoned ones stay silent.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(answering.requestLines().value(1), QByteArray("GET /b.asp HTTP/1.1"));
        QTRY_COMPARE_WITH_TIMEOUT(silent.openConnections(), 0, 30000);
    }

    // The window that owns the control closes while its request waits: the connection is
    // closed and nothing reports.
    void deletingTheControlEndsItsTransfer()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(ScriptedHttpServer::Mode::Silent);
        auto *owner = new QObject;
        auto *transfer = new TransferControl(m_session, owner);
        int reports = 0;
        connect(transfer, &TransferControl::finished, this, [&reports] { ++reports; });
        transfer->start(server.baseUrl() + "soft.asp");
        // Deleting the owner before the request has arrived would test a different case, so the
        // test waits here first.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 30000);
        QCOMPARE(server.openConnections(), 1);
        // The owner is the control's parent, so the control is deleted with it while its request
        // is still open.
        delete owner;
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        // The session outlives the control and serves the other tests, so the deleted control must
        // leave no transfer behind in it.
        QCOMPARE(m_session.multi()->running(), 0);
        QCOMPARE(reports, 0);
    }

    // A slot that deletes the control when it reports (the window closes on the answer).
    void controlMayGoInsideItsOwnReport()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        // Made without a parent, so the delete in the slot below is the one that ends it.
        auto *transfer = new TransferControl(m_session);
        QString body;
        connect(transfer, &TransferControl::finished, this,
                [&body, transfer](const TransferResult &result) {
                    // The body is copied before the delete, and result is not used after it.
                    body = result.body;
                    // The control is destroyed while it is still emitting finished(), so the code
                    // that emits must not touch the object once the slots have run.
                    delete transfer;
                });
        transfer->start(server.baseUrl() + "soft.asp");
        QTRY_COMPARE_WITH_TIMEOUT(body, QStringLiteral("ok"), 30000);
    }

    // Each hop stores its reply's cookies before the next hop is asked, and each hop sends
    // what the jar holds for it.
    void everyHopCarriesAndStoresCookies()
    {
        // A jar of its own, so that cookies from other tests change neither the headers nor the
        // count at the end.
        CookieJar jar;
        NetworkSession session(jar);
        ScriptedHttpServer first, second, last;
        // All three listen before any reply is scripted, because each redirect has to name the
        // port of the next server.
        QVERIFY(first.listen() && second.listen() && last.listen());
        last.setBody("ok");
        second.setResponse("HTTP/1.1 302 Found\r\nSet-Cookie: b=2; Path=/\r\nLocation: " +
                           last.baseUrl().toLatin1() + "end.asp\r\nContent-Length: 0\r\n\r\n");
        first.setResponse("HTTP/1.1 301 Moved\r\nSet-Cookie: a=1; Path=/\r\nLocation: " +
                          second.baseUrl().toLatin1() + "next.asp\r\nContent-Length: 0\r\n\r\n");
        TransferControl transfer(session);
        QCOMPARE(run(transfer, first.baseUrl() + "soft.asp").body, QStringLiteral("ok"));
        // The jar is still empty at the first hop, so the request must have no Cookie header at
        // all.
        QVERIFY2(!first.requests().value(0).contains("Cookie:"), first.requests().value(0));
        // Cookies are not kept apart by port, so one set by the first server also goes to the
        // second on the same host. It arrives only if it was stored before the redirect was
        // followed.
        QVERIFY2(second.requests().value(0).contains("\r\nCookie: a=1\r\n"),
                 second.requests().value(0));
        const QByteArray lastHead = last.requests().value(0);
        // Both cookies have the same path, and either order is accepted.
        QVERIFY2(lastHead.contains("\r\nCookie: a=1; b=2\r\n") ||
                     lastHead.contains("\r\nCookie: b=2; a=1\r\n"),
                 lastHead.constData());
        QCOMPARE(last.requestLines().value(0), QByteArray("GET /end.asp HTTP/1.1"));
        QCOMPARE(jar.allCookies().size(), 2);
    }

    // A peer that redirects to itself is asked at most 20 times in all.
    void redirectsEndAfterTwentyRequests()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        // The Location holds only a path, so it also has to be resolved against the address that
        // was asked.
        server.setResponse(
            "HTTP/1.1 302 Found\r\nLocation: /again.asp\r\nContent-Length: 0\r\n\r\n");
        TransferControl transfer(m_session);
        QCOMPARE(run(transfer, server.baseUrl() + "soft.asp").status, TransferStatus::Failed);
        // The first request and 19 redirects make 20. The redirect in the last reply is not
        // followed, and the transfer ends as Failed.
        QCOMPARE(server.requestCount(), 20);
    }

    // What goes on the wire beside the request line, header by header, in this order.
    void requestHeadersAreTheProgramsOwn()
    {
        CookieJar jar;
        NetworkSession session(jar);
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setBody("ok");
        QNetworkCookie cookie("sid", "abc");
        // With the path "/" the cookie applies to every address on this server, soft.asp included.
        cookie.setPath("/");
        jar.setCookiesFromUrl({cookie}, QUrl(server.baseUrl()));
        TransferControl transfer(session);
        QCOMPARE(run(transfer, server.baseUrl() + "soft.asp?do=login").body, QStringLiteral("ok"));
        const QByteArray authority = QUrl(server.baseUrl()).authority().toLatin1();
        // The complete head is compared, so a header that is added, missing or moved fails the
        // test, as does any default that the client library would put in by itself.
        QCOMPARE(server.requests().value(0),
                 "GET /soft.asp?do=login HTTP/1.1\r\nHost: " + authority +
                     "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\n"
                     "Cookie: sid=abc\r\nConnection: close\r\n\r\n");
    }
};

// Runs the tests under a QCoreApplication: queued calls, timers and reports need its event loop,
// but no display is required.
QTEST_GUILESS_MAIN(TestTransferControl)
#include "tst_transfercontrol.moc"
