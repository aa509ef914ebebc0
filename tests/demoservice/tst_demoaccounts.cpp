// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRun.h"
#include "DemoService.h"
#include "net/CookieJar.h"
#include "net/TransferControl.h"
#include "service/AccountRequests.h"
#include "ServiceProbe.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The sign-in and sign-up windows as the client's own account requests read them.
struct AccountFields
{
    explicit AccountFields(const AppContext &context) : transfer(context.network()) {}
    TransferControl transfer;
    QString uname, upass, uinfo;
    SignInFields signIn() const { return {uname, upass}; }
    SignUpFields signUp() const { return {uname, upass, uinfo}; }
};

} // namespace

class TestDemoAccounts : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;

    QString root() const { return m_service.baseUrl(); }
    HttpReply reg(const QString &name, const QString &password, const QString &contact)
    {
        return httpGet(softAddress(
            root(), {{"do", "reg"}, {"uname", name}, {"upass", password}, {"uinfo", contact}}));
    }
    HttpReply login(const QString &name, const QString &password)
    {
        return httpGet(
            softAddress(root(), {{"do", "login"}, {"uname", name}, {"upass", password}}));
    }
    QString lastSeenOn(const QByteArray &cookie)
    {
        static const QRegularExpression re(QStringLiteral("class=\"last-seen\">([^<]*)<"));
        return re.match(httpGet(root() + "shezhi.asp?t=1", cookie).text()).captured(1);
    }

private slots:
    void initTestCase()
    {
        prepareEnvironment();
        QVERIFY(m_service.start());
        QVERIFY(reg("taken01", "original1", "13800000000").text() == "ok");
    }

    void signUpThenSignIn()
    {
        const HttpReply signUp = reg("newuser1", "secret12", "123456789");
        QVERIFY(signUp.arrived);
        QCOMPARE(signUp.text(), QStringLiteral("ok"));
        QCOMPARE(signUp.contentType, QByteArray("text/plain; charset=GBK"));
        QVERIFY(signUp.setCookies.isEmpty());

        const HttpReply signIn = login("newuser1", "secret12");
        QCOMPARE(signIn.text(), QStringLiteral("ok"));
        QCOMPARE(signIn.setCookies.size(), 1);
        QVERIFY(QRegularExpression("^KELVOSESSION=[0-9a-f]{32}; Path=/; HttpOnly$")
                    .match(QString::fromLatin1(signIn.setCookies.first()))
                    .hasMatch());
        // Every sign-in is a session of its own.
        QVERIFY(sessionCookie(login("newuser1", "secret12")) != sessionCookie(signIn));
    }

    void signUpRefused_data()
    {
        QTest::addColumn<QString>("query");
        const QString rest = "&upass=pw123456&uinfo=123";
        QTest::newRow("name taken") << "do=reg&uname=taken01" + rest;
        QTest::newRow("empty name") << "do=reg&uname=" + rest;
        QTest::newRow("empty password") << "do=reg&uname=fresh01&upass=&uinfo=123";
        QTest::newRow("empty contact") << "do=reg&uname=fresh01&upass=pw123456&uinfo=";
        QTest::newRow("contact missing") << "do=reg&uname=fresh01&upass=pw123456";
        QTest::newRow("name not GBK") << "do=reg&uname=%FF%FE" + rest;
        QTest::newRow("name ends in a lead byte") << "do=reg&uname=ab%D6" + rest;
        QTest::newRow("password not GBK") << "do=reg&uname=fresh01&upass=%81%20&uinfo=1";
    }
    void signUpRefused()
    {
        QFETCH(QString, query);
        QCOMPARE(httpGet(root() + "soft.asp?" + query).text(), QStringLiteral("no"));
        // A refused sign-up stores nothing and overwrites nothing.
        QCOMPARE(login("fresh01", "pw123456").text(), QStringLiteral("no"));
        QCOMPARE(login("taken01", "original1").text(), QStringLiteral("ok"));
    }

    // The service keeps to what the windows can type: a name and a password of 6 to 12
    // characters (characters, not bytes), a contact of 1 to 12, no blanks at the ends, no
    // control characters. A refusal reads as "no", the reply the sign-up window shows as a
    // taken name.
    void signUpKeepsToWhatTheWindowsType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("accepted");
        const QString pw = QStringLiteral("pw123456");
        QTest::newRow("six each, contact one") << "rule0a"
                                               << "123456"
                                               << "1" << true;
        QTest::newRow("twelve each") << "rule0bcdefgh"
                                     << "123456789012"
                                     << "123456789012" << true;
        QTest::newRow("twelve Chinese characters, 24 bytes")
            << QStringLiteral("一二三四五六七八九十百千")
            << QStringLiteral("密码密码密码密码密码密码") << QStringLiteral("中") << true;
        QTest::newRow("blanks inside") << "rule 0c"
                                       << "pass word"
                                       << "QQ 1" << true;
        // The client trims U+0020 only.
        QTest::newRow("ideographic space at the end")
            << QStringLiteral("rule0d\u3000") << pw << "1" << true;

        QTest::newRow("name of five") << "rule1" << pw << "1" << false;
        QTest::newRow("name of five Chinese characters, 10 bytes")
            << QStringLiteral("五个汉字啊") << pw << "1" << false;
        QTest::newRow("name of thirteen") << "rule1abcdefgh" << pw << "1" << false;
        QTest::newRow("password of five") << "rule2a"
                                          << "12345"
                                          << "1" << false;
        QTest::newRow("password of thirteen Chinese characters")
            << "rule2b" << QStringLiteral("一二三四五六七八九十百千万") << "1" << false;
        QTest::newRow("password of fifteen") << "rule2c"
                                             << "kelvo-demo-2026"
                                             << "1" << false;
        QTest::newRow("name with NUL") << "rule3a" + QString(QChar(0)) << pw << "1" << false;
        QTest::newRow("name with CR LF") << "rule3b\r\nx" << pw << "1" << false;
        QTest::newRow("password with a tab") << "rule3c"
                                             << "pw\t123456"
                                             << "1" << false;
        QTest::newRow("password with DEL") << "rule3d"
                                           << "pw123456\x7f"
                                           << "1" << false;
        QTest::newRow("contact with LF") << "rule3e" << pw << "1\n" << false;
        QTest::newRow("contact with ESC") << "rule3f" << pw
                                          << "\x1b"
                                             "1"
                                          << false;
        QTest::newRow("name with a blank at the start") << " rule4a" << pw << "1" << false;
        QTest::newRow("name with a blank at the end") << "rule4b " << pw << "1" << false;
        QTest::newRow("password with a blank at the end") << "rule4c"
                                                          << "pw123456 "
                                                          << "1" << false;
        QTest::newRow("contact with a blank at the start") << "rule4d" << pw << " 1" << false;
        QTest::newRow("contact of blanks") << "rule5a" << pw << "   " << false;
        QTest::newRow("contact of thirteen") << "rule5b" << pw << "1380013800012" << false;
    }
    void signUpKeepsToWhatTheWindowsType()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, contact);
        QFETCH(bool, accepted);
        const HttpReply signUp = reg(name, password, contact);
        QCOMPARE(signUp.text(), accepted ? QStringLiteral("ok") : QStringLiteral("no"));
        QCOMPARE(ClassifyAccountReply(signUp.text(), AccountRequestKind::SignUpKind),
                 accepted ? AccountReply::Ok : AccountReply::Rejected);
        // A refused sign-up stores nothing.
        QCOMPARE(login(name, password).text(),
                 accepted ? QStringLiteral("ok") : QStringLiteral("no"));
    }

    // An unknown name costs a hash check too, so the time of a refusal does not tell which names
    // exist. Not a benchmark: without the check an unknown name is refused a hundred times faster.
    void unknownNameTakesAsLongAsAKnownOne()
    {
        auto refusalMs = [this](const QString &name) {
            QElapsedTimer timer;
            timer.start();
            const QString reply = login(name, "wrong-pw-9").text();
            return reply == QStringLiteral("no") ? timer.elapsed() : qint64(-1);
        };
        QList<qint64> known;
        QList<qint64> unknown;
        for (int i = 0; i < 3; ++i) {
            known << refusalMs("taken01");
            unknown << refusalMs("nobody0" + QString::number(i));
        }
        QVERIFY(!known.contains(-1) && !unknown.contains(-1));
        std::sort(known.begin(), known.end());
        std::sort(unknown.begin(), unknown.end());
        qInfo("refusal of a known name %lld ms, of an unknown one %lld ms (medians)", known[1],
              unknown[1]);
        QVERIFY2(unknown[1] * 2 >= known[1],
                 qPrintable(QString("known %1 ms, unknown %2 ms").arg(known[1]).arg(unknown[1])));
    }

    void signInRefused_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("wrong password") << "do=login&uname=taken01&upass=original2";
        QTest::newRow("unknown name") << "do=login&uname=nobody01&upass=original1";
        QTest::newRow("name in other case") << "do=login&uname=TAKEN01&upass=original1";
        QTest::newRow("password in other case") << "do=login&uname=taken01&upass=ORIGINAL1";
        QTest::newRow("password with a blank") << "do=login&uname=taken01&upass=original1%20";
        QTest::newRow("empty password") << "do=login&uname=taken01&upass=";
        QTest::newRow("password missing") << "do=login&uname=taken01";
        QTest::newRow("name not GBK") << "do=login&uname=taken01%FF&upass=original1";
    }
    void signInRefused()
    {
        QFETCH(QString, query);
        const HttpReply reply = httpGet(root() + "soft.asp?" + query);
        QCOMPARE(reply.text(), QStringLiteral("no"));
        QVERIFY(reply.setCookies.isEmpty());
    }

    // "+" is a character of the value, never a blank.
    void plusSignIsKept()
    {
        QCOMPARE(httpGet(root() + "soft.asp?do=reg&uname=plus01&upass=a+b12345&uinfo=1").text(),
                 QStringLiteral("ok"));
        QCOMPARE(httpGet(root() + "soft.asp?do=login&uname=plus01&upass=a%20b12345").text(),
                 QStringLiteral("no"));
        QCOMPARE(httpGet(root() + "soft.asp?do=login&uname=plus01&upass=a%2Bb12345").text(),
                 QStringLiteral("ok"));
    }

    // The client's own requests, encoder and cookie store against the service.
    void chineseNameThroughTheClient()
    {
        TestContext context(root());
        AccountFields fields(context);
        fields.uname = QStringLiteral(" 张三丰的账号 ");
        fields.upass = QStringLiteral("密码 a&b=c%");
        fields.uinfo = QStringLiteral("QQ 10001");
        QCOMPARE(runSignUp(context, fields.transfer, fields.signUp()), AccountReply::Ok);
        QCOMPARE(runSignUp(context, fields.transfer, fields.signUp()), AccountReply::Rejected);
        QVERIFY(m_service.waitForRequest("soft.asp"));
        QVERIFY(m_service.log().last().contains("uname=%D5%C5%C8%FD%B7%E1%B5%C4%D5%CB%BA%C5&"));

        QCOMPARE(runSignIn(context, fields.transfer, fields.signIn()), AccountReply::Ok);
        QByteArray cookie;
        for (const QNetworkCookie &c : context.cookieJar().cookiesForUrl(QUrl(root()))) {
            if (c.name() == "KELVOSESSION")
                cookie = c.name() + '=' + c.value();
        }
        QVERIFY(!cookie.isEmpty());
        QVERIFY(httpGet(root() + "zaobao.asp?t=1", cookie)
                    .text()
                    .contains(QStringLiteral("欢迎，张三丰的账号<")));

        fields.upass = QStringLiteral("密码 a&b=c");
        QCOMPARE(runSignIn(context, fields.transfer, fields.signIn()), AccountReply::Rejected);
    }

    void unknownActionIsAServerError_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("unknown action") << "do=delete&uname=taken01";
        QTest::newRow("action in capitals") << "do=LOGIN&uname=taken01&upass=original1";
        QTest::newRow("empty action") << "do=&uname=taken01";
        QTest::newRow("no action") << "uname=taken01&upass=original1";
        QTest::newRow("no query") << "";
    }
    void unknownActionIsAServerError()
    {
        QFETCH(QString, query);
        const HttpReply reply = httpGet(root() + "soft.asp" + (query.isEmpty() ? "" : "?" + query));
        QVERIFY(reply.arrived);
        QCOMPARE(ClassifyAccountReply(reply.text(), AccountRequestKind::SignInKind),
                 AccountReply::ServerError);
        QCOMPARE(ClassifyAccountReply(reply.text(), AccountRequestKind::SignUpKind),
                 AccountReply::ServerError);
        QVERIFY(reply.setCookies.isEmpty());
    }

    void closedSignUp()
    {
        DemoService closed;
        DemoService::Options options;
        options.signupClosed = true;
        QVERIFY(closed.start(options));
        const QString address = softAddress(
            closed.baseUrl(),
            {{"do", "reg"}, {"uname", "late01"}, {"upass", "pw123456"}, {"uinfo", "123"}});
        const HttpReply reply = httpGet(address);
        QCOMPARE(reply.text(), QStringLiteral("pp"));
        QCOMPARE(ClassifyAccountReply(reply.text(), AccountRequestKind::SignUpKind),
                 AccountReply::Closed);
        const QString signIn = softAddress(
            closed.baseUrl(), {{"do", "login"}, {"uname", "late01"}, {"upass", "pw123456"}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("no"));
    }

    void lastSeenRecorded_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("heartbeatName");
        QTest::newRow("as registered") << "seen01"
                                       << "seen01";
        QTest::newRow("untrimmed, as the heartbeat sends it") << "seen02"
                                                              << "  seen02 ";
        QTest::newRow("Chinese") << QStringLiteral("李四在线用户")
                                 << QStringLiteral("李四在线用户");
    }
    void lastSeenRecorded()
    {
        QFETCH(QString, account);
        QFETCH(QString, heartbeatName);
        QCOMPARE(reg(account, "pw123456", "123").text(), QStringLiteral("ok"));
        const QByteArray cookie = sessionCookie(login(account, "pw123456"));
        QVERIFY(!cookie.isEmpty());
        QCOMPARE(lastSeenOn(cookie), QStringLiteral("暂无记录"));

        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(
            httpGet(softAddress(root(), {{"do", "lasttime"}, {"uname", heartbeatName}})).text(),
            QStringLiteral("ok"));
        const QDateTime seen =
            QDateTime::fromString(lastSeenOn(cookie), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(seen.isValid(), qPrintable(lastSeenOn(cookie)));
        QVERIFY(seen >= before && seen <= QDateTime::currentDateTime().addSecs(1));
    }

    void lastSeenOfUnknownUser()
    {
        QCOMPARE(httpGet(root() + "soft.asp?do=lasttime&uname=ghost01").text(),
                 QStringLiteral("no"));
        QCOMPARE(httpGet(root() + "soft.asp?do=lasttime&uname=%FF").text(), QStringLiteral("no"));
    }
};

QTEST_GUILESS_MAIN(TestDemoAccounts)
#include "tst_demoaccounts.moc"
