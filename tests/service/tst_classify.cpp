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
