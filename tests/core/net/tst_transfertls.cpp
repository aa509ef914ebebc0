// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// HTTPS: a loopback service whose certificate comes from an authority the test makes and adds
// to the system's store for this process, as OpenSSL reads it.
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"
#include "TransferRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kelvo;
using test::ScopedEnv;
using test::ScriptedHttpServer;
using test::TestCertificates;

class TestTransferTls : public QObject
{
    Q_OBJECT
    TestCertificates m_certificates;
    CookieJar m_jar;
    std::unique_ptr<NetworkSession> m_session;

    enum class Served
    {
        Trusted,
        Expired,
        WrongName,
        SelfSigned,
    };
    TestCertificates::Served served(Served which) const
    {
        switch (which) {
        case Served::Trusted:
            break;
        case Served::Expired:
            return m_certificates.expired();
        case Served::WrongName:
            return m_certificates.wrongName();
        case Served::SelfSigned:
            return m_certificates.selfSigned();
        }
        return m_certificates.trusted();
    }
    static bool listenSecure(ScriptedHttpServer &server, const TestCertificates::Served &served)
    {
        server.setCertificate(served.certificate, served.key);
        return server.listen();
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
        m_certificates.install();
        m_session = std::make_unique<NetworkSession>(m_jar);
    }

    void certificateDecidesTheTransfer_data()
    {
        QTest::addColumn<Served>("served");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("refused");
        QTest::newRow("trusted") << Served::Trusted << "127.0.0.1" << false;
        QTest::newRow("trusted, by name") << Served::Trusted << "localhost" << false;
        QTest::newRow("expired") << Served::Expired << "127.0.0.1" << true;
        QTest::newRow("another host's") << Served::WrongName << "127.0.0.1" << true;
        QTest::newRow("from no trusted authority") << Served::SelfSigned << "127.0.0.1" << true;
    }
    void certificateDecidesTheTransfer()
    {
        QFETCH(Served, served);
        QFETCH(QString, host);
        QFETCH(bool, refused);
        ScriptedHttpServer server;
        QVERIFY(listenSecure(server, this->served(served)));
        server.setBody("ok");
        TransferControl transfer(*m_session);
        const TransferResult result = test::runTransfer(
            transfer,
            QStringLiteral("https://%1:%2/soft.asp?do=login").arg(host).arg(server.port()));
        QCOMPARE(result.status, refused ? TransferStatus::CertificateRefused : TransferStatus::Ok);
        QCOMPARE(result.body, refused ? QString() : QStringLiteral("ok"));
        // Nothing goes out over a connection that is not trusted.
        QCOMPARE(server.requestCount(), refused ? 0 : 1);
    }

    // The store is the system's as OpenSSL finds it, and only that: with the variables naming
    // an empty store the test's authority counts for nothing, and a folder they name counts.
    void onlyTheSystemsStoreIsTrusted_data()
    {
        QTest::addColumn<bool>("hashedFolder");
        QTest::newRow("an empty store") << false;
        QTest::newRow("a folder holding the authority") << true;
    }
    void onlyTheSystemsStoreIsTrusted()
    {
        QFETCH(bool, hashedFolder);
        QTemporaryDir empty;
        QFile none(empty.filePath(QStringLiteral("none.pem")));
        QVERIFY(none.open(QIODevice::WriteOnly));
        none.close();
        const ScopedEnv file("SSL_CERT_FILE", QFile::encodeName(none.fileName()));
        const ScopedEnv dir(
            "SSL_CERT_DIR",
            QFile::encodeName(hashedFolder ? m_certificates.hashedFolder() : empty.path()));
        ScriptedHttpServer server;
        QVERIFY(listenSecure(server, m_certificates.trusted()));
        server.setBody("ok");
        TransferControl transfer(*m_session);
        const TransferResult result = test::runTransfer(transfer, server.baseUrl() + "soft.asp");
        QCOMPARE(result.status,
                 hashedFolder ? TransferStatus::Ok : TransferStatus::CertificateRefused);
        QCOMPARE(result.body, hashedFolder ? QStringLiteral("ok") : QString());
    }

    // A secure address is never left for a plain one; another secure one may follow.
    void redirectFromHttps_data()
    {
        QTest::addColumn<bool>("toPlain");
        QTest::newRow("to http is refused") << true;
        QTest::newRow("to https is followed") << false;
    }
    void redirectFromHttps()
    {
        QFETCH(bool, toPlain);
        ScriptedHttpServer target;
        if (!toPlain)
            target.setCertificate(m_certificates.trusted().certificate,
                                  m_certificates.trusted().key);
        QVERIFY(target.listen());
        target.setBody("ok");
        ScriptedHttpServer service;
        QVERIFY(listenSecure(service, m_certificates.trusted()));
        service.setResponse("HTTP/1.1 302 Found\r\nLocation: " + target.baseUrl().toLatin1() +
                            "next.asp\r\nContent-Length: 0\r\n\r\n");
        TransferControl transfer(*m_session);
        const TransferResult result = test::runTransfer(transfer, service.baseUrl() + "soft.asp");
        QCOMPARE(result.status, toPlain ? TransferStatus::Failed : TransferStatus::Ok);
        QCOMPARE(target.requestCount(), toPlain ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestTransferTls)
#include "tst_transfertls.moc"
