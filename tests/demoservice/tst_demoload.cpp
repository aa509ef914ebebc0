// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "FileLimits.h"
#include "RawConnection.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString User = QStringLiteral("load01");
const QString Password = QStringLiteral("load-pw-01");

using Connections = std::vector<std::unique_ptr<RawConnection>>;

qsizetype countIf(const Connections &connections, bool (RawConnection::*state)() const)
{
    return std::count_if(connections.begin(), connections.end(),
                         [state](const auto &connection) { return (*connection.*state)(); });
}

// Clients that each keep a connection open with a request whose header block never ends, and
// connect again as soon as the service drops it. They run on a thread of their own, so that
// their churn does not hold up the test's own requests.
class ReconnectingClients
{
public:
    ReconnectingClients(quint16 port, int count) : m_port(port), m_count(count)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] { begin(); });
    }
    ~ReconnectingClients()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                // Closing them here is no drop to answer.
                m_reconnecting = false;
                for (const Client &client : m_clients)
                    QObject::disconnect(client.connection.get(), nullptr, &m_context, nullptr);
                m_clients.clear();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ReconnectingClients(const ReconnectingClients &) = delete;
    ReconnectingClients &operator=(const ReconnectingClients &) = delete;

    void stop() { m_reconnecting = false; }
    // How many of the clients have had a connection made, and how often one was dropped.
    qsizetype everConnected() const { return m_everConnected; }
    qsizetype drops() const { return m_drops; }

private:
    struct Client
    {
        std::unique_ptr<RawConnection> connection;
        bool connectedOnce = false;
    };
    void begin()
    {
        m_clients.resize(static_cast<std::size_t>(m_count));
        for (std::size_t i = 0; i < m_clients.size(); ++i)
            connectAgain(i);
    }
    void connectAgain(std::size_t index)
    {
        Client &client = m_clients[index];
        if (client.connection)
            client.connection.release()->deleteLater();
        client.connection = std::make_unique<RawConnection>(m_port);
        RawConnection *connection = client.connection.get();
        QObject::connect(connection, &RawConnection::established, &m_context, [this, index] {
            if (!std::exchange(m_clients[index].connectedOnce, true))
                ++m_everConnected;
        });
        QObject::connect(connection, &RawConnection::finished, &m_context, [this, index] {
            ++m_drops;
            if (m_reconnecting)
                connectAgain(index);
        });
        connection->send("GET /zaobao.asp?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }

    const quint16 m_port;
    const int m_count;
    QThread m_thread;
    QObject m_context; // lives on m_thread, as the connections do
    std::vector<Client> m_clients;
    std::atomic<bool> m_reconnecting = true;
    std::atomic<qsizetype> m_everConnected = 0;
    std::atomic<qsizetype> m_drops = 0;
};

} // namespace

// Clients that hold the service busy: slow headers, and many sign-ins at once. What the main
// frame needs (heartbeats and pages) is still answered at once.
class TestDemoLoad : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;
    QByteArray m_cookie;

    // How long a heartbeat and then a page took to be answered, or -1 when either went wrong.
    qint64 heartbeatAndPageMs() { return heartbeatAndPageMs(m_service, m_cookie); }
    static qint64 heartbeatAndPageMs(const DemoService &service, const QByteArray &cookie)
    {
        QElapsedTimer timer;
        timer.start();
        const HttpReply beat =
            httpGet(softAddress(service.baseUrl(), {{"do", "lasttime"}, {"uname", User}}));
        const HttpReply page = httpGet(service.baseUrl() + "zaobao.asp?t=1", cookie);
        const bool right = beat.text() == QStringLiteral("ok") && page.status == 200 &&
                           page.text().contains(QStringLiteral("欢迎，load01"));
        return right ? timer.elapsed() : -1;
    }

private slots:
    void initTestCase()
    {
        prepareEnvironment();
        QVERIFY(m_service.start({.demoUser = User, .demoPassword = Password}));
        m_cookie = sessionCookie(httpGet(softAddress(
            m_service.baseUrl(), {{"do", "login"}, {"uname", User}, {"upass", Password}})));
        QVERIFY(!m_cookie.isEmpty());
    }

    // More trickling connections than the service has request threads: each is dropped a few
    // seconds in, unanswered, and meanwhile nobody else waits for them.
    void tricklingHeadersAreDropped()
    {
        const int count = std::max(40, 3 * QThread::idealThreadCount());
        const QByteArray request = "GET /zaobao.asp?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        Connections tricklers;
        for (int i = 0; i < count; ++i) {
            tricklers.push_back(std::make_unique<RawConnection>(m_service.port()));
            tricklers.back()->trickle(request, 1500);
        }
        QTRY_COMPARE_WITH_TIMEOUT(countIf(tricklers, &RawConnection::sent), qsizetype(count), 5000);

        const qint64 answeredMs = heartbeatAndPageMs();
        QVERIFY2(answeredMs >= 0 && answeredMs < 2000,
                 qPrintable(QString("heartbeat and page took %1 ms").arg(answeredMs)));

        QTRY_COMPARE_WITH_TIMEOUT(countIf(tricklers, &RawConnection::closed), qsizetype(count),
                                  12000);
        qInfo("%d tricklers; heartbeat and page answered in %lld ms; the last trickler dropped "
              "after %lld ms",
              count, answeredMs,
              (*std::max_element(tricklers.begin(), tricklers.end(), [](auto &a, auto &b) {
                  return a->closedAfterMs() < b->closedAfterMs();
              }))->closedAfterMs());
        for (const auto &trickler : tricklers) {
            QVERIFY2(trickler->closedAfterMs() < 7500,
                     qPrintable(QString("dropped after %1 ms").arg(trickler->closedAfterMs())));
            QVERIFY(trickler->bytesSent() < request.size());
            QVERIFY(trickler->received().isEmpty());
        }
        QVERIFY(heartbeatAndPageMs() >= 0);
    }

    // More connections than the service has request threads, each with a header block that
    // reaches the size limit without its end: each is answered 431 and closed at once by the
    // thread that waits for headers, so no request thread waits for the rest of theirs and a
    // heartbeat and a page go past them.
    void oversizedHeaderBlocksAreRefusedAtOnce()
    {
        const int count = std::max(60, 4 * QThread::idealThreadCount());
        // Exactly the limit, so that the service has read all of it when it answers: bytes left
        // unread would turn its close into a reset, which takes the answer with it.
        const QByteArray start = "GET /zaobao.asp?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        const QByteArray block = start + QByteArray(64 * 1024 - start.size(), 'a');
        Connections senders;
        for (int i = 0; i < count; ++i) {
            senders.push_back(std::make_unique<RawConnection>(m_service.port()));
            senders.back()->send(block);
        }
        QTRY_COMPARE_WITH_TIMEOUT(countIf(senders, &RawConnection::sent), qsizetype(count), 10000);

        const qint64 answeredMs = heartbeatAndPageMs();
        QTRY_COMPARE_WITH_TIMEOUT(countIf(senders, &RawConnection::closed), qsizetype(count),
                                  30000);
        qInfo("%d header blocks of 64 KiB without their end; heartbeat and page answered in %lld "
              "ms; the last block answered after %lld ms",
              count, answeredMs,
              (*std::max_element(senders.begin(), senders.end(), [](auto &a, auto &b) {
                  return a->closedAfterMs() < b->closedAfterMs();
              }))->closedAfterMs());
        QVERIFY2(answeredMs >= 0 && answeredMs < 2000,
                 qPrintable(QString("heartbeat and page took %1 ms").arg(answeredMs)));
        for (const auto &sender : senders) {
            const QByteArray answer = sender->received();
            QVERIFY2(answer.startsWith("HTTP/1.1 431 "), answer.left(answer.indexOf('\r')));
            QVERIFY(answer.contains("\r\nConnection: close\r\n"));
        }
    }

    // A steady flood of sign-ins, each client signing in again as soon as it is answered: the
    // sign-ins queue for the hashing threads, while a heartbeat and a page go past them.
    void signInFloodLeavesHeartbeatsAlone()
    {
        const int clients = 50;
        const QByteArray request = "GET /soft.asp?do=login&uname=" + User.toLatin1() +
                                   "&upass=wrong-pw-1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Connection: close\r\n\r\n";
        Connections signIns;
        QList<qint64> signInMs;
        int wrongReplies = 0;
        bool flooding = true;
        std::function<void()> signInAgain = [&] {
            signIns.push_back(std::make_unique<RawConnection>(m_service.port()));
            RawConnection *signIn = signIns.back().get();
            connect(signIn, &RawConnection::finished, this, [&, signIn] {
                signInMs << signIn->closedAfterMs();
                if (!signIn->received().startsWith("HTTP/1.1 200") ||
                    !signIn->received().endsWith("\r\n\r\nno"))
                    ++wrongReplies;
                if (flooding)
                    signInAgain();
            });
            signIn->send(request);
        };
        for (int i = 0; i < clients; ++i)
            signInAgain();
        // Well into the flood: every client has been answered about once.
        QTRY_VERIFY_WITH_TIMEOUT(signInMs.size() >= clients, 60000);

        const qint64 answeredMs = heartbeatAndPageMs();
        flooding = false;
        QTRY_COMPARE_WITH_TIMEOUT(countIf(signIns, &RawConnection::closed),
                                  qsizetype(signIns.size()), 60000);
        QCOMPARE(wrongReplies, 0);
        std::sort(signInMs.begin(), signInMs.end());
        const qint64 signInMedianMs = signInMs.at(signInMs.size() / 2);
        qInfo("%d clients, %lld sign-ins: each answered in %lld ms (median); heartbeat and page "
              "answered in %lld ms",
              clients, static_cast<long long>(signInMs.size()), signInMedianMs, answeredMs);
        QVERIFY2(answeredMs >= 0 && answeredMs < 2000,
                 qPrintable(QString("heartbeat and page took %1 ms").arg(answeredMs)));
        // Had they queued behind the hashing, they would have waited about as long as a sign-in.
        QVERIFY2(answeredMs * 4 < signInMedianMs,
                 qPrintable(QString("heartbeat and page took %1 ms, a sign-in %2 ms")
                                .arg(answeredMs)
                                .arg(signInMedianMs)));
    }

    // More reconnecting clients with unfinished requests than the service may hold open files,
    // by its soft limit only or by its hard limit too. It takes on no more than it can hold: a
    // heartbeat and a page are still answered at once, while the clients come and go.
    void clientsBeyondTheFileLimit_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<bool>("hardLimit"); // the service's hard limit lowered as well
        QTest::newRow("1100 clients, soft limit 1024") << 1100 << false;
        QTest::newRow("1100 clients, hard limit 1024") << 1100 << true;
        QTest::newRow("3000 clients, hard limit 1024") << 3000 << true;
    }
    void clientsBeyondTheFileLimit()
    {
        QFETCH(int, clients);
        QFETCH(bool, hardLimit);
        const rlim_t serviceLimit = 1024;
        // The clients' sockets, and room for the test's own files.
        const rlim_t ownNeed = rlim_t(clients) + 512;
        rlimit own{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &own) == 0);
        if (own.rlim_max < std::max(ownNeed, 2 * serviceLimit))
            QSKIP("this machine's hard limit on open files is too low for the clients");

        DemoService service;
        {
            const OwnFileLimit lowered(serviceLimit);
            QVERIFY(lowered.set());
            QVERIFY(service.start({.demoUser = User, .demoPassword = Password}));
        }
        if (hardLimit) {
            const rlimit both{serviceLimit, serviceLimit};
            QVERIFY(::prlimit(pid_t(service.processId()), RLIMIT_NOFILE, &both, nullptr) == 0);
            QCOMPARE(fileLimitOf(service.processId()).rlim_max, serviceLimit);
        }
        const rlimit serviceHas = fileLimitOf(service.processId());
        const QByteArray cookie = sessionCookie(httpGet(softAddress(
            service.baseUrl(), {{"do", "login"}, {"uname", User}, {"upass", Password}})));
        QVERIFY(!cookie.isEmpty());

        const OwnFileLimit raised(std::max(own.rlim_cur, ownNeed));
        QVERIFY(raised.set());
        ReconnectingClients crowd(service.port(), clients);
        // Every client has been let in once (or is waiting in the listen queue).
        QTRY_COMPARE_WITH_TIMEOUT(crowd.everConnected(), qsizetype(clients), 90000);
        // And the service holds about as many files as its limit of 1024 allows.
        QTRY_VERIFY_WITH_TIMEOUT(openFilesOf(service.processId()) >= int(serviceLimit) - 128,
                                 30000);

        const int held = openFilesOf(service.processId());
        QList<qint64> answeredMs;
        for (int i = 0; i < 3; ++i)
            answeredMs << heartbeatAndPageMs(service, cookie);
        const qsizetype drops = crowd.drops();
        crowd.stop();
        qInfo(
            "%d clients, service's open-file limit %llu (hard %llu), %d files open: heartbeat and "
            "page answered in %s ms; %lld connections dropped so far",
            clients, static_cast<unsigned long long>(serviceHas.rlim_cur),
            static_cast<unsigned long long>(serviceHas.rlim_max), held,
            qPrintable(
                QString("%1, %2, %3").arg(answeredMs[0]).arg(answeredMs[1]).arg(answeredMs[2])),
            static_cast<long long>(drops));
        for (const qint64 ms : answeredMs) {
            QVERIFY2(ms >= 0 && ms < 2000,
                     qPrintable(QString("heartbeat and page took %1 ms").arg(ms)));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoLoad)
#include "tst_demoload.moc"
