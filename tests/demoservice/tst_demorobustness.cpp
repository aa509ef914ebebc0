// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <memory>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Sends all requests at once and waits for every answer; the bodies in order, decoded.
QStringList getAll(const QStringList &urls)
{
    QNetworkAccessManager manager;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    int pending = static_cast<int>(urls.size());
    QEventLoop loop;
    for (const QString &url : urls) {
        QNetworkRequest request(QUrl::fromEncoded(url.toLatin1()));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        replies.emplace_back(manager.get(request));
        QObject::connect(replies.back().get(), &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QStringList bodies;
    for (const auto &reply : replies) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bodies << (reply->isFinished() && status != 0 ? QString::fromLatin1(reply->readAll())
                                                      : QStringLiteral("<no answer>"));
    }
    return bodies;
}

} // namespace

class TestDemoRobustness : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;

    QString root() const { return m_service.baseUrl(); }
    void verifyStillServing()
    {
        const QString signIn =
            softAddress(root(), {{"do", "login"}, {"uname", "steady01"}, {"upass", "pw123456"}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("ok"));
    }

private slots:
    void initTestCase()
    {
        prepareEnvironment();
        QVERIFY(m_service.start());
        const QString signUp = softAddress(
            root(), {{"do", "reg"}, {"uname", "steady01"}, {"upass", "pw123456"}, {"uinfo", "1"}});
        QCOMPARE(httpGet(signUp).text(), QStringLiteral("ok"));
    }

    void hostileQuery_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body"); // empty: any answer will do
        QTest::newRow("long name") << "soft.asp?do=login&uname=" + QString(7000, 'a') + "&upass=x"
                                   << "no";
        QTest::newRow("long GBK name")
            << "soft.asp?do=login&uname=" + QString("%D6%D0").repeated(1300) + "&upass=x"
            << "no";
        QTest::newRow("over-long target") << "zaobao.asp?t=" + QString(100000, '9') << "";
        QTest::newRow("lone percent") << "soft.asp?do=login&uname=%&upass=%"
                                      << "no";
        QTest::newRow("bad hex") << "soft.asp?do=login&uname=%G1%1&upass=x"
                                 << "no";
        QTest::newRow("0xFF") << "soft.asp?do=reg&uname=%FF&upass=%FF&uinfo=%FF"
                              << "no";
        QTest::newRow("NUL byte") << "soft.asp?do=login&uname=steady01%00&upass=pw123456"
                                  << "no";
        QTest::newRow("only separators") << "soft.asp?&&&===&"
                                         << "";
        QTest::newRow("key without value") << "soft.asp?do=login&uname&upass"
                                           << "no";
        QTest::newRow("page with junk query") << "leida.asp?%FF%FE%00&&t"
                                              << "";
        QTest::newRow("encoded path") << "%7A%61%6F%62%61%6F.asp?t=1"
                                      << "";
        QTest::newRow("path not GBK") << "%FF%FE.asp"
                                      << "";
    }
    void hostileQuery()
    {
        QFETCH(QString, target);
        QFETCH(QString, body);
        const HttpReply reply = httpGet(root() + target);
        QVERIFY(reply.arrived);
        if (!body.isEmpty())
            QCOMPARE(reply.text(), body);
        verifyStillServing();
    }

    void malformedRequest_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\r\n\r\n", 8);
        QTest::newRow("no target") << QByteArray("GET\r\n\r\n");
        QTest::newRow("unknown method") << QByteArray("BREW /soft.asp HTTP/1.1\r\n\r\n");
        QTest::newRow("cut short") << QByteArray("GET /soft.asp?do=login&uname=ab");
        QTest::newRow("header without colon")
            << QByteArray("GET /zaobao.asp HTTP/1.1\r\nHost x\r\n\r\n");
        QTest::newRow("huge header")
            << "GET /zaobao.asp HTTP/1.1\r\nCookie: " + QByteArray(20000, ';') + "\r\n\r\n";
        QTest::newRow("many cookies")
            << "GET /zaobao.asp HTTP/1.1\r\nCookie: " + QByteArray("a=1; ").repeated(1000) +
                   "KELVOSESSION=x\r\nConnection: close\r\n\r\n";
        QTest::newRow("many headers")
            << "GET /zaobao.asp HTTP/1.1\r\n" + QByteArray("X-A: 1\r\n").repeated(500) + "\r\n";
    }
    void malformedRequest()
    {
        QFETCH(QByteArray, request);
        rawExchange(m_service.port(), request, 4000);
        verifyStillServing();
    }

    // A request's body is never read as a request of its own: here the body is a sign-up. Nor is
    // the request after one whose framing is in doubt (lengths that differ, a bare CR, a folded
    // line) or whose fields are none (a blank before the colon, a name that is no token, a NUL
    // in a value): that one is refused with 400, so the sign-up after it is never read.
    void bodyIsNoRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("fields"); // "{n}" stands for the size of the sign-up
        QTest::addColumn<bool>("chunked");      // the sign-up goes as one chunk
        QTest::addColumn<QString>("name");      // the name the sign-up would sign up
        QTest::addColumn<int>("status");        // of the one answer
        QTest::newRow("GET with a length")
            << QByteArray("GET") << QByteArray("Content-Length: {n}") << false << "inbody01" << 200;
        QTest::newRow("HEAD with a length")
            << QByteArray("HEAD") << QByteArray("Content-Length: {n}") << false << "inbody02"
            << 200;
        QTest::newRow("POST with a length")
            << QByteArray("POST") << QByteArray("Content-Length: {n}") << false << "inbody03"
            << 405;
        QTest::newRow("GET chunked")
            << QByteArray("GET") << QByteArray("Transfer-Encoding: chunked") << true << "inbody04"
            << 200;
        QTest::newRow("no length, then a length")
            << QByteArray("GET") << QByteArray("Content-Length: 0\r\nContent-Length: {n}") << false
            << "inbody05" << 400;
        QTest::newRow("a length, then no length")
            << QByteArray("GET") << QByteArray("Content-Length: {n}\r\ncontent-length: 0") << false
            << "inbody06" << 400;
        QTest::newRow("two lengths in one field")
            << QByteArray("GET") << QByteArray("Content-Length: 0, {n}") << false << "inbody07"
            << 400;
        QTest::newRow("signed length") << QByteArray("GET") << QByteArray("Content-Length: +{n}")
                                       << false << "inbody14" << 400;
        QTest::newRow("bare CR in a field")
            << QByteArray("GET") << QByteArray("X-Note: a\rb") << false << "inbody08" << 400;
        QTest::newRow("bare CR before a length")
            << QByteArray("GET") << QByteArray("X-Note: a\rContent-Length: {n}") << false
            << "inbody09" << 400;
        QTest::newRow("folded line")
            << QByteArray("GET") << QByteArray("X-Note: a\r\n b") << false << "inbody10" << 400;
        QTest::newRow("folded with a tab")
            << QByteArray("GET") << QByteArray("X-Note: a\r\n\tb") << false << "inbody11" << 400;
        QTest::newRow("folded length")
            << QByteArray("GET") << QByteArray("Content-Length: 0\r\n {n}") << false << "inbody12"
            << 400;
        QTest::newRow("blank before the first field")
            << QByteArray("GET") << QByteArray(" X-Note: a") << false << "inbody13" << 400;
        QTest::newRow("blank before the colon of a length")
            << QByteArray("GET") << QByteArray("Content-Length : {n}") << false << "inbody15"
            << 400;
        QTest::newRow("tab before the colon")
            << QByteArray("GET") << QByteArray("X-Note\t: a") << false << "inbody16" << 400;
        QTest::newRow("NUL in a value")
            << QByteArray("GET") << QByteArray("X-Note: a\0b", 11) << false << "inbody17" << 400;
        QTest::newRow("name with a bracket")
            << QByteArray("GET") << QByteArray("X(Note): a") << false << "inbody18" << 400;
        QTest::newRow("name in GBK")
            << QByteArray("GET") << QByteArray("X\xd6\xd0: a") << false << "inbody19" << 400;
        QTest::newRow("empty name")
            << QByteArray("GET") << QByteArray(": a") << false << "inbody20" << 400;
    }
    void bodyIsNoRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, fields);
        QFETCH(bool, chunked);
        QFETCH(QString, name);
        QFETCH(int, status);
        const QByteArray inner = "GET /soft.asp?do=reg&uname=" + name.toLatin1() +
                                 "&upass=pw123456&uinfo=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray body =
            chunked ? QByteArray::number(inner.size(), 16) + "\r\n" + inner + "\r\n0\r\n\r\n"
                    : inner;
        const QByteArray head = method + " /zaobao.asp?t=1 HTTP/1.1\r\n" +
                                fields.replace("{n}", QByteArray::number(body.size())) +
                                "\r\nHost: x\r\n\r\n";
        bool closed = false;
        const QByteArray received = rawExchange(m_service.port(), head + body, 4000, &closed);
        QCOMPARE(received.count("HTTP/1.1 "), 1);
        QVERIFY2(received.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 received.left(received.indexOf('\r')).constData());
        QVERIFY(received.contains("\r\nConnection: close\r\n"));
        QVERIFY(closed);
        const QString signIn =
            softAddress(root(), {{"do", "login"}, {"uname", name}, {"upass", "pw123456"}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("no"));
        verifyStillServing();
    }

    void manyRequestsAtOnce()
    {
        QStringList urls;
        for (int i = 0; i < 300; ++i)
            urls << root() + (i % 2 ? "zaobao.asp?t=" : "soft.asp?do=nothing&t=") +
                        QString::number(i);
        const QStringList bodies = getAll(urls);
        QCOMPARE(bodies.size(), urls.size());
        for (int i = 0; i < bodies.size(); ++i) {
            QVERIFY2(bodies[i] != QStringLiteral("<no answer>"), qPrintable(urls[i]));
            if (i % 2 == 0)
                QCOMPARE(bodies[i], QStringLiteral("error: unknown action"));
        }
    }

    // The name is the key: of simultaneous sign-ups of one name exactly one succeeds.
    void simultaneousSignUpsOfOneName()
    {
        QStringList urls;
        for (int i = 0; i < 8; ++i) {
            urls << softAddress(root(), {{"do", "reg"},
                                         {"uname", "race01"},
                                         {"upass", "pw12345" + QString::number(i)},
                                         {"uinfo", "1"}});
        }
        const QStringList bodies = getAll(urls);
        QCOMPARE(bodies.count("ok"), 1);
        QCOMPARE(bodies.count("no"), 7);
        const qsizetype winner = bodies.indexOf("ok");
        const QString signIn = softAddress(
            root(),
            {{"do", "login"}, {"uname", "race01"}, {"upass", "pw12345" + QString::number(winner)}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestDemoRobustness)
#include "tst_demorobustness.moc"
