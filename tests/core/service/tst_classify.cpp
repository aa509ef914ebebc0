// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "service/AccountRequests.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace kelvo;
Q_DECLARE_METATYPE(kelvo::AccountReply)

class TestClassify : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void classify_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<AccountReply>("signIn");
        QTest::addColumn<AccountReply>("signUp");
        using R = AccountReply;
        QTest::newRow("ok") << "ok" << R::Ok << R::Ok;
        QTest::newRow("ok with blanks") << "  ok " << R::Ok << R::Ok;
        QTest::newRow("OK capitals") << "OK" << R::Rejected << R::Rejected;
        QTest::newRow("Ok mixed") << "Ok" << R::Rejected << R::Rejected;
        QTest::newRow("empty") << "" << R::Rejected << R::Rejected;
        QTest::newRow("blanks only") << "   " << R::Rejected << R::Rejected;
        QTest::newRow("pp") << "pp" << R::Rejected << R::Closed;
        QTest::newRow("one character") << "n" << R::Rejected << R::Rejected;
        QTest::newRow("no") << "no" << R::Rejected << R::Rejected;
        QTest::newRow("three characters") << "err" << R::ServerError << R::ServerError;
        QTest::newRow("ok and line break is not trimmed") << "ok\n"
                                                          << R::ServerError << R::ServerError;
        QTest::newRow("ok and CRLF") << "ok\r\n" << R::ServerError << R::ServerError;
        QTest::newRow("tab before ok") << "\tok" << R::ServerError << R::ServerError;
        QTest::newRow("two Chinese characters")
            << QString::fromUtf8("错误") << R::Rejected << R::Rejected;
        QTest::newRow("two characters outside the BMP")
            << QString::fromUtf8("😀😀") << R::Rejected << R::Rejected;
        QTest::newRow("ideographic space is not a blank")
            << QString::fromUtf8("　ok") << R::ServerError << R::ServerError;
        QTest::newRow("error page") << "<html>500</html>" << R::ServerError << R::ServerError;
    }
    void classify()
    {
        QFETCH(QString, body);
        QFETCH(AccountReply, signIn);
        QFETCH(AccountReply, signUp);
        QCOMPARE(ClassifyAccountReply(body, AccountRequestKind::SignInKind), signIn);
        QCOMPARE(ClassifyAccountReply(body, AccountRequestKind::SignUpKind), signUp);
    }

    void replyMessage_data()
    {
        QTest::addColumn<AccountReply>("reply");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("signUp");
        using R = AccountReply;
        QTest::newRow("ok") << R::Ok << "" << QString::fromUtf8("注册成功！");
        QTest::newRow("closed") << R::Closed
                                << QString::fromUtf8("用户信息不正确，请联系客服人员！")
                                << QString::fromUtf8("系统暂时关闭，不接受新用户注册！");
        QTest::newRow("server error")
            << R::ServerError << QString::fromUtf8("服务器错误，请联系客服人员！")
            << QString::fromUtf8("服务器错误，请联系客服人员！");
        QTest::newRow("rejected") << R::Rejected
                                  << QString::fromUtf8("用户信息不正确，请联系客服人员！")
                                  << QString::fromUtf8(
                                         "注册失败，用户名已经被占用，请选择其他用户名！");
        QTest::newRow("unreachable")
            << R::Unreachable << QString::fromUtf8("无法连接服务器，请检查网络后重试！")
            << QString::fromUtf8("无法连接服务器，请检查网络后重试！");
        QTest::newRow("abandoned shows nothing") << R::Abandoned << ""
                                                 << "";
    }
    void replyMessage()
    {
        QFETCH(AccountReply, reply);
        QFETCH(QString, signIn);
        QFETCH(QString, signUp);
        QCOMPARE(AccountReplyMessage(reply, AccountRequestKind::SignInKind), signIn);
        QCOMPARE(AccountReplyMessage(reply, AccountRequestKind::SignUpKind), signUp);
    }

    void trimBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks") << "  a b  "
                                << "a b";
        QTest::newRow("tabs stay") << "\ta\t"
                                   << "\ta\t";
        QTest::newRow("line breaks stay") << " a\n"
                                          << "a\n";
        QTest::newRow("all blanks") << "    "
                                    << "";
    }
    void trimBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimBlanks(text), trimmed);
    }
};

QTEST_GUILESS_MAIN(TestClassify)
#include "tst_classify.moc"
