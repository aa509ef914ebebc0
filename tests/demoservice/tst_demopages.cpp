// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

class TestDemoPages : public QObject
{
    Q_OBJECT
private:
    DemoService m_service;
    QByteArray m_cookie; // a session of "page01"

    QString root() const { return m_service.baseUrl(); }
    QByteArray signIn(const QString &name)
    {
        return sessionCookie(httpGet(
            softAddress(root(), {{"do", "login"}, {"uname", name}, {"upass", "pw123456"}})));
    }
    void signUp(const QString &name)
    {
        const QString address = softAddress(
            root(), {{"do", "reg"}, {"uname", name}, {"upass", "pw123456"}, {"uinfo", "1380013"}});
        QCOMPARE(httpGet(address).text(), QStringLiteral("ok"));
    }
    static void verifyGbkPage(const HttpReply &reply, int status)
    {
        QVERIFY(reply.arrived);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=GBK"));
        QVERIFY(!reply.text().contains(QChar::ReplacementCharacter));
        QVERIFY(reply.text().contains(QStringLiteral("charset=\"GBK\"")));
    }

private slots:
    void initTestCase()
    {
        prepareEnvironment();
        QVERIFY(m_service.start());
        signUp("page01");
        m_cookie = signIn("page01");
        QVERIFY(!m_cookie.isEmpty());
    }

    void sectionPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("zaobao") << "zaobao.asp" << QStringLiteral("政策早报");
        QTest::newRow("liegu") << "liegu.asp" << QStringLiteral("猎股池");
        QTest::newRow("shizhan") << "shizhan.asp" << QStringLiteral("实战操盘训练营");
        QTest::newRow("kelvo") << "kelvo.asp" << QStringLiteral("Kelvo操盘计划");
        QTest::newRow("leida") << "leida.asp" << QStringLiteral("黑马雷达");
        QTest::newRow("newliegu") << "newliegu.asp" << QStringLiteral("猎股一号");
        QTest::newRow("newliegu2") << "newliegu2.asp" << QStringLiteral("猎股二号");
        QTest::newRow("lieguxun") << "lieguxun.asp" << QStringLiteral("猎股资讯");
        QTest::newRow("youzijiemi") << "youzijiemi.asp" << QStringLiteral("游资揭秘");
        QTest::newRow("zhanji") << "zhanji.asp" << QStringLiteral("战绩回顾");
        QTest::newRow("email") << "email.asp" << QStringLiteral("邮件");
        QTest::newRow("shezhi") << "shezhi.asp" << QStringLiteral("设置");
        QTest::newRow("helps") << "helps.asp" << QStringLiteral("使用帮助");
    }
    void sectionPage()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        const QString address = root() + path + "?t=2024-5-1%2009%3A30%3A00";

        const HttpReply signedIn = httpGet(address, m_cookie);
        verifyGbkPage(signedIn, 200);
        QVERIFY(signedIn.text().contains("<h1>" + title + "</h1>"));
        QVERIFY(signedIn.text().contains(QStringLiteral("演示数据")));
        QVERIFY(signedIn.text().contains(QStringLiteral("欢迎，page01<")));
        QVERIFY(!signedIn.text().contains(QStringLiteral("未登录")));

        for (const QByteArray &cookie : {QByteArray(), QByteArray("KELVOSESSION=0123456789abcdef"),
                                         QByteArray("other=") + m_cookie.mid(13)}) {
            const HttpReply guest = httpGet(address, cookie);
            verifyGbkPage(guest, 200);
            QVERIFY(guest.text().contains(QStringLiteral("未登录")));
            QVERIFY(!guest.text().contains(QStringLiteral("欢迎，")));
        }
    }

    void greetingEscapesTheName()
    {
        const QString name = QStringLiteral("<b>王&\"x'");
        signUp(name);
        const QString page = httpGet(root() + "kelvo.asp?t=1", signIn(name)).text();
        QVERIFY(page.contains(QStringLiteral("欢迎，&lt;b&gt;王&amp;&quot;x&#39;<")));
        QVERIFY(!page.contains(QStringLiteral("<b>王")));
    }

    void settingsShowTheAccount()
    {
        const QString page = httpGet(root() + "shezhi.asp?t=1", m_cookie).text();
        QVERIFY(page.contains(QStringLiteral("<td>page01</td>")));
        // The contact is shown masked, never whole.
        QVERIFY(page.contains(QStringLiteral("138****13")));
        QVERIFY(!page.contains(QStringLiteral("1380013")));
    }

    void newsStrip()
    {
        const HttpReply reply = httpGet(root() + "SmallNews.asp?t=2024-5-1%2009%3A30%3A00");
        verifyGbkPage(reply, 200);
        const QString page = reply.text();
        QVERIFY(page.contains(QStringLiteral("演示数据")));
        QVERIFY(page.contains(QStringLiteral("height:33px")));
        QVERIFY(page.contains(QStringLiteral("@keyframes")));
    }

    void unknownPath_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("news strip in lower case") << "smallnews.asp?t=1";
        QTest::newRow("page in capitals") << "ZAOBAO.ASP?t=1";
        QTest::newRow("page with a capital") << "Zaobao.asp?t=1";
        QTest::newRow("account endpoint in capitals") << "Soft.asp?do=login";
        QTest::newRow("missing page") << "nothing.asp?t=1";
        QTest::newRow("root") << "";
        QTest::newRow("below a page") << "zaobao.asp/x";
        QTest::newRow("longer suffix") << "zaobao.aspx";
        QTest::newRow("in a folder") << "a/zaobao.asp";
    }
    void unknownPath()
    {
        QFETCH(QString, target);
        const HttpReply reply = httpGet(root() + target, m_cookie);
        verifyGbkPage(reply, 404);
        QVERIFY(reply.text().contains(QStringLiteral("404 页面不存在")));
        QVERIFY(reply.body.size() < 8192);
    }

    void quitEndsOnlyItsSession()
    {
        signUp("quit01");
        signUp("quit02");
        const QByteArray first = signIn("quit01");
        const QByteArray second = signIn("quit02");
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        const QString page = root() + "zaobao.asp?t=1";
        QVERIFY(httpGet(page, first).text().contains(QStringLiteral("欢迎，quit01")));

        const HttpReply quit = httpGet(root() + "quit.asp?t=2024-5-1%2009%3A30%3A00", first);
        QCOMPARE(quit.text(), QStringLiteral("ok"));
        QCOMPARE(quit.contentType, QByteArray("text/plain; charset=GBK"));
        QVERIFY(httpGet(page, first).text().contains(QStringLiteral("未登录")));
        QVERIFY(httpGet(page, second).text().contains(QStringLiteral("欢迎，quit02")));

        // Without a session, and a second time, the notice is still answered.
        QCOMPARE(httpGet(root() + "quit.asp?t=1").text(), QStringLiteral("ok"));
        QCOMPARE(httpGet(root() + "quit.asp?t=1", first).text(), QStringLiteral("ok"));
    }

    void onlyGetIsServed()
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(root() + "soft.asp?do=reg&uname=post01&upass=pw123456&uinfo=1"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        QNetworkReply *reply = manager.post(request, QByteArray("x"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        delete reply;
        const QString signIn =
            softAddress(root(), {{"do", "login"}, {"uname", "post01"}, {"upass", "pw123456"}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("no"));
    }
};

QTEST_GUILESS_MAIN(TestDemoPages)
#include "tst_demopages.moc"
