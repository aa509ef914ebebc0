// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The browser's pages through a proxy that asks for credentials: the credentials the user gave
// this run (the network session's keeper, shared with the transfers) go without a question;
// otherwise the user is asked once, however many views wait, and the pages load once answered.
// The browser takes Qt's application proxy here (the desktop's settings are off for this
// process), and the service's name is no loopback name, which the browser would never send
// through a proxy; the proxy sends every host to this machine.
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "mainframe/MainForm.h"
#include "mainframe/PageCatalogue.h"
#include "mainframe/WebForm.h"
#include "MainFrameFixture.h"
#include "MessageRecorder.h"
#include "net/NetworkSession.h"
#include "net/TransferControl.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestCertificates.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "TestProxy.h"
#include "TransferRun.h"

#include <QAction>
#include <QApplication>
#include <QNetworkProxy>
#include <QtTest>

using namespace kelvo;

namespace {

const QString User = QStringLiteral("proxyuser");
const QString Password = QStringLiteral("proxy-secret");

// Credentials given to the proxy's question, or a cancel.
enum class Given
{
    Nothing,
    Right,
    Wrong,
};

// What the user does.
enum class Action
{
    MenuChoice,
    F5,
    RetryLink, // 重试 on the notice
};

} // namespace

Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(Action)

class TestBrowserProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pagesThroughAnAskingProxy_data();
    void pagesThroughAnAskingProxy();
    void cancelledQuestionIsNotPutAgainByItself_data();
    void cancelledQuestionIsNotPutAgainByItself();
    void credentialsBelongToTheirProxy();
    void noQuestionForAProxyThatServedWithoutCredentials();

private:
    QString serviceRoot() const
    {
        return QStringLiteral("http://%1:%2/")
            .arg(QLatin1String(test::TestCertificates::ServiceHost))
            .arg(m_service.port());
    }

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
    using Answers = QList<Given>;
    QTest::addColumn<Given>("known");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("shown");
    QTest::newRow("given before, for a transfer") << Given::Right << Answers() << true;
    QTest::newRow("asked once for both views") << Given::Nothing << Answers{Given::Right} << true;
    QTest::newRow("question cancelled") << Given::Nothing << Answers{Given::Nothing} << false;
    QTest::newRow("given before, refused by the proxy")
        << Given::Wrong << Answers{Given::Right} << true;
    QTest::newRow("given before, refused, then cancelled")
        << Given::Wrong << Answers{Given::Nothing} << false;
}

// The question stays on the screen until the test answers it, as a person would leave it.
class OpenQuestions final : public test::ProxyQuestionsOnly
{
public:
    OpenQuestions(QStringList &asked, QList<ProxyCredentialsAnswer> &open)
        : m_asked(asked), m_open(open)
    {}
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *,
                                                                    const QString &proxy) override
    {
        m_asked << proxy;
        auto [question, answer] = openProxyCredentialsQuestion();
        m_open << std::move(answer);
        return question;
    }

private:
    QStringList &m_asked;
    QList<ProxyCredentialsAnswer> &m_open;
};

void TestBrowserProxy::pagesThroughAnAskingProxy()
{
    QFETCH(Given, known);
    QFETCH(QList<Given>, answers);
    QFETCH(bool, shown);
    const auto credentials = [](Given which) -> std::optional<ProxyCredentials> {
        switch (which) {
        case Given::Right:
            return ProxyCredentials{User, Password};
        case Given::Wrong:
            return ProxyCredentials{User, QStringLiteral("not-it")};
        case Given::Nothing:
            break;
        }
        return std::nullopt;
    };
    const QString root = QStringLiteral("http://%1:%2/")
                             .arg(QLatin1String(test::TestCertificates::ServiceHost))
                             .arg(m_service.port());
    test::TestContext context(root);
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    NetworkSession &session = context.network();
    if (known != Given::Nothing) {
        // As a transfer's question would have left it.
        test::ScriptedProxyCredentials::Record before;
        test::ScriptedProxyCredentials transferQuestion(before, credentials(known));
        session.setMessagePresenter(&transferQuestion);
        const auto answer = session.proxyCredentials().ask(m_proxyName, Initiative::User);
        QTRY_VERIFY(answer.isFinished());
    }
    QStringList asked;
    QList<ProxyCredentialsAnswer> open;
    OpenQuestions questions(asked, open);
    session.setMessagePresenter(&questions);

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
        for (const Given answer : answers) {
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

// Answers each proxy's question at once with the credentials the test gives that proxy.
class AnswersByProxy final : public test::ProxyQuestionsOnly
{
public:
    AnswersByProxy(QStringList &asked, QHash<QString, ProxyCredentials> answers)
        : m_asked(asked), m_answers(std::move(answers))
    {}
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *,
                                                                    const QString &proxy) override
    {
        m_asked << proxy;
        return QtFuture::makeReadyFuture(m_answers.contains(proxy)
                                             ? std::optional(m_answers.value(proxy))
                                             : std::optional<ProxyCredentials>());
    }

private:
    QStringList &m_asked;
    QHash<QString, ProxyCredentials> m_answers;
};

void TestBrowserProxy::cancelledQuestionIsNotPutAgainByItself_data()
{
    // What the user does after two minutes of the program's own requests.
    QTest::addColumn<Action>("action");
    QTest::newRow("a menu choice") << Action::MenuChoice;
    QTest::newRow("F5") << Action::F5;
    QTest::newRow("重试 on the notice") << Action::RetryLink;
}

// 取消 in the proxy's box, then two minutes of what the program sends by itself: a heartbeat
// every 10 s through the same proxy, and each view's retries from its notice (5, 10, 20, 40
// and 80 s apart: 4 in two minutes, 6 here). Each meets the proxy's question, and none puts it
// again. The user's own action then brings one box, and the page once it is answered.
void TestBrowserProxy::cancelledQuestionIsNotPutAgainByItself()
{
    QFETCH(Action, action);
    test::TestContext context(serviceRoot());
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    NetworkSession &session = context.network();
    session.setProxyLookup([port = m_proxy.port()](const QUrl &) {
        return QList<QNetworkProxy>{
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port)};
    });
    QStringList asked;
    QList<ProxyCredentialsAnswer> open;
    OpenQuestions questions(asked, open);
    session.setMessagePresenter(&questions);
    {
        BrowserEngine engine(context);
        auto form = std::make_unique<MainForm>(context, engine);
        QCOMPARE(form->load(), MainForm::LoadResult::Loaded);
        const test::HeldRecovery held = test::holdRecovery(form.get()); // and no heartbeat
        form->show();
        WebForm *webForm = form->webForm();
        BrowserView *views[] = {webForm->browser(), form->newsStrip()};
        test::HeldRecoveryClock *clocks[] = {held.content, held.newsStrip};
        const auto onNotice = [&](int i) {
            return views[i]->browserPage()->showsNotice() && clocks[i]->pending();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(open.size() == 1 && onNotice(0) && onNotice(1),
                                  qPrintable(log.all()), 30000);
        open.takeFirst()(std::nullopt); // 取消

        for (int beat = 1; beat <= 12; ++beat) {
            const int challenges = m_proxy.challenges();
            QSignalSpy unanswered(webForm, &WebForm::heartbeatUnanswered);
            webForm->onHeartbeatTick();
            QVERIFY(unanswered.wait(30000));
            if (beat % 2 == 0) {
                for (int i = 0; i < 2; ++i) {
                    QVERIFY(clocks[i]->elapse());
                    QTRY_VERIFY2_WITH_TIMEOUT(onNotice(i), qPrintable(log.all()), 30000);
                }
            }
            // Each met the proxy's question.
            QVERIFY(m_proxy.challenges() > challenges + (beat % 2 == 0 ? 2 : 0));
            QCOMPARE(asked.size(), 1);
            QVERIFY(open.isEmpty());
        }

        BrowserView *content = views[0];
        if (action == Action::MenuChoice) {
            auto *item = form->findChild<QAction *>(PageCatalogue::menuRows().first().item);
            QVERIFY(item);
            item->trigger();
        } else if (action == Action::F5) {
            QApplication::setActiveWindow(form.get());
            content->setFocus();
            QTest::keyClick(content->focusProxy() ? content->focusProxy() : content, Qt::Key_F5);
        } else {
            content->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(open.size() == 1, qPrintable(log.all()), 30000);
        QCOMPARE(asked, QStringList(2, m_proxyName));
        open.takeFirst()(ProxyCredentials{User, Password});
        QVERIFY2(test::pageHtmlSoon(content, QStringLiteral("served page"), 30000),
                 qPrintable(test::pageHtml(content) + QLatin1Char('\n') + log.all()));
        QCOMPARE(asked.size(), 2);
        form.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    QVERIFY(open.isEmpty());
    QVERIFY(boxes.shown().isEmpty());
}

// The transfers go through another proxy of the same host, whose credentials the user gave;
// the page's proxy asks for its own. The browser names only the host: the credentials the page
// gets are those of its proxy's port, the other proxy's go nowhere else, and its refusal of
// nothing forgets them.
void TestBrowserProxy::credentialsBelongToTheirProxy()
{
    test::TestProxy other;
    QVERIFY(other.listen());
    const ProxyCredentials otherCredentials{QStringLiteral("otheruser"),
                                            QStringLiteral("other-secret")};
    other.require(test::TestProxy::Asks::Basic, otherCredentials.user, otherCredentials.password);
    const QString otherName = QStringLiteral("127.0.0.1:%1").arg(other.port());
    test::TestContext context(serviceRoot());
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    NetworkSession &session = context.network();
    session.setProxyLookup([port = other.port()](const QUrl &) {
        return QList<QNetworkProxy>{
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port)};
    });
    QStringList asked;
    AnswersByProxy answers(asked,
                           QHash<QString, ProxyCredentials>{{otherName, otherCredentials},
                                                            {m_proxyName, {User, Password}}});
    session.setMessagePresenter(&answers);
    TransferControl transfer(session);
    const QString address = serviceRoot() + QStringLiteral("soft.asp?do=lasttime");
    QVERIFY(test::runTransfer(transfer, address).body.contains(QStringLiteral("served page")));
    QCOMPARE(asked, QStringList{otherName});
    const qsizetype headsBefore = m_proxy.heads().size();
    {
        BrowserEngine engine(context);
        auto view = std::make_unique<BrowserView>(engine, engine.profile().profile());
        view->navigate(serviceRoot() + QStringLiteral("page.asp"));
        QVERIFY2(test::pageHtmlSoon(view.get(), QStringLiteral("served page"), 30000),
                 qPrintable(test::pageHtml(view.get()) + QLatin1Char('\n') + log.all()));
        view.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    QCOMPARE(asked, (QStringList{otherName, m_proxyName}));
    const QByteArray otherBasic =
        "Proxy-Authorization: Basic " +
        (otherCredentials.user + QLatin1Char(':') + otherCredentials.password).toUtf8().toBase64();
    const QList<QByteArray> heads = m_proxy.heads().mid(headsBefore);
    QVERIFY(!heads.isEmpty());
    for (const QByteArray &head : heads)
        QVERIFY2(!head.contains(otherBasic), head.constData());
    // Still known: the next transfer goes through the other proxy without a question.
    QVERIFY(test::runTransfer(transfer, address).body.contains(QStringLiteral("served page")));
    QCOMPARE(asked.size(), 2);
    QVERIFY(boxes.shown().isEmpty());
}

// The transfers went through the proxy without credentials: a plain page's 407 through it
// later is taken for the answer of what stands behind it, not for the proxy's question. No box,
// no credentials sent, the page's notice; the log says why.
void TestBrowserProxy::noQuestionForAProxyThatServedWithoutCredentials()
{
    test::TestContext context(serviceRoot());
    test::MessageRecorder boxes(context);
    test::LogCapture log;
    NetworkSession &session = context.network();
    session.setProxyLookup([port = m_proxy.port()](const QUrl &) {
        return QList<QNetworkProxy>{
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port)};
    });
    QStringList asked;
    AnswersByProxy answers(asked,
                           QHash<QString, ProxyCredentials>{{m_proxyName, {User, Password}}});
    session.setMessagePresenter(&answers);
    m_proxy.require(test::TestProxy::Asks::Nothing);
    TransferControl transfer(session);
    const QString address = serviceRoot() + QStringLiteral("soft.asp?do=lasttime");
    const bool served = test::runTransfer(transfer, address).ok();
    m_proxy.require(test::TestProxy::Asks::Basic, User, Password);
    QVERIFY(served);
    const qsizetype headsBefore = m_proxy.heads().size();
    {
        BrowserEngine engine(context);
        auto view = std::make_unique<BrowserView>(engine, engine.profile().profile());
        view->navigate(serviceRoot() + QStringLiteral("page.asp"));
        QVERIFY2(test::pageHtmlSoon(view.get(), Texts::MsgUnreachable.toHtmlEscaped(), 30000),
                 qPrintable(test::pageHtml(view.get()) + QLatin1Char('\n') + log.all()));
        view.reset();
        bool closed = false;
        engine.closeProfile([&closed] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    }
    QVERIFY(asked.isEmpty());
    const QList<QByteArray> heads = m_proxy.heads().mid(headsBefore);
    QVERIFY(!heads.isEmpty());
    for (const QByteArray &head : heads)
        QVERIFY2(!head.contains("Proxy-Authorization"), head.constData());
    QCOMPARE(log.texts(QStringLiteral("kelvo.net"), QtWarningMsg)
                 .filter(QStringLiteral("after it had served requests without credentials"))
                 .size(),
             1);
    QVERIFY(boxes.shown().isEmpty());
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
