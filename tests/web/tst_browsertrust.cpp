// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The browser trusts a certificate exactly as the transfers do: what the system's store vouches
// for (OpenSSL's places, SSL_CERT_FILE where set), though Chromium asks NSS, which does not
// know the store's authorities; NSS's own authorities (its built-in list, the user's database)
// count for nothing. A page refused for its certificate shows a notice of its own, in the
// content view and in the news strip.

// NSS first: it names a member "slots", which Qt keeps as a keyword.
#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <secmod.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "mainframe/MainForm.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "net/TransferControl.h"
#include "OpenSslServer.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestCertificates.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "TransferRun.h"

#include <QApplication>
#include <QtTest>

using namespace kelvo;

namespace {

// The certificate the service serves.
enum class Certificate
{
    Trusted,
    SelfSigned,
    Expired,
    WrongName,
    NameOnlyInCommonName,
    Rsa1024,
    Sha1Signed,
    FromOtherAuthority,
};

test::TestCertificates::Served pick(const test::TestCertificates &made, Certificate which)
{
    switch (which) {
    case Certificate::Trusted:
        return made.trusted();
    case Certificate::SelfSigned:
        return made.selfSigned();
    case Certificate::Expired:
        return made.expired();
    case Certificate::WrongName:
        return made.wrongName();
    case Certificate::NameOnlyInCommonName:
        return made.nameOnlyInCommonName();
    case Certificate::Rsa1024:
        return made.rsa1024();
    case Certificate::Sha1Signed:
        return made.sha1Signed();
    case Certificate::FromOtherAuthority:
        break;
    }
    return made.fromOtherAuthority();
}

// Where the store holds the test's authority.
enum class Store
{
    File,   // SSL_CERT_FILE, beside the system's roots
    Folder, // SSL_CERT_DIR, hashed, and no file
    Nowhere,
};

} // namespace

Q_DECLARE_METATYPE(Certificate)
Q_DECLARE_METATYPE(Store)

class TestBrowserTrust : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pagesFollowTheSystemStore_data();
    void pagesFollowTheSystemStore();
    void noticeTriesAgain();
    void oneRuleForTransfersAndPages_data();
    void oneRuleForTransfersAndPages();
    void nssVouchesForNoRootOfItsOwn();

private:
    test::TestCertificates m_certificates;
    bool m_hadCertFile = false;
    QByteArray m_certFile;
};

void TestBrowserTrust::initTestCase()
{
    m_hadCertFile = qEnvironmentVariableIsSet("SSL_CERT_FILE");
    m_certFile = qgetenv("SSL_CERT_FILE");
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    // Before the browser's first profile, which would open the database.
    QVERIFY2(m_certificates.trustOtherAuthorityInUserNssDatabase(),
             qPrintable(m_certificates.error()));
}

void TestBrowserTrust::init()
{
    test::usePrivateRuntimeFolder();
    // The system's store as it is, without the test's authority.
    if (m_hadCertFile)
        qputenv("SSL_CERT_FILE", m_certFile);
    else
        qunsetenv("SSL_CERT_FILE");
}

void TestBrowserTrust::pagesFollowTheSystemStore_data()
{
    QTest::addColumn<Certificate>("served");
    QTest::addColumn<Store>("store");
    QTest::addColumn<bool>("shown");
    QTest::newRow("from an authority of the store") << Certificate::Trusted << Store::File << true;
    QTest::newRow("from an authority in the store's folder")
        << Certificate::Trusted << Store::Folder << true;
    QTest::newRow("from an authority the store lacks")
        << Certificate::Trusted << Store::Nowhere << false;
    QTest::newRow("self-signed") << Certificate::SelfSigned << Store::File << false;
    QTest::newRow("expired") << Certificate::Expired << Store::File << false;
    QTest::newRow("for another host") << Certificate::WrongName << Store::File << false;
}

// The service's pages over https in the frame's two views: shown where the store vouches for
// the certificate, otherwise neither view shows them and each names the host in its notice.
void TestBrowserTrust::pagesFollowTheSystemStore()
{
    QFETCH(Certificate, served);
    QFETCH(Store, store);
    QFETCH(bool, shown);
    const test::TestCertificates::Served certificate = pick(m_certificates, served);
    std::unique_ptr<test::ScopedEnv> folder;
    if (store == Store::File) {
        m_certificates.install();
    } else if (store == Store::Folder) {
        qputenv("SSL_CERT_FILE", QByteArray());
        folder = std::make_unique<test::ScopedEnv>(
            "SSL_CERT_DIR", QFile::encodeName(m_certificates.hashedFolder()));
    }
    test::ScriptedHttpServer service;
    service.setCertificate(certificate.certificate, certificate.key);
    QVERIFY(service.listen());
    service.setBody("<html><head><title>page</title></head><body>served page</body></html>",
                    "text/html; charset=utf-8");

    test::TestContext context(service.baseUrl());
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    {
        BrowserEngine engine(context);
        auto form = std::make_unique<MainForm>(context, engine);
        QCOMPARE(form->load(), MainForm::LoadResult::Loaded);
        form->show();
        BrowserView *views[] = {form->webForm()->browser(), form->newsStrip()};
        const QString notice = Texts::MsgCertificateRefused.arg(QStringLiteral("127.0.0.1"));
        for (BrowserView *view : views) {
            if (shown) {
                QVERIFY2(test::pageHtmlSoon(view, QStringLiteral("served page"), 30000),
                         qPrintable(test::pageHtml(view)));
            } else {
                QVERIFY2(test::pageHtmlSoon(view, notice.toHtmlEscaped(), 30000),
                         qPrintable(test::pageHtml(view)));
                QVERIFY(!test::pageHtml(view).contains(QStringLiteral("served page")));
                QVERIFY(view->browserPage()->failedUrl().toString().startsWith(service.baseUrl()));
            }
        }
        // Each refusal is logged with its host; nothing of the address's query is.
        const QStringList warnings = log.texts(QStringLiteral("kelvo.browser"), QtWarningMsg);
        const QStringList refusals =
            warnings.filter(QStringLiteral("certificate of 127.0.0.1 refused"));
        QVERIFY2(shown ? refusals.isEmpty() : !refusals.isEmpty(),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
        QVERIFY2(!log.all().contains(QStringLiteral("?t=")), qPrintable(log.all()));
        if (!shown) {
            // Nothing of the service came through: the handshake ended before any request.
            QCOMPARE(service.requestCount(), 0);
        }
        form.reset(); // its pages go before the profile
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    QVERIFY(boxes.shown().isEmpty());
}

// The notice's 重试 asks again; once the store holds the authority, the page shows.
void TestBrowserTrust::noticeTriesAgain()
{
    test::ScriptedHttpServer service;
    service.setCertificate(m_certificates.trusted().certificate, m_certificates.trusted().key);
    QVERIFY(service.listen());
    service.setBody("<html><body>served page</body></html>", "text/html; charset=utf-8");
    test::TestContext context(service.baseUrl());
    test::MessageRecorder boxes(context);
    BrowserEngine engine(context);
    {
        MainForm form(context, engine);
        QCOMPARE(form.load(), MainForm::LoadResult::Loaded);
        BrowserView *view = form.webForm()->browser();
        const QString notice = Texts::MsgCertificateRefused.arg(QStringLiteral("127.0.0.1"));
        QVERIFY(test::pageHtmlSoon(view, notice.toHtmlEscaped(), 30000));
        m_certificates.install();
        view->browserPage()->retry();
        QVERIFY2(test::pageHtmlSoon(view, QStringLiteral("served page"), 30000),
                 qPrintable(test::pageHtml(view)));
        QVERIFY(!view->browserPage()->failedUrl().isValid());
    }
    bool closed = false;
    engine.closeProfile([&closed] { closed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
}

void TestBrowserTrust::oneRuleForTransfersAndPages_data()
{
    QTest::addColumn<Certificate>("served");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("named in its subjectAltName, from the store's authority")
        << Certificate::Trusted << true;
    QTest::newRow("named only in its CN") << Certificate::NameOnlyInCommonName << false;
    QTest::newRow("an RSA key of 1024 bits") << Certificate::Rsa1024 << false;
    QTest::newRow("a SHA-1 signature") << Certificate::Sha1Signed << false;
    QTest::newRow("from an authority only in the user's NSS database")
        << Certificate::FromOtherAuthority << false;
}

// The same certificate on both paths, a transfer (curl) and a page (the browser): both take it
// or neither does, and neither sends anything over a connection it refused.
void TestBrowserTrust::oneRuleForTransfersAndPages()
{
    QFETCH(Certificate, served);
    QFETCH(bool, trusted);
    const test::TestCertificates::Served certificate = pick(m_certificates, served);
    // The store holds the test's first authority beside the system's roots, not the other.
    m_certificates.install();
    test::OpenSslServer service;
    QVERIFY(
        service.setFile(QStringLiteral("page.html"),
                        "<html><head><title>page</title></head><body>served page</body></html>"));
    QVERIFY2(service.start(certificate), qPrintable(service.error()));
    const QString address = service.baseUrl() + QStringLiteral("page.html");

    test::TestContext context(service.baseUrl());
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    TransferControl transfer(context.network());
    const TransferResult result = test::runTransfer(transfer, address);
    QVERIFY2(result.status == (trusted ? TransferStatus::Ok : TransferStatus::CertificateRefused),
             qPrintable(log.all()));
    QCOMPARE(result.ok(), trusted);
    QCOMPARE(result.body.contains(QStringLiteral("served page")), trusted);
    {
        BrowserEngine engine(context);
        auto view = std::make_unique<BrowserView>(engine, engine.profile().profile());
        view->resize(400, 300);
        view->show();
        view->navigate(address);
        const QString expected =
            trusted ? QStringLiteral("served page")
                    : Texts::MsgCertificateRefused.arg(QStringLiteral("127.0.0.1")).toHtmlEscaped();
        QVERIFY2(test::pageHtmlSoon(view.get(), expected, 30000),
                 qPrintable(test::pageHtml(view.get()) + QLatin1Char('\n') + log.all()));
        view.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    // Nothing went out over a connection that was refused.
    QCOMPARE(service.served(QStringLiteral("page.html")), trusted ? 2 : 0);
    QVERIFY(boxes.shown().isEmpty());
}

// NSS's built-in authorities (Mozilla's list, which mostly matches the system's store) vouch
// for nobody once the browser has started NSS and loaded them: the system's roots, each of
// which NSS would otherwise trust, count only through the store.
void TestBrowserTrust::nssVouchesForNoRootOfItsOwn()
{
    test::ScriptedHttpServer service;
    service.setCertificate(m_certificates.trusted().certificate, m_certificates.trusted().key);
    QVERIFY(service.listen());
    service.setBody("<html><body>served page</body></html>", "text/html; charset=utf-8");
    m_certificates.install();
    test::TestContext context(service.baseUrl());
    {
        BrowserEngine engine(context);
        auto view = std::make_unique<BrowserView>(engine, engine.profile().profile());
        view->navigate(service.baseUrl() + QStringLiteral("page.asp"));
        QVERIFY(test::pageHtmlSoon(view.get(), QStringLiteral("served page"), 30000));
        view.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    QVERIFY(NSS_IsInitialized());
    SECMODModule *builtIn = SECMOD_FindModule("Root Certs");
    QVERIFY2(builtIn && builtIn->loaded, "the browser loads NSS's built-in authorities");
    SECMOD_DestroyModule(builtIn);
    // The system's roots, with the test's authority after them.
    const QList<QSslCertificate> roots = QSslCertificate::fromPath(m_certificates.bundlePath());
    QVERIFY2(roots.size() > 10, qPrintable(m_certificates.bundlePath()));
    QStringList trusted;
    for (const QSslCertificate &root : roots) {
        QByteArray der = root.toDer();
        SECItem item{siBuffer, reinterpret_cast<unsigned char *>(der.data()), unsigned(der.size())};
        CERTCertificate *certificate =
            CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
        QVERIFY(certificate);
        CERTCertTrust trust{};
        if (CERT_GetCertTrust(certificate, &trust) == SECSuccess &&
            (trust.sslFlags & CERTDB_TRUSTED_CA))
            trusted << root.subjectDisplayName();
        CERT_DestroyCertificate(certificate);
    }
    QVERIFY2(trusted.isEmpty(), qPrintable(trusted.join(QStringLiteral("; "))));
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestBrowserTrust t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_browsertrust.moc"
