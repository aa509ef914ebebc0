// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The browser trusts a certificate exactly as the transfers do: what the system's store vouches
// for (OpenSSL's places, SSL_CERT_FILE where set), though Chromium asks NSS, which does not
// know the store's authorities. A page refused for its certificate shows a notice of its own,
// in the content view and in the news strip.
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "mainframe/MainForm.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "ScopedEnv.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestCertificates.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

using namespace kelvo;

class TestBrowserTrust : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pagesFollowTheSystemStore_data();
    void pagesFollowTheSystemStore();
    void noticeTriesAgain();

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
    QTest::addColumn<QString>("served");
    // Where the store holds the test's authority: "file" (SSL_CERT_FILE, beside the system's
    // roots), "folder" (SSL_CERT_DIR, hashed, and no file), or "nowhere".
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("shown");
    QTest::newRow("from an authority of the store") << "trusted"
                                                    << "file" << true;
    QTest::newRow("from an authority in the store's folder") << "trusted"
                                                             << "folder" << true;
    QTest::newRow("from an authority the store lacks") << "trusted"
                                                       << "nowhere" << false;
    QTest::newRow("self-signed") << "selfSigned"
                                 << "file" << false;
    QTest::newRow("expired") << "expired"
                             << "file" << false;
    QTest::newRow("for another host") << "wrongName"
                                      << "file" << false;
}

// The service's pages over https in the frame's two views: shown where the store vouches for
// the certificate, otherwise neither view shows them and each names the host in its notice.
void TestBrowserTrust::pagesFollowTheSystemStore()
{
    QFETCH(QString, served);
    QFETCH(QString, store);
    QFETCH(bool, shown);
    const test::TestCertificates::Served certificate =
        served == QLatin1String("trusted")      ? m_certificates.trusted()
        : served == QLatin1String("selfSigned") ? m_certificates.selfSigned()
        : served == QLatin1String("expired")    ? m_certificates.expired()
                                                : m_certificates.wrongName();
    std::unique_ptr<test::ScopedEnv> folder;
    if (store == QLatin1String("file")) {
        m_certificates.install();
    } else if (store == QLatin1String("folder")) {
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

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestBrowserTrust t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_browsertrust.moc"
