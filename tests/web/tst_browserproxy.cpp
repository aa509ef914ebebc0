// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The browser's pages through a proxy that asks for credentials: the credentials the user gave
// this run (the network session's keeper, shared with the transfers) go without a question;
// otherwise the user is asked once, however many views wait, and the pages load once answered.
// The browser takes Qt's application proxy here (the desktop's settings are off for this
// process), and the service's name is no loopback name, which the browser would never send
// through a proxy; the proxy sends every host to this machine.
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "mainframe/MainForm.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "net/NetworkSession.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestCertificates.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "TestProxy.h"
#include "TransferRun.h"

#include <QApplication>
#include <QNetworkProxy>
#include <QtTest>

using namespace kelvo;

namespace {

const QString User = QStringLiteral("proxyuser");
const QString Password = QStringLiteral("proxy-secret");

} // namespace

class TestBrowserProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pagesThroughAnAskingProxy_data();
    void pagesThroughAnAskingProxy();

private:
    test::TestProxy m_proxy;
    test::ScriptedHttpServer m_service;
    QString m_proxyName; // as the keeper knows it: "127.0.0.1:PORT"
};

void TestBrowserProxy::initTestCase()
{
    QVERIFY(m_proxy.listen());
    QVERIFY(m_service.listen());
    m_service.setBody("<html><head><title>page</title></head><body>served page</body></html>",
                      "text/html; charset=utf-8");
    m_proxy.require(test::TestProxy::Asks::Basic, User, Password);
    m_proxyName = QStringLiteral("127.0.0.1:%1").arg(m_proxy.port());
    // Before the browser's first profile, which reads it.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_proxy.port()));
}

void TestBrowserProxy::init()
{
    test::usePrivateRuntimeFolder();
}

void TestBrowserProxy::pagesThroughAnAskingProxy_data()
{
    // What the keeper holds before the frame loads; the user's answers, one a question.
    QTest::addColumn<QString>("known");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("shown");
    QTest::newRow("given before, for a transfer") << "right" << QStringList() << true;
    QTest::newRow("asked once for both views") << "" << QStringList{"right"} << true;
    QTest::newRow("question cancelled") << "" << QStringList{"cancel"} << false;
    QTest::newRow("given before, refused by the proxy") << "wrong" << QStringList{"right"} << true;
    QTest::newRow("given before, refused, then cancelled")
        << "wrong" << QStringList{"cancel"} << false;
}

// The question stays on the screen until the test answers it, as a person would leave it.
class OpenQuestions final : public ProxyCredentialsProvider
{
public:
    OpenQuestions(QStringList &asked, QList<Answer> &open) : m_asked(asked), m_open(open) {}
    void askForProxyCredentials(const QString &proxy, Answer answer) override
    {
        m_asked << proxy;
        m_open << std::move(answer);
    }

private:
    QStringList &m_asked;
    QList<Answer> &m_open;
};

void TestBrowserProxy::pagesThroughAnAskingProxy()
{
    QFETCH(QString, known);
    QFETCH(QStringList, answers);
    QFETCH(bool, shown);
    const auto credentials = [](const QString &which) -> std::optional<ProxyCredentials> {
        if (which == QLatin1String("right"))
            return ProxyCredentials{User, Password};
        if (which == QLatin1String("wrong"))
            return ProxyCredentials{User, QStringLiteral("not-it")};
        return std::nullopt;
    };
    const QString root = QStringLiteral("http://%1:%2/")
                             .arg(QLatin1String(test::TestCertificates::ServiceHost))
                             .arg(m_service.port());
    test::TestContext context(root);
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    NetworkSession &session = context.network();
    if (!known.isEmpty()) {
        // As a transfer's question would have left it.
        test::ScriptedProxyCredentials::Record before;
        session.setProxyCredentialsProvider(
            std::make_unique<test::ScriptedProxyCredentials>(before, credentials(known)));
        QObject receiver;
        bool answered = false;
        session.proxyCredentials().ask(
            m_proxyName, &receiver,
            [&](const std::optional<ProxyCredentials> &) { answered = true; });
        QTRY_VERIFY(answered);
    }
    QStringList asked;
    QList<ProxyCredentialsProvider::Answer> open;
    session.setProxyCredentialsProvider(std::make_unique<OpenQuestions>(asked, open));

    const int challengesBefore = m_proxy.challenges();
    {
        BrowserEngine engine(context);
        auto form = std::make_unique<MainForm>(context, engine);
        QCOMPARE(form->load(), MainForm::LoadResult::Loaded);
        form->show();
        BrowserView *views[] = {form->webForm()->browser(), form->newsStrip()};
        const auto bothRefused = [&] {
            return views[0]->browserPage()->failedUrl().isValid() &&
                   views[1]->browserPage()->failedUrl().isValid();
        };
        for (const QString &answer : answers) {
            // Answered once both views wait for it: each shows its notice meanwhile.
            QTRY_VERIFY2_WITH_TIMEOUT(open.size() == 1 && bothRefused(), qPrintable(log.all()),
                                      30000);
            open.takeFirst()(credentials(answer));
        }
        for (BrowserView *view : views) {
            const QString expected =
                shown ? QStringLiteral("served page") : Texts::MsgUnreachable.toHtmlEscaped();
            QVERIFY2(test::pageHtmlSoon(view, expected, 30000),
                     qPrintable(test::pageHtml(view) + QLatin1Char('\n') + log.all()));
        }
        if (shown) {
            // Through the proxy, under the service's own name.
            const QList<QByteArray> relayed = m_proxy.relayed();
            const QByteArray start = "GET http://" +
                                     QByteArray(test::TestCertificates::ServiceHost) + ':' +
                                     QByteArray::number(m_service.port()) + "/zaobao.asp";
            QVERIFY(std::any_of(relayed.begin(), relayed.end(),
                                [&](const QByteArray &line) { return line.startsWith(start); }));
        } else {
            // The proxy's own page is never shown as the service's.
            QVERIFY(!test::pageHtml(views[0]).contains(QStringLiteral("served page")));
            QVERIFY(!test::pageHtml(views[1]).contains(QStringLiteral(">ok<")));
        }
        QVERIFY(m_proxy.challenges() > challengesBefore);
        form.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    // One question for each answer, however many views waited, naming the proxy as the
    // transfers do; none left open.
    QCOMPARE(asked, QStringList(answers.size(), m_proxyName));
    QVERIFY(open.isEmpty());
    QVERIFY(boxes.shown().isEmpty());
    // The proxy's question is logged; no password is.
    QVERIFY2(!log.texts(QStringLiteral("kelvo.browser"), QtWarningMsg)
                  .filter(QStringLiteral("the proxy 127.0.0.1 asks for credentials"))
                  .isEmpty(),
             qPrintable(log.all()));
    QVERIFY2(!log.all().contains(Password) && !log.all().contains(QStringLiteral("not-it")),
             qPrintable(log.all()));
    QVERIFY(!log.all().contains(QStringLiteral("?t=")));
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestBrowserProxy t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_browserproxy.moc"
