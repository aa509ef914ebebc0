// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRun.h"
#include "DemoService.h"
#include "net/CookieJar.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "TestCertificates.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "TransferRun.h"

#include <QtTest>

using namespace kelvo;
Q_DECLARE_METATYPE(kelvo::AccountReply)

namespace {

const QString DemoUser = QStringLiteral("demo01");
const QString DemoPassword = QStringLiteral("s3cret-Pw");

// The fields and control of a sign-in or sign-up window, without the window.
struct Fields
{
    explicit Fields(const AppContext &context, int timeoutMs = TransferControl::DefaultTimeoutMs)
        : transfer(context.network(), nullptr, timeoutMs)
    {}
    SignInFields signIn() const { return {uname, upass}; }
    SignUpFields signUp() const { return {uname, upass, uinfo}; }
    TransferControl transfer;
    QString uname, upass, uinfo;
};

test::LoggedRequest lastRequest(test::DemoService &service, const QString &path)
{
    test::LoggedRequest request;
    const QStringList lines = service.requests(path);
    if (!lines.isEmpty())
        test::parseLogLine(lines.last(), &request);
    return request;
}

} // namespace

class TestAccountRequests : public QObject
{
    Q_OBJECT
    test::DemoService m_service;
    test::TestContext m_context;

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
    }
    void init()
    {
        m_context.setServiceRoot(m_service.baseUrl());
        m_service.clearLog();
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("uname");
        QTest::addColumn<QString>("upass");
        QTest::addColumn<AccountReply>("reply");
        QTest::addColumn<QString>("sentName");
        QTest::newRow("right password") << DemoUser << DemoPassword << AccountReply::Ok << DemoUser;
        QTest::newRow("blanks around both are trimmed")
            << "  " + DemoUser << DemoPassword + " " << AccountReply::Ok << DemoUser;
        QTest::newRow("wrong password")
            << DemoUser << "wrong-pw" << AccountReply::Rejected << DemoUser;
        QTest::newRow("name case matters")
            << "DEMO01" << DemoPassword << AccountReply::Rejected << "DEMO01";
        QTest::newRow("query cannot be forged")
            << DemoUser + "&do=reg&upass=guess"
            << "x" << AccountReply::Rejected << "demo01%26do%3Dreg%26upass%3Dguess";
    }
    void signIn()
    {
        QFETCH(QString, uname);
        QFETCH(QString, upass);
        QFETCH(AccountReply, reply);
        QFETCH(QString, sentName);
        Fields fields(m_context);
        fields.uname = uname;
        fields.upass = upass;
        QCOMPARE(test::runSignIn(m_context, fields.transfer, fields.signIn()), reply);
        const test::LoggedRequest request = lastRequest(m_service, "soft.asp");
        QCOMPARE(request.query, "do=login&uname=" + sentName + "&upass=***");
        for (const QString &line : m_service.log())
            QVERIFY2(!line.contains(DemoPassword), "the password must never be logged");
    }

    void signUpThenSignInWithAChineseName()
    {
        Fields fields(m_context);
        fields.uname = QString::fromUtf8(" 股民小王2026 ");
        fields.upass = "pass-123 ";
        fields.uinfo = " 13800000000";
        QCOMPARE(test::runSignUp(m_context, fields.transfer, fields.signUp()), AccountReply::Ok);
        QCOMPARE(lastRequest(m_service, "soft.asp").query,
                 "do=reg&uname=%B9%C9%C3%F1%D0%A1%CD%F52026&upass=***&uinfo=13800000000");
        QCOMPARE(test::runSignUp(m_context, fields.transfer, fields.signUp()),
                 AccountReply::Rejected); // the name is taken now
        QCOMPARE(test::runSignIn(m_context, fields.transfer, fields.signIn()), AccountReply::Ok);
    }

    void signUpWhileClosed()
    {
        test::DemoService closed;
        QVERIFY(closed.start({.signupClosed = true}));
        m_context.setServiceRoot(closed.baseUrl());
        Fields fields(m_context);
        fields.uname = "newuser1";
        fields.upass = "newpass1";
        fields.uinfo = "qq 12345";
        QCOMPARE(test::runSignUp(m_context, fields.transfer, fields.signUp()),
                 AccountReply::Closed);
    }

    void signInCookieReachesLaterRequests()
    {
        Fields fields(m_context);
        fields.uname = DemoUser;
        fields.upass = DemoPassword;
        QCOMPARE(test::runSignIn(m_context, fields.transfer, fields.signIn()), AccountReply::Ok);
        QVERIFY(!m_context.cookieJar().cookiesForUrl(QUrl(m_service.baseUrl())).isEmpty());
        TransferControl page(m_context.network());
        const TransferResult result =
            test::runTransfer(page, StampedAddress(m_context, "zaobao.asp"));
        QCOMPARE(result.status, TransferStatus::Ok);
        QVERIFY2(result.body.contains(DemoUser), "the page greets the signed-in user");
        QVERIFY(lastRequest(m_service, "zaobao.asp").cookie);
    }

    void heartbeatSendsTheUntrimmedName()
    {
        m_context.setSignedInUser(" " + DemoUser);
        TransferControl heartbeat(m_context.network());
        QCOMPARE(test::runHeartbeat(m_context, heartbeat), true);
        QCOMPARE(lastRequest(m_service, "soft.asp").query, "do=lasttime&uname=%20" + DemoUser);
    }

    void quitNoticeIsStampedAndNamesNoUser()
    {
        TransferControl quitNotice(m_context.network());
        QVERIFY(test::runQuitNotice(m_context, quitNotice));
        const test::LoggedRequest request = lastRequest(m_service, "quit.asp");
        QVERIFY2(request.query.startsWith("t="), qPrintable(request.query));
        QVERIFY(!request.query.contains(DemoUser));
    }

    void failedTransfers_data()
    {
        QTest::addColumn<int>("mode"); // ScriptedHttpServer::Mode, or -1 for a closed port
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<AccountReply>("reply");
        using M = test::ScriptedHttpServer::Mode;
        QTest::newRow("refused") << -1 << QByteArray() << AccountReply::Unreachable;
        QTest::newRow("silent, time-out")
            << int(M::Silent) << QByteArray() << AccountReply::Unreachable;
        QTest::newRow("oversized body")
            << int(M::Huge) << QByteArray() << AccountReply::ServerError;
        QTest::newRow("two bytes not GBK")
            << int(M::Reply) << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\xff\xff")
            << AccountReply::Rejected;
        QTest::newRow("long garbage not GBK")
            << int(M::Reply)
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xff\x81\x00\xfe", 43)
            << AccountReply::ServerError;
        QTest::newRow("not HTTP at all")
            << int(M::Reply) << QByteArray("\x00\x01garbage\r\n\r\n", 13)
            << AccountReply::Unreachable;
    }
    void failedTransfers()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, response);
        QFETCH(AccountReply, reply);
        test::ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(static_cast<test::ScriptedHttpServer::Mode>(qMax(mode, 0)));
        server.setResponse(response);
        server.setHugeBytes(50 * 1024 * 1024);
        QString root = server.baseUrl();
        if (mode < 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            root = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        }
        m_context.setServiceRoot(root);
        Fields fields(m_context, 800);
        fields.uname = fields.upass = fields.uinfo = "abcdef";
        QCOMPARE(test::runSignIn(m_context, fields.transfer, fields.signIn()), reply);
        QCOMPARE(test::runSignUp(m_context, fields.transfer, fields.signUp()),
                 reply == AccountReply::Rejected ? AccountReply::Rejected : reply);
    }

    // A service whose certificate is not trusted is not reached: nothing is sent to it, and
    // neither request reads it as an answer.
    void untrustedCertificateIsUnreachable()
    {
        test::TestCertificates certificates;
        QVERIFY2(certificates.make(), qPrintable(certificates.error()));
        certificates.install();
        test::ScriptedHttpServer server;
        server.setCertificate(certificates.selfSigned().certificate, certificates.selfSigned().key);
        QVERIFY(server.listen());
        server.setBody("1");
        m_context.setServiceRoot(server.baseUrl());
        Fields fields(m_context);
        fields.uname = fields.upass = fields.uinfo = "abcdef";
        QCOMPARE(test::runSignIn(m_context, fields.transfer, fields.signIn()),
                 AccountReply::Unreachable);
        QCOMPARE(test::runSignUp(m_context, fields.transfer, fields.signUp()),
                 AccountReply::Unreachable);
        QCOMPARE(server.requestCount(), 0);
    }

    // A second click while the first sign-in waits: the first reports Abandoned at once, the
    // second its own reply; a window that closes meanwhile hears nothing more.
    void newerRequestTakesOverAndAGoneControlReportsNothing()
    {
        test::ScriptedHttpServer silent;
        QVERIFY(silent.listen());
        silent.setMode(test::ScriptedHttpServer::Mode::Silent);
        test::ScriptedHttpServer replying;
        QVERIFY(replying.listen());
        replying.setBody("no");
        m_context.setServiceRoot(silent.baseUrl());
        auto fields = std::make_unique<Fields>(m_context);
        fields->uname = fields->upass = QStringLiteral("abcdef");
        QList<AccountReply> first, second, third;
        const auto signIn = [&](QList<AccountReply> &replies) {
            AccountRequest *request = SignIn(m_context, fields->transfer, fields->signIn());
            QObject::connect(request, &AccountRequest::finished,
                             [&replies](AccountReply reply) { replies << reply; });
        };
        signIn(first);
        QTRY_COMPARE(silent.requestCount(), 1);

        m_context.setServiceRoot(replying.baseUrl());
        signIn(second);
        QCOMPARE(first, QList<AccountReply>{AccountReply::Abandoned});
        QTRY_COMPARE(second, QList<AccountReply>{AccountReply::Rejected});
        QTRY_COMPARE(silent.openConnections(), 0); // the first one's connection is closed

        // A window whose request could end only at its deadline, one that passes within the
        // test: a request that outlived its window would report by then.
        const int deadlineMs = 2000;
        auto closing = std::make_unique<Fields>(m_context, deadlineMs);
        closing->uname = closing->upass = QStringLiteral("abcdef");
        m_context.setServiceRoot(silent.baseUrl());
        QElapsedTimer clock;
        clock.start();
        AccountRequest *request = SignIn(m_context, closing->transfer, closing->signIn());
        QObject::connect(request, &AccountRequest::finished,
                         [&third](AccountReply reply) { third << reply; });
        QTRY_COMPARE(silent.requestCount(), 2);
        closing.reset();                           // the window closes
        QTRY_COMPARE(silent.openConnections(), 0); // its request went with it
        QTest::qWait(int(qMax<qint64>(0, deadlineMs + 1000 - clock.elapsed())));
        QVERIFY(third.isEmpty());
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
    }

    void heartbeatWhileOneRunsSendsNone()
    {
        test::ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(test::ScriptedHttpServer::Mode::Silent);
        m_context.setServiceRoot(server.baseUrl());
        TransferControl heartbeat(m_context.network(), nullptr, 1500);
        int earlyReports = 0;
        QTimer::singleShot(300, [&] { // the next tick comes early
            SendHeartbeat(m_context, heartbeat, [&](bool) { ++earlyReports; });
        });
        QCOMPARE(test::runHeartbeat(m_context, heartbeat), false);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(earlyReports, 0);
        // after the time-out the next tick tries again
        QCOMPARE(test::runHeartbeat(m_context, heartbeat), false);
        QCOMPARE(server.requestCount(), 2);
    }

    // A service that answers a byte at a time holds a heartbeat no longer than the time-out,
    // so the next tick still reports the user.
    void tricklingHeartbeatEndsAndTheNextOneGoes()
    {
        test::ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.setMode(test::ScriptedHttpServer::Mode::Trickle);
        server.setTrickleIntervalMs(200);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
        server.setResponse(head + QByteArray(100, 'x'));
        server.setTrickleAfter(head.size());
        m_context.setServiceRoot(server.baseUrl());
        m_context.setSignedInUser(QStringLiteral("user1"));
        TransferControl heartbeat(m_context.network(), nullptr, 1500);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(test::runHeartbeat(m_context, heartbeat));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(test::runHeartbeat(m_context, heartbeat));
        QCOMPARE(server.requestCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAccountRequests)
#include "tst_accountrequests.moc"
