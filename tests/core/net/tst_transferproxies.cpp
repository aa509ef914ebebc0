// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Proxies as the desktop names them: loopback proxies of the test's own (one that asks for
// nothing, one that asks Basic, one that asks Digest) in front of loopback services, plain
// and HTTPS (through CONNECT). The proxies send every host to this machine, so a service is
// asked under a name that is no loopback name.
#include "LogCapture.h"
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"
#include "TestProxy.h"
#include "TransferRun.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace kelvo;
using test::ScopedEnv;
using test::ScriptedHttpServer;
using test::ScriptedProxyCredentials;
using test::TestProxy;

namespace {

// Who starts asking for credentials once the proxy has served without them.
enum class Asker
{
    ServiceBehindIt, // a 407 from the service, relayed
    Proxy,
};

// One route of the desktop's answer.
enum class Route
{
    DeadProxy,
    GoodProxy,
    Direct,
    FtpProxy, // one curl cannot take
};
using Routes = QList<Route>;

} // namespace

Q_DECLARE_METATYPE(Asker)
Q_DECLARE_METATYPE(Route)

class TestTransferProxies : public QObject
{
    Q_OBJECT
    test::TestCertificates m_certificates;
    CookieJar m_jar;
    ScriptedHttpServer m_plain;
    ScriptedHttpServer m_secure;

    QString address(bool secure) const
    {
        return secure ? QStringLiteral("https://%1:%2/soft.asp?do=login")
                            .arg(QLatin1String(test::TestCertificates::ServiceHost))
                            .arg(m_secure.port())
                      : QStringLiteral("http://kelvo.invalid:%1/soft.asp?do=login")
                            .arg(m_plain.port());
    }
    QByteArray relayedLine(bool secure) const
    {
        return secure ? "CONNECT " + QByteArray(test::TestCertificates::ServiceHost) + ':' +
                            QByteArray::number(m_secure.port()) + " HTTP/1.1"
                      : "GET " + address(false).toLatin1() + " HTTP/1.1";
    }
    int served() const { return m_plain.requestCount() + m_secure.requestCount(); }

    // The desktop's settings name this proxy for every address (through the environment).
    struct Desktop
    {
        explicit Desktop(const TestProxy &proxy)
            : http("http_proxy", proxy.url().toLatin1()),
              https("https_proxy", proxy.url().toLatin1()), none("no_proxy", "")
        {}
        ScopedEnv http, https, none;
    };

    // A session of the test's own, so that the credentials kept for the run are its own.
    static std::unique_ptr<test::SessionAsking>
    sessionAsking(CookieJar &jar, ScriptedProxyCredentials::Record &box,
                  std::optional<ProxyCredentials> answer, bool staysOpen = false)
    {
        return std::make_unique<test::SessionAsking>(jar, box, std::move(answer), staysOpen);
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
        m_certificates.install();
        m_secure.setCertificate(m_certificates.trusted().certificate, m_certificates.trusted().key);
        QVERIFY(m_plain.listen() && m_secure.listen());
        m_plain.setBody("ok");
        m_secure.setBody("ok");
    }

    void throughAProxyThatAsksNothing_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain") << false;
        QTest::newRow("https through CONNECT") << true;
    }
    void throughAProxyThatAsksNothing()
    {
        QFETCH(bool, secure);
        TestProxy proxy;
        QVERIFY(proxy.listen());
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, std::nullopt);
        TransferControl transfer(*session);
        const int before = served();
        const TransferResult result = test::runTransfer(transfer, address(secure));
        QCOMPARE(result.status, TransferStatus::Ok);
        QCOMPARE(result.body, QStringLiteral("ok"));
        QCOMPARE(proxy.relayed(), QList<QByteArray>{relayedLine(secure)});
        QCOMPARE(served(), before + 1);
        QVERIFY(box.asked.isEmpty());
        QVERIFY2(!proxy.heads().value(0).contains("Proxy-Authorization"),
                 proxy.heads().value(0).constData());
    }

    // The proxy asks; the user is asked once, and the answer serves the rest of the run.
    void proxyAsksOnceAndTheAnswerIsKept_data()
    {
        QTest::addColumn<TestProxy::Asks>("scheme");
        QTest::addColumn<bool>("secure");
        QTest::newRow("Basic, plain") << TestProxy::Asks::Basic << false;
        QTest::newRow("Basic, https") << TestProxy::Asks::Basic << true;
        QTest::newRow("Digest, plain") << TestProxy::Asks::Digest << false;
        QTest::newRow("Digest, https") << TestProxy::Asks::Digest << true;
    }
    void proxyAsksOnceAndTheAnswerIsKept()
    {
        QFETCH(TestProxy::Asks, scheme);
        QFETCH(bool, secure);
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(scheme, "bob", "s@cret 中");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session =
            sessionAsking(m_jar, box, ProxyCredentials{"bob", QStringLiteral("s@cret 中")});
        TransferControl transfer(*session);
        for (int round = 1; round <= 2; ++round) {
            const TransferResult result = test::runTransfer(transfer, address(secure));
            QCOMPARE(result.status, TransferStatus::Ok);
            QCOMPARE(result.body, QStringLiteral("ok"));
            QCOMPARE(proxy.relayed().size(), round);
            QCOMPARE(proxy.relayed().constLast(), relayedLine(secure));
        }
        QCOMPARE(box.asked, QList<QString>{QStringLiteral("127.0.0.1:%1").arg(proxy.port())});
        QVERIFY(proxy.challenges() >= 1);
    }

    // The user cancels the question: the transfer fails as unreachable, and the proxy's page
    // (which reads "ok") is never taken for the service's answer.
    void cancelledQuestionFails_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain") << false;
        QTest::newRow("https") << true;
    }
    void cancelledQuestionFails()
    {
        QFETCH(bool, secure);
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Basic, "bob", "s@cret");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, std::nullopt);
        TransferControl transfer(*session);
        const int before = served();
        const TransferResult result = test::runTransfer(transfer, address(secure));
        QCOMPARE(result.status, TransferStatus::Failed);
        QVERIFY(result.body.isEmpty());
        QCOMPARE(box.asked.size(), 1);
        QCOMPARE(served(), before);
        QVERIFY(proxy.relayed().isEmpty());
    }

    // Without a box at all (nobody set one), a proxy that asks gets nothing.
    void withoutABoxAProxyThatAsksFails()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Digest, "bob", "s@cret");
        const Desktop desktop(proxy);
        NetworkSession session(m_jar);
        TransferControl transfer(session);
        QCOMPARE(test::runTransfer(transfer, address(false)).status, TransferStatus::Failed);
        QVERIFY(proxy.relayed().isEmpty());
    }

    // Credentials the proxy refuses: asked once per transfer, forgotten for the next.
    void refusedCredentialsAreAskedForAgain()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Basic, "bob", "s@cret");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, ProxyCredentials{"bob", "wrong"});
        TransferControl transfer(*session);
        QCOMPARE(test::runTransfer(transfer, address(false)).status, TransferStatus::Failed);
        QCOMPARE(box.asked.size(), 1);
        QCOMPARE(test::runTransfer(transfer, address(true)).status, TransferStatus::Failed);
        QCOMPARE(box.asked.size(), 2);
        QVERIFY(proxy.relayed().isEmpty());
    }

    // After 取消, the requests the program sends by itself (the heartbeat, the quit notice) meet
    // the proxy's question and fail without putting it again, however many of them go; a
    // request of the user's own (a click on 登录) puts it again, once.
    void cancelledQuestionIsPutAgainOnlyForTheUser_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain") << false;
        QTest::newRow("https through CONNECT") << true;
    }
    void cancelledQuestionIsPutAgainOnlyForTheUser()
    {
        QFETCH(bool, secure);
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Basic, "bob", "s@cret");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, std::nullopt);
        TransferControl heartbeat(*session);
        const auto automatic = [&] {
            QSignalSpy done(&heartbeat, &TransferControl::finished);
            heartbeat.start(address(secure), Initiative::Automatic);
            return done.wait(30000) ? done.at(0).at(0).value<TransferResult>().status
                                    : TransferStatus::TimedOut;
        };
        QCOMPARE(automatic(), TransferStatus::Failed);
        QCOMPARE(box.asked.size(), 1); // nothing was cancelled yet
        for (int beat = 1; beat <= 12; ++beat) {
            const int challenges = proxy.challenges();
            QCOMPARE(automatic(), TransferStatus::Failed);
            QVERIFY(proxy.challenges() > challenges); // it met the proxy's question
        }
        QCOMPARE(box.asked.size(), 1);
        TransferControl signIn(*session);
        QCOMPARE(test::runTransfer(signIn, address(secure)).status, TransferStatus::Failed);
        QCOMPARE(box.asked.size(), 2);
        QCOMPARE(automatic(), TransferStatus::Failed);
        QCOMPARE(box.asked.size(), 2);
        QVERIFY(proxy.relayed().isEmpty());
    }

    // A proxy that has served requests without credentials asks for none: a 407 that comes
    // through it on a plain request later may be the answer of the service behind it, which a
    // proxy passing headers on would hand the typed password to. No question, a failed
    // transfer, one line in the log. Through a tunnel the proxy alone can answer the CONNECT:
    // its question there is put.
    void proxyThatServedWithoutCredentialsIsNotAskedFor_data()
    {
        QTest::addColumn<Asker>("then");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("asked");
        QTest::newRow("plain: the service behind it answers 407")
            << Asker::ServiceBehindIt << false << false;
        QTest::newRow("plain: the proxy starts asking") << Asker::Proxy << false << false;
        QTest::newRow("https: the proxy starts asking for its tunnel")
            << Asker::Proxy << true << true;
    }
    void proxyThatServedWithoutCredentialsIsNotAskedFor()
    {
        QFETCH(Asker, then);
        QFETCH(bool, secure);
        QFETCH(bool, asked);
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.passHeadersOn();
        const Desktop desktop(proxy);
        ScriptedHttpServer service;
        QVERIFY(service.listen());
        service.setBody("ok");
        ScriptedProxyCredentials::Record box;
        const auto session =
            sessionAsking(m_jar, box, ProxyCredentials{"bob", QStringLiteral("typed-s3cret")});
        TransferControl transfer(*session);
        const QString plain =
            QStringLiteral("http://kelvo.invalid:%1/soft.asp?do=lasttime").arg(service.port());
        QCOMPARE(test::runTransfer(transfer, plain).body, QStringLiteral("ok"));

        test::LogCapture log;
        if (then == Asker::ServiceBehindIt) {
            service.setResponse("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"kelvo\"\r\n"
                                "Content-Length: 2\r\n\r\nok");
        } else {
            proxy.require(TestProxy::Asks::Basic, "bob", "typed-s3cret");
        }
        const QString next = secure ? address(true) : plain;
        for (int round = 1; round <= 2; ++round) {
            const TransferResult result = test::runTransfer(transfer, next);
            QCOMPARE(result.status, asked ? TransferStatus::Ok : TransferStatus::Failed);
            QVERIFY(result.body.isEmpty() != asked);
        }
        QCOMPARE(box.asked.size(), asked ? 1 : 0);
        for (const QByteArray &head : service.requests())
            QVERIFY2(!head.contains("Proxy-Authorization"), head.constData());
        const QStringList warnings =
            log.texts(QStringLiteral("kelvo.net"), QtWarningMsg)
                .filter(QStringLiteral("after it had served requests without credentials"));
        QCOMPARE(warnings.size(), asked ? 0 : 1);
        QVERIFY(!log.all().contains(QStringLiteral("typed-s3cret")));
    }

    // Two windows' requests meet the same proxy while its question is on screen: one question,
    // one answer for both.
    void oneQuestionServesEveryWaitingTransfer()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Digest, "bob", "s@cret");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, std::nullopt, true);
        TransferControl heartbeat(*session);
        TransferControl quitNotice(*session);
        QSignalSpy heartbeatDone(&heartbeat, &TransferControl::finished);
        QSignalSpy quitNoticeDone(&quitNotice, &TransferControl::finished);
        heartbeat.start(address(false));
        quitNotice.start(address(true));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.challenges(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(box.asked.size(), 1, 30000);
        QCOMPARE(heartbeatDone.size() + quitNoticeDone.size(), 0);
        box.unanswered.takeFirst()(ProxyCredentials{"bob", "s@cret"});
        QTRY_COMPARE_WITH_TIMEOUT(heartbeatDone.size() + quitNoticeDone.size(), 2, 30000);
        QCOMPARE(heartbeatDone.at(0).at(0).value<TransferResult>().body, QStringLiteral("ok"));
        QCOMPARE(quitNoticeDone.at(0).at(0).value<TransferResult>().body, QStringLiteral("ok"));
        QCOMPARE(box.asked.size(), 1);
    }

    // The window closes while the question is on screen; the answer that comes later falls
    // on nothing and is kept for the next transfer.
    void controlGoneWhileTheQuestionIsOpen()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(TestProxy::Asks::Basic, "bob", "s@cret");
        const Desktop desktop(proxy);
        ScriptedProxyCredentials::Record box;
        const auto session = sessionAsking(m_jar, box, std::nullopt, true);
        auto transfer = std::make_unique<TransferControl>(*session);
        transfer->start(address(false));
        QTRY_COMPARE_WITH_TIMEOUT(box.asked.size(), 1, 30000);
        transfer.reset();
        box.unanswered.takeFirst()(ProxyCredentials{"bob", "s@cret"});
        QCoreApplication::processEvents();
        QVERIFY(proxy.relayed().isEmpty());
        TransferControl next(*session);
        QCOMPARE(test::runTransfer(next, address(false)).body, QStringLiteral("ok"));
        QCOMPARE(box.asked.size(), 1);
    }

    // The desktop's answer is a list: each route in turn, a direct connection where the list
    // names one, nothing the list does not name.
    void routesAreTriedInTurn_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<bool>("answered");
        QTest::newRow("a dead proxy, then a good one")
            << Routes{Route::DeadProxy, Route::GoodProxy} << true;
        QTest::newRow("a direct connection that fails, then a proxy")
            << Routes{Route::Direct, Route::GoodProxy} << true;
        QTest::newRow("a route curl cannot take is passed over")
            << Routes{Route::FtpProxy, Route::GoodProxy} << true;
        QTest::newRow("only dead proxies") << Routes{Route::DeadProxy, Route::DeadProxy} << false;
        QTest::newRow("a dead proxy and no direct connection") << Routes{Route::DeadProxy} << false;
    }
    void routesAreTriedInTurn()
    {
        QFETCH(Routes, routes);
        QFETCH(bool, answered);
        TestProxy good;
        QVERIFY(good.listen());
        const quint16 dead = QUrl(test::closedLoopbackRoot()).port();
        QList<QNetworkProxy> answer;
        for (const Route route : routes) {
            switch (route) {
            case Route::DeadProxy:
                answer << QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", dead);
                break;
            case Route::GoodProxy:
                answer << QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", good.port());
                break;
            case Route::FtpProxy:
                answer << QNetworkProxy(QNetworkProxy::FtpCachingProxy, "127.0.0.1", dead);
                break;
            case Route::Direct:
                answer << QNetworkProxy(QNetworkProxy::NoProxy);
                break;
            }
        }
        NetworkSession session(m_jar);
        session.setProxyLookup([answer](const QUrl &) { return answer; });
        TransferControl transfer(session);
        const TransferResult result = test::runTransfer(transfer, address(false));
        QCOMPARE(result.status, answered ? TransferStatus::Ok : TransferStatus::Failed);
        QCOMPARE(good.relayed().size(), answered ? 1 : 0);
    }

    // This machine is never asked through a proxy, nor is the desktop asked about it.
    void loopbackIsNeverProxied_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address"); // where the service listens
        QTest::newRow("127.0.0.1") << "127.0.0.1"
                                   << "127.0.0.1";
        QTest::newRow("localhost") << "localhost"
                                   << "127.0.0.1";
        QTest::newRow("another loopback address") << "127.0.0.2"
                                                  << "127.0.0.2";
    }
    void loopbackIsNeverProxied()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        ScriptedHttpServer service;
        QVERIFY(service.listen(QHostAddress(address)));
        service.setBody("ok");
        TestProxy proxy;
        QVERIFY(proxy.listen());
        auto asked = std::make_shared<std::atomic<int>>(0);
        NetworkSession session(m_jar);
        session.setProxyLookup([asked, port = proxy.port()](const QUrl &) {
            ++*asked;
            return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port)};
        });
        TransferControl transfer(session);
        const TransferResult result = test::runTransfer(
            transfer, QStringLiteral("http://%1:%2/soft.asp").arg(host).arg(service.port()));
        QCOMPARE(result.body, QStringLiteral("ok"));
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(asked->load(), 0);
        QVERIFY(proxy.heads().isEmpty());
    }

    // The desktop is asked one question at a time, however many transfers wait for routes.
    void theDesktopIsAskedOneQuestionAtATime()
    {
        TestProxy good;
        QVERIFY(good.listen());
        struct Count
        {
            std::atomic<int> now{0};
            std::atomic<int> most{0};
            std::atomic<int> asked{0};
        };
        auto count = std::make_shared<Count>();
        NetworkSession session(m_jar);
        session.setProxyLookup([count, port = good.port()](const QUrl &) {
            const int now = ++count->now;
            int most = count->most;
            while (now > most && !count->most.compare_exchange_weak(most, now)) {
            }
            ++count->asked;
            QThread::msleep(50); // long enough for the others to be asked meanwhile
            --count->now;
            return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port)};
        });
        constexpr int Transfers = 3;
        std::vector<std::unique_ptr<TransferControl>> transfers;
        std::vector<std::unique_ptr<QSignalSpy>> done;
        for (int i = 0; i < Transfers; ++i) {
            transfers.push_back(std::make_unique<TransferControl>(session));
            done.push_back(
                std::make_unique<QSignalSpy>(transfers.back().get(), &TransferControl::finished));
            transfers.back()->start(address(false));
        }
        for (const auto &spy : done) {
            QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 30000);
            QCOMPARE(spy->at(0).at(0).value<TransferResult>().body, QStringLiteral("ok"));
        }
        QCOMPARE(count->asked.load(), Transfers);
        QCOMPARE(count->most.load(), 1);
        QCOMPARE(good.relayed().size(), Transfers);
    }

    // The desktop's own exceptions stand: an address its settings exempt goes direct.
    void addressTheSettingsExemptGoesDirect()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen());
        const Desktop desktop(proxy);
        const ScopedEnv exempt("no_proxy", "kelvo.invalid");
        NetworkSession session(m_jar);
        TransferControl transfer(session);
        // Straight to kelvo.invalid, which no resolver knows.
        QCOMPARE(test::runTransfer(transfer, address(false)).status, TransferStatus::Failed);
        QVERIFY(proxy.heads().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTransferProxies)
#include "tst_transferproxies.moc"
