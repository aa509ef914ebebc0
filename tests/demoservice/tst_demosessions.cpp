// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString Password = QStringLiteral("pw123456");
constexpr int IdleSeconds = 2;

} // namespace

// When a session cookie stops opening the pages: at the quit notice, at a newer sign-in of the
// same user, and after a stretch without heartbeats (shortened here with --session-idle).
class TestDemoSessions : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;

    QString root() const { return m_service.baseUrl(); }
    QByteArray signIn(const QString &name)
    {
        return sessionCookie(
            httpGet(softAddress(root(), {{"do", "login"}, {"uname", name}, {"upass", Password}})));
    }
    void signUp(const QString &name)
    {
        const QString address = softAddress(
            root(), {{"do", "reg"}, {"uname", name}, {"upass", Password}, {"uinfo", "1"}});
        QCOMPARE(httpGet(address).text(), QStringLiteral("ok"));
    }
    // As the client sends it: with the cookie of its sign-in.
    QString heartbeat(const QString &name, const QByteArray &cookie)
    {
        return httpGet(softAddress(root(), {{"do", "lasttime"}, {"uname", name}}), cookie).text();
    }
    bool opensPageAs(const QByteArray &cookie, const QString &name)
    {
        const QString page = httpGet(root() + "leida.asp?t=1", cookie).text();
        return page.contains(QStringLiteral("欢迎，") + name + u'<');
    }

private slots:
    void initTestCase()
    {
        prepareEnvironment();
        QVERIFY(
            m_service.start({.extraArguments = {"--session-idle", QString::number(IdleSeconds)}}));
    }

    void sessionEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("quit notice") << "quit";
        QTest::newRow("newer sign-in of the same user") << "newer";
        QTest::newRow("no heartbeat for the idle limit") << "idle";
    }
    void sessionEnds()
    {
        QFETCH(QString, how);
        const QString name = "end" + how.left(3) + "01";
        signUp(name);
        const QByteArray other = [&] {
            signUp(name + "x");
            return signIn(name + "x");
        }();
        const QByteArray cookie = signIn(name);
        QVERIFY(opensPageAs(cookie, name));

        QByteArray newer;
        if (how == "quit") {
            QCOMPARE(httpGet(root() + "quit.asp?t=1", cookie).text(), QStringLiteral("ok"));
        } else if (how == "newer") {
            newer = signIn(name);
            QVERIFY(opensPageAs(newer, name));
        } else {
            // The other user's beats keep only the other user's session.
            QTRY_VERIFY_WITH_TIMEOUT((heartbeat(name + "x", other), !opensPageAs(cookie, name)),
                                     (IdleSeconds + 3) * 1000);
            QVERIFY(opensPageAs(other, name + "x"));
        }
        QVERIFY(!opensPageAs(cookie, name));
        QVERIFY(
            httpGet(root() + "leida.asp?t=1", cookie).text().contains(QStringLiteral("未登录")));
        // An ended session stays ended: a heartbeat does not bring it back.
        QCOMPARE(heartbeat(name, cookie), QStringLiteral("ok"));
        QVERIFY(!opensPageAs(cookie, name));
        if (!newer.isEmpty())
            QVERIFY(opensPageAs(newer, name));
    }

    // Beats every half second keep a session for longer than the idle limit; once they stop,
    // it ends.
    void heartbeatsKeepTheSession()
    {
        signUp("beating01");
        const QByteArray cookie = signIn("beating01");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < (IdleSeconds + 1) * 1000) {
            QCOMPARE(heartbeat("beating01", cookie), QStringLiteral("ok"));
            QTest::qWait(500);
        }
        QVERIFY(opensPageAs(cookie, "beating01"));
        // The heartbeat names the user untrimmed, as the client sends it.
        QCOMPARE(heartbeat(" beating01 ", cookie), QStringLiteral("ok"));
        QVERIFY(opensPageAs(cookie, "beating01"));
        QTRY_VERIFY_WITH_TIMEOUT(!opensPageAs(cookie, "beating01"), (IdleSeconds + 3) * 1000);
        QVERIFY(timer.elapsed() > (IdleSeconds + 1) * 1000);
    }

    // A heartbeat keeps only the session whose cookie it carries, and only when it names that
    // session's user: one without the cookie, or with another user's, lets the session end.
    void beatsKeepOnlyTheSessionOfTheirCookie_data()
    {
        QTest::addColumn<QString>("carried"); // the cookie the beats carry
        QTest::addColumn<bool>("kept");
        QTest::newRow("no cookie") << "none" << false;
        QTest::newRow("another user's cookie") << "other" << false;
        QTest::newRow("the session's own cookie") << "own" << true;
    }
    void beatsKeepOnlyTheSessionOfTheirCookie()
    {
        QFETCH(QString, carried);
        QFETCH(bool, kept);
        const QString name = "keep" + carried.left(3) + "01";
        signUp(name);
        signUp(name + "x");
        const QByteArray other = signIn(name + "x");
        const QByteArray cookie = signIn(name);
        const QByteArray sent = carried == "own"     ? cookie
                                : carried == "other" ? other
                                                     : QByteArray();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < (IdleSeconds + 1) * 1000) {
            QCOMPARE(heartbeat(name, sent), QStringLiteral("ok"));
            QTest::qWait(500);
        }
        QCOMPARE(opensPageAs(cookie, name), kept);
    }

    // Many sign-ins of one user leave only the newest session open.
    void onlyTheNewestOfManySignIns()
    {
        signUp("many01");
        QList<QByteArray> cookies;
        for (int i = 0; i < 6; ++i)
            cookies << signIn("many01");
        for (qsizetype i = 0; i + 1 < cookies.size(); ++i)
            QVERIFY(!opensPageAs(cookies[i], "many01"));
        QVERIFY(opensPageAs(cookies.last(), "many01"));
    }
};

QTEST_GUILESS_MAIN(TestDemoSessions)
#include "tst_demosessions.moc"
