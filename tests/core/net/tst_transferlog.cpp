// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// What the transfers log with every category of the program switched on: their outcomes and
// failures by host and path, never a query, a cookie or a credential.
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"
#include "TestProxy.h"
#include "TransferRun.h"

#include <QNetworkCookie>
#include <QtTest>

using namespace kelvo;
using test::ScriptedHttpServer;

namespace {

QStringList *g_log = nullptr;
QtMessageHandler g_previous = nullptr;

void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_log)
        g_log->append(QLatin1String(context.category) + QLatin1String(": ") + message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

class TestTransferLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void logNamesNoSecret()
    {
        test::TestCertificates certificates;
        QVERIFY2(certificates.make(), qPrintable(certificates.error()));
        certificates.install();
        CookieJar jar;
        test::ScriptedProxyCredentials::Record box;
        test::SessionAsking session(jar, box, ProxyCredentials{"bob", "PR0XYPASS"});

        ScriptedHttpServer service, malformed, untrusted, secure, plain;
        untrusted.setCertificate(certificates.selfSigned().certificate,
                                 certificates.selfSigned().key);
        secure.setCertificate(certificates.trusted().certificate, certificates.trusted().key);
        QVERIFY(service.listen() && malformed.listen() && untrusted.listen() && secure.listen() &&
                plain.listen());
        service.setResponse("HTTP/1.1 200 OK\r\nSet-Cookie: sid=C00KIEVALUE2; Path=/\r\n"
                            "Content-Length: 2\r\n\r\nok");
        malformed.setResponse("HTTP/1.1 200 OK\r\nX: a\x01SECRET\r\nContent-Length: 2\r\n\r\nno");
        secure.setResponse("HTTP/1.1 302 Found\r\nLocation: " + plain.baseUrl().toLatin1() +
                           "soft.asp?upass=SECRET\r\nContent-Length: 0\r\n\r\n");
        test::TestProxy proxy;
        QVERIFY(proxy.listen());
        proxy.require(test::TestProxy::Asks::Basic, "bob", "PR0XYPASS");
        QNetworkCookie cookie("sid", "C00KIEVALUE");
        cookie.setPath("/");
        jar.setCookiesFromUrl({cookie}, QUrl(service.baseUrl()));

        const QString query = QStringLiteral("soft.asp?do=login&uname=bob&upass=SECRET");
        QStringList log;
        g_log = &log;
        g_previous = qInstallMessageHandler(&keep);
        TransferControl transfer(session);
        const TransferResult answered = test::runTransfer(transfer, service.baseUrl() + query);
        const TransferResult refused = test::runTransfer(transfer, malformed.baseUrl() + query);
        const TransferResult unreachable =
            test::runTransfer(transfer, test::closedLoopbackRoot() + query);
        const TransferResult notTrusted = test::runTransfer(transfer, untrusted.baseUrl() + query);
        const TransferResult leftHttps = test::runTransfer(transfer, secure.baseUrl() + query);
        TransferResult proxied;
        {
            const test::ScopedEnv env("http_proxy", proxy.url().toLatin1());
            const test::ScopedEnv none("no_proxy", "");
            proxied = test::runTransfer(
                transfer, QStringLiteral("http://kelvo.invalid:%1/").arg(service.port()) + query);
        }
        qInstallMessageHandler(g_previous);
        g_log = nullptr;

        QCOMPARE(answered.body, QStringLiteral("ok"));
        QCOMPARE(refused.status, TransferStatus::Malformed);
        QCOMPARE(unreachable.status, TransferStatus::Failed);
        QCOMPARE(notTrusted.status, TransferStatus::CertificateRefused);
        QCOMPARE(leftHttps.status, TransferStatus::Failed);
        QCOMPARE(proxied.body, QStringLiteral("ok"));
        QCOMPARE(box.asked.size(), 1);

        const QString all = log.join(QLatin1Char('\n'));
        // Each outcome is there, by host and path.
        const QString servicePlace = QUrl(service.baseUrl()).authority() + "/soft.asp";
        QVERIFY2(all.contains(QLatin1String("kelvo.net: GET ") + servicePlace), qPrintable(all));
        for (const ScriptedHttpServer *peer : {&malformed, &untrusted, &secure})
            QVERIFY2(all.contains(QUrl(peer->baseUrl()).authority() + "/soft.asp"),
                     qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("not trusted")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("refused")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.port())), qPrintable(all));
        // And nothing that is a secret.
        for (const QString &secret :
             {QStringLiteral("SECRET"), QStringLiteral("upass"), QStringLiteral("uname=bob"),
              QStringLiteral("C00KIEVALUE"), QStringLiteral("PR0XYPASS"),
              QString::fromLatin1(QByteArray("bob:PR0XYPASS").toBase64())})
            QVERIFY2(!all.contains(secret), qPrintable(secret + QLatin1String(" in:\n") + all));
    }
};

int main(int argc, char *argv[])
{
    // Every category of the program on, as a user chasing a fault would set it.
    qputenv("QT_LOGGING_RULES", "kelvo.*=true");
    QCoreApplication app(argc, argv);
    TestTransferLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transferlog.moc"
