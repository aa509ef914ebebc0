// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A sign-in with every category of the program's log switched on (QT_LOGGING_RULES
// "kelvo.*=true", as the test command sets it): the sign-in window against the demo service,
// remembering on so that the password is sealed under the keyring, then the main frame with
// its first heartbeat and its quit notice. What was logged, in this process and on its
// stderr (the browser's processes included), holds none of the secrets.
#include "DemoService.h"
#include "FormsFixture.h"
#include "TestEnvironment.h"

#include "net/CookieJar.h"
#include "service/Addresses.h"
#include "signin/Login.h"
#include "store/RememberedSignIn.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString DemoUser = QStringLiteral("loguser01");
// Characters that the query encodes, so that both forms can be looked for.
const QString DemoPassword = QStringLiteral("Pw&4中Log");

// Every message of the process, as "category: text".
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logged() << QString::fromUtf8(context.category ? context.category : "") + ": " + text;
    if (previousHandler)
        previousHandler(type, context, text);
}

// Whatever the process and its children write on stderr while it lives, kept in a file.
class StderrCapture
{
public:
    bool start()
    {
        if (!m_file.open())
            return false;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        return m_saved >= 0 && ::dup2(m_file.handle(), STDERR_FILENO) >= 0;
    }
    QByteArray stop()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }
    ~StderrCapture() { stop(); }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

QString iniValue(const QByteArray &ini, const QByteArray &key)
{
    for (const QByteArray &line : ini.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(key + '='))
            return QString::fromLatin1(trimmed.mid(key.size() + 1));
    }
    return {};
}

} // namespace

class TestSignInLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void signInLogsNoSecret();

private:
    DemoService m_service;
    SignInFixture m_fixture;
};

void TestSignInLogs::initTestCase()
{
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
    m_fixture.beginTest(m_service.baseUrl());
    // The rules came from the environment, as a user sets them.
    QCOMPARE(qgetenv("QT_LOGGING_RULES"), QByteArray("kelvo.*=true"));
    for (const char *name : {"kelvo.net", "kelvo.keyring", "kelvo.store", "kelvo.browser"})
        QVERIFY2(QLoggingCategory(name).isDebugEnabled(), name);
    previousHandler = qInstallMessageHandler(keepMessage);
}

void TestSignInLogs::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
    closeMainFrame();
}

void TestSignInLogs::signInLogsNoSecret()
{
    StderrCapture stderrOutput;
    QVERIFY(stderrOutput.start());
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &m_fixture.flow.login();
    login->show();
    login->userNameBox()->setText(DemoUser);
    login->passwordBox()->setText(DemoPassword);
    login->toggleRemember();
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));
    QVERIFY(boxes.texts().isEmpty());
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    // The main frame's first heartbeat, then its closing with the quit notice.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.requests(QStringLiteral("soft.asp"))
                                     .filter(QStringLiteral("do=lasttime"))
                                     .size() == 1,
                             20000);
    QPointer<QWidget> frame = loadedMainFrame();
    QVERIFY(frame);
    frame->close();
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 20000);
    QVERIFY(!m_service.requests(QStringLiteral("quit.asp")).isEmpty());
    const QString stderrText = QString::fromUtf8(stderrOutput.stop());

    // What the log must not hold.
    QFile ini(m_fixture.context.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString seal = iniValue(ini.readAll(), "Upass");
    QVERIFY(!seal.isEmpty());
    if (qgetenv("KELVO_REQUIRE_KEYRING") == "1")
        QVERIFY2(seal.startsWith(QStringLiteral("K1R.")), qPrintable(seal)); // the keyring's
    QString session;
    for (const QNetworkCookie &cookie : m_fixture.context.cookieJar().allCookies())
        if (cookie.name() == "KELVOSESSION")
            session = QString::fromLatin1(cookie.value());
    QVERIFY(!session.isEmpty());
    const QString query = QStringLiteral("do=login&uname=%1&upass=%2")
                              .arg(EncodeQueryValue(DemoUser), EncodeQueryValue(DemoPassword));
    const QStringList secrets{
        DemoPassword, EncodeQueryValue(DemoPassword),
        seal,         session,
        query,        QStringLiteral("upass=") + EncodeQueryValue(DemoPassword)};

    // The log was on: the sign-in's transfer is there, by host and path.
    const QString all = logged().join(QLatin1Char('\n')) + QLatin1Char('\n') + stderrText;
    QVERIFY2(all.contains(QStringLiteral("kelvo.net")), qPrintable(all.left(2000)));
    QVERIFY2(all.contains(QStringLiteral("/soft.asp")), qPrintable(all.left(2000)));
    for (const QString &secret : secrets)
        QVERIFY2(!all.contains(secret), qPrintable(QStringLiteral("logged: ") + secret));
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    TestSignInLogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_signinlogs.moc"
