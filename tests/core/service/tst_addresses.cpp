// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "service/Addresses.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace kelvo;

class TestAddresses : public QObject
{
    Q_OBJECT
    test::TestContext m_context;

private slots:
    void initTestCase() { test::prepareEnvironment(); }
    void init() { m_context.setServiceRoot(QStringLiteral("http://svc.example/k/")); }
    void cleanup() { m_context.setClock({}); }

    void encodeQueryValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << "Az09-._~"
                                    << "Az09-._~";
        QTest::newRow("blank is %20, never +") << "a b"
                                               << "a%20b";
        QTest::newRow("plus") << "a+b"
                              << "a%2Bb";
        QTest::newRow("colon slash") << "1:2/3"
                                     << "1%3A2%2F3";
        QTest::newRow("ampersand equals") << "a&b=c"
                                          << "a%26b%3Dc";
        QTest::newRow("percent") << "100%"
                                 << "100%25";
        QTest::newRow("zhong") << QString::fromUtf8("中") << "%D6%D0";
        QTest::newRow("ideographic space") << QString::fromUtf8("　") << "%A1%A1";
        QTest::newRow("outside cp936 is ?") << QString::fromUtf8("😀") << "%3F";
        QTest::newRow("tab and newline") << "\t\n"
                                         << "%09%0A";
        QTest::newRow("empty") << ""
                               << "";
    }
    void encodeQueryValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(EncodeQueryValue(value), encoded);
    }

    void serviceAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<QueryPair>>("query");
        QTest::addColumn<QString>("address");
        QTest::newRow("no query") << "helps.asp" << QList<QueryPair>{}
                                  << "http://svc.example/k/helps.asp";
        QTest::newRow("sign-in order kept")
            << "soft.asp"
            << QList<QueryPair>{{"do", "login"}, {"uname", "a&upass=x"}, {"upass", "p w"}}
            << "http://svc.example/k/soft.asp?do=login&uname=a%26upass%3Dx&upass=p%20w";
        QTest::newRow("empty value kept")
            << "soft.asp" << QList<QueryPair>{{"do", "reg"}, {"uname", ""}, {"upass", "x"}}
            << "http://svc.example/k/soft.asp?do=reg&uname=&upass=x";
        QTest::newRow("news strip keeps its capitals")
            << "SmallNews.asp" << QList<QueryPair>{{"t", "1"}}
            << "http://svc.example/k/SmallNews.asp?t=1";
    }
    void serviceAddress()
    {
        QFETCH(QString, path);
        QFETCH(QList<QueryPair>, query);
        QFETCH(QString, address);
        QCOMPARE(ServiceAddress(m_context, path, query), address);
    }

    void stamp_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("stamp");
        const QDateTime afternoon(QDate(2026, 3, 7), QTime(14, 5, 9, 870));
        const QDateTime midnight(QDate(2026, 3, 7), QTime(0, 0, 0, 400));
        const QDateTime justAfter(QDate(2026, 3, 7), QTime(0, 0, 1));
        QTest::newRow("zh_CN") << "zh_CN" << afternoon << "2026/3/7 14:05:09";
        QTest::newRow("en_US") << "en_US" << afternoon << "3/7/26 2:05:09 PM";
        QTest::newRow("de_DE") << "de_DE" << afternoon << "07.03.26 14:05:09";
        QTest::newRow("zh_TW day period") << "zh_TW" << afternoon << "2026/3/7 下午2:05:09";
        QTest::newRow("zh_HK") << "zh_HK" << afternoon << "7/3/2026 下午2:05:09";
        QTest::newRow("ja_JP") << "ja_JP" << afternoon << "2026/03/07 14時05分09秒";
        QTest::newRow("C") << "C" << afternoon << "7 Mar 2026 14:05:09";
        QTest::newRow("fa_IR zone in brackets") << "fa_IR" << afternoon << "۲۰۲۶/۳/۷ ۱۴:۰۵:۰۹";
        QTest::newRow("be_BY zone after a comma") << "be_BY" << afternoon << "7.03.26 14:05:09";
        QTest::newRow("midnight is the date alone") << "zh_CN" << midnight << "2026/3/7";
        QTest::newRow("one second past midnight") << "zh_CN" << justAfter << "2026/3/7 00:00:01";
    }
    void stamp()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, moment);
        QFETCH(QString, stamp);
        QCOMPARE(RequestStampAt(moment, QLocale(locale)), stamp);
    }

    void stampNamesNoTimeZone()
    {
        const QDateTime moment(QDate(2026, 12, 18), QTime(9, 30, 0), Qt::UTC);
        for (const char *name : {"zh_CN", "en_US", "ja_JP", "fr_FR", "en_GB"}) {
            const QString s = RequestStampAt(moment, QLocale(QString::fromLatin1(name)));
            QVERIFY2(!s.contains("UTC") && !s.contains("GMT") && !s.endsWith(' '), qPrintable(s));
            QVERIFY2(!s.contains('.') || QString::fromLatin1(name) != "zh_CN", qPrintable(s));
        }
    }

    // Whatever the locale: the short date, one blank, the long time; no zone and nothing left
    // of the brackets that held it.
    void stampInEveryLocaleIsDateBlankTime()
    {
        const QDateTime moment(QDate(2026, 12, 18), QTime(13, 2, 3), Qt::UTC);
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &locale : locales) {
            const QString s = RequestStampAt(moment, locale);
            const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
            const QString why = locale.name() + QStringLiteral(": ") + s;
            QVERIFY2(s.startsWith(date + QLatin1Char(' ')), qPrintable(why));
            const QString time = s.mid(date.size() + 1);
            QVERIFY2(!time.isEmpty() && !time.startsWith(' ') && !time.endsWith(' '),
                     qPrintable(why));
            for (const char *left : {"[]", "()", "  ", "UTC", "GMT"})
                QVERIFY2(!time.contains(QLatin1String(left)), qPrintable(why));
            // Nor the comma that set the zone apart.
            QVERIFY2(!time.startsWith(QLatin1Char(',')) && !time.endsWith(QLatin1Char(',')),
                     qPrintable(why));
            // A day-period letter printed as itself (Qt knows no "B").
            QString rest = time;
            rest.remove(locale.amText(), Qt::CaseInsensitive)
                .remove(locale.pmText(), Qt::CaseInsensitive);
            QVERIFY2(!rest.contains(QLatin1Char('B')), qPrintable(why));
        }
    }

    void stampedAddressReadsTheClockEachTime()
    {
        QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        m_context.setClock([&] { return now; });
        const QString stamp1 = RequestStamp(m_context);
        const QString first = StampedAddress(m_context, "helps.asp");
        QCOMPARE(first, "http://svc.example/k/helps.asp?t=" + EncodeQueryValue(stamp1));
        QVERIFY(first.contains("%20")); // the blank between date and time
        QVERIFY(!first.mid(first.indexOf("?")).contains(':'));
        QCOMPARE(StampedAddress(m_context, "helps.asp"), first); // same second, same stamp
        now = now.addSecs(1);
        QVERIFY(StampedAddress(m_context, "helps.asp") != first);
    }
};

QTEST_GUILESS_MAIN(TestAddresses)
#include "tst_addresses.moc"
