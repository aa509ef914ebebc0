// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The sign-in window behind a proxy that asks for credentials (Basic): the network session
// puts the question to the context's presenter, which the test answers as the user would
// answer the box. The proxy sends every host to this machine, so the service is
// asked under a name that is no loopback name, as a proxy is never asked for those.
#include "DemoService.h"
#include "FormsFixture.h"
#include "TestEnvironment.h"
#include "TestProxy.h"

#include "net/NetworkSession.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "store/RememberedSignIn.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString DemoUser = QStringLiteral("proxyuser");
const QString DemoPassword = QStringLiteral("proxypass");
const QString ProxyUser = QStringLiteral("pxuser");
const QString ProxyPassword = QStringLiteral("Px-s3cret!");

// Every message of the run, whatever its category.
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    logged() << QString::fromUtf8(context.category ? context.category : "") + ": " + text;
}

} // namespace

class TestLoginProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cancelledBoxShowsUnreachable();
    void askedOnceForTwoSignIns();

private:
    Login &openLogin(const QString &user, const QString &password);
    // The root of the service under a name that only the proxy resolves.
    QString serviceRoot() const
    {
        return QStringLiteral("http://kelvo.invalid:%1/").arg(m_service.port());
    }
    // The proxy the desktop's settings name for every address.
    void useProxy(const TestProxy &proxy);
    int signInsRelayed(const TestProxy &proxy) const;

    DemoService m_service;
    SignInFixture m_fixture;
};

void TestLoginProxy::initTestCase()
{
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
    QLoggingCategory::setFilterRules(QStringLiteral("kelvo.*=true"));
    qInstallMessageHandler(keepMessage);
}

void TestLoginProxy::init()
{
    m_fixture.beginTest(serviceRoot());
    m_service.clearLog();
}

void TestLoginProxy::cleanup()
{
    closeAllWindows();
    m_fixture.context.network().setProxyLookup({});
}

void TestLoginProxy::cleanupTestCase()
{
    closeMainFrame();
    qInstallMessageHandler(nullptr);
    // The proxy's password is kept in memory only: in no log and in no file of the program.
    for (const QString &line : logged())
        QVERIFY2(!line.contains(ProxyPassword), qPrintable(line));
    QVERIFY(!logged().isEmpty()); // the log was on
    // The test's private home (the browser's profile, the key file) and the program's folder.
    for (const QString &folder : {QDir::homePath(), m_fixture.context.programDir()}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue; // a socket, say
            QVERIFY2(!file.readAll().contains(ProxyPassword.toUtf8()), qPrintable(file.fileName()));
        }
    }
}

Login &TestLoginProxy::openLogin(const QString &user, const QString &password)
{
    Login &login = m_fixture.flow.login();
    login.show();
    login.userNameBox()->setText(user);
    login.passwordBox()->setText(password);
    login.toggleRemember(); // remembering on: the sign-in writes the file, with no proxy in it
    return login;
}

void TestLoginProxy::useProxy(const TestProxy &proxy)
{
    const quint16 port = proxy.port();
    m_fixture.context.network().setProxyLookup([port](const QUrl &) {
        return QList<QNetworkProxy>{
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port)};
    });
}

int TestLoginProxy::signInsRelayed(const TestProxy &proxy) const
{
    int n = 0;
    for (const QByteArray &line : proxy.relayed())
        n += line.startsWith("GET " + serviceRoot().toLatin1() + "soft.asp?do=login&") ? 1 : 0;
    return n;
}

// The user cancels the box: the sign-in has no answer, which the window says as for a service
// it cannot reach; nothing got past the proxy.
void TestLoginProxy::cancelledBoxShowsUnreachable()
{
    TestProxy proxy;
    QVERIFY(proxy.listen());
    proxy.require(TestProxy::Asks::Basic, ProxyUser, ProxyPassword);
    useProxy(proxy);
    MessageRecorder boxes(m_fixture.context);
    boxes.onProxyCredentials([](const QString &) { return std::nullopt; });
    Login &login = openLogin(DemoUser, DemoPassword);
    QVERIFY(clickAndWaitForReply(login, [&] { login.signInClicked(); }));

    QCOMPARE(boxes.proxyQuestions(), QStringList{QStringLiteral("127.0.0.1:%1").arg(proxy.port())});
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgUnreachable});
    QCOMPARE(proxy.challenges(), 1);
    QCOMPARE(signInsRelayed(proxy), 0);
    QVERIFY(accountRequests(m_service.log()).isEmpty());
    QVERIFY(login.isVisible());
    QVERIFY(!mainFrameShown());
}

// The box is answered once; the answer serves the next sign-in as well, which goes through
// the proxy and in.
void TestLoginProxy::askedOnceForTwoSignIns()
{
    TestProxy proxy;
    QVERIFY(proxy.listen());
    proxy.require(TestProxy::Asks::Basic, ProxyUser, ProxyPassword);
    useProxy(proxy);
    MessageRecorder boxes(m_fixture.context);
    boxes.onProxyCredentials([](const QString &) {
        return ProxyCredentials{ProxyUser, ProxyPassword};
    });
    QPointer<Login> login = &openLogin(DemoUser, QStringLiteral("wrongpass"));
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
    QCOMPARE(boxes.proxyQuestions().size(), 1);

    login->passwordBox()->setText(DemoPassword);
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected}); // nothing more
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    QCOMPARE(m_fixture.context.signedInUser(), DemoUser);

    QCOMPARE(boxes.proxyQuestions(), QStringList{QStringLiteral("127.0.0.1:%1").arg(proxy.port())});
    QVERIFY(proxy.challenges() >= 1); // curl learns the scheme from the proxy's question
    QCOMPARE(signInsRelayed(proxy), 2);
    QCOMPARE(accountRequests(m_service.log()).size(), 2);
    const QByteArray basic = "Proxy-Authorization: Basic " +
                             (ProxyUser + QLatin1Char(':') + ProxyPassword).toUtf8().toBase64();
    int authorized = 0;
    for (const QByteArray &head : proxy.heads())
        authorized += head.contains(basic) ? 1 : 0;
    QCOMPARE(authorized, 2);
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    TestLoginProxy t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_loginproxy.moc"
