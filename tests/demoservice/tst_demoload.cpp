// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "RawConnection.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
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

} // namespace

// Clients that hold the service busy: slow headers, and many sign-ins at once. What the main
// frame needs (heartbeats and pages) is still answered at once.
class TestDemoLoad : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;
    QByteArray m_cookie;

    QString heartbeatAddress() const
    {
        return softAddress(m_service.baseUrl(), {{"do", "lasttime"}, {"uname", User}});
    }
    // How long a heartbeat and then a page took to be answered, or -1 when either went wrong.
    qint64 heartbeatAndPageMs()
    {
        QElapsedTimer timer;
        timer.start();
        const HttpReply beat = httpGet(heartbeatAddress());
        const HttpReply page = httpGet(m_service.baseUrl() + "zaobao.asp?t=1", m_cookie);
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
};

QTEST_GUILESS_MAIN(TestDemoLoad)
#include "tst_demoload.moc"
