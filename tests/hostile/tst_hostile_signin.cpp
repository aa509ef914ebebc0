// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The sign-in window against a service that misbehaves: oversized, trickling, garbled and
// endlessly redirected replies. The window answers with its messages, stays usable meanwhile,
// and the remembered values come through every episode.
#include "FormsFixture.h"
#include "HostileFixture.h"
#include "RedirectServer.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include "net/Gbk.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/BuildInfo.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "store/RememberedSignIn.h"
#include "widgets/ClickArea.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString User = QStringLiteral("张三abc");
const QString Password = QStringLiteral("p&ss=1 中");
constexpr qint64 HundredMb = 100 * 1024 * 1024;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = static_cast<char>(random.bounded(256));
    return out;
}

QByteArray okHead(const QByteArray &extra = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra + "Connection: close\r\n";
}

// 100 MB of zeros as a deflate stream of about 100 KB.
QByteArray deflatedHundredMb()
{
    QByteArray zlib = qCompress(QByteArray(HundredMb, '\0'), 9);
    return zlib.mid(4); // qCompress puts the length in front of the zlib stream
}

} // namespace

class TestHostileSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hugeReplyShowsServerError_data();
    void hugeReplyShowsServerError();
    void tricklingReplyKeepsWindowResponsive_data();
    void tricklingReplyKeepsWindowResponsive();
    void garbageShowsMessage_data();
    void garbageShowsMessage();
    void redirectLoopShowsUnreachable_data();
    void redirectLoopShowsUnreachable();

private:
    Login &openRemembered();
    void verifyRememberedIntact();

    SignInFixture m_fixture;
    QByteArray m_iniBefore;
};

void TestHostileSignIn::initTestCase()
{
    m_fixture.context.setSignedInUser(QString());
}

void TestHostileSignIn::init()
{
    closeAllWindows();
    m_fixture.context.renewProgramFolder();
    // Somebody else's section, in front of ours, must come through as well.
    QFile ini(m_fixture.context.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Other]\r\nkeep=" + gbk::encode(QStringLiteral("保留这一行")) + "\r\n");
    ini.close();
    WriteRememberedSignIn(m_fixture.context, User, Password, RememberMark);
    m_iniBefore = fileBytes(m_fixture.context.iniPath());
    QVERIFY(m_iniBefore.contains("[UserInfo]"));
}

void TestHostileSignIn::cleanup()
{
    closeAllWindows();
    m_fixture.context.setServiceRoot(BuiltInServiceRoot());
}

Login &TestHostileSignIn::openRemembered()
{
    Login &login = m_fixture.flow.login();
    login.show();
    return login;
}

// The sign-in wrote the same values again before it sent its request; whatever came back
// afterwards changed nothing in the file, and the next window shows them all.
void TestHostileSignIn::verifyRememberedIntact()
{
    const QByteArray after = fileBytes(m_fixture.context.iniPath());
    QCOMPARE(withoutSealLine(after), withoutSealLine(m_iniBefore));
    const RememberedSignIn values = ReadRememberedSignIn(m_fixture.context);
    QCOMPARE(values.userName, User);
    QCOMPARE(values.password, Password);
    QCOMPARE(values.rememberText, RememberMark);

    closeAllWindows();
    Login &again = openRemembered();
    QCOMPARE(again.userNameBox()->text(), User);
    QCOMPARE(again.passwordBox()->text(), Password);
    QCOMPARE(again.rememberToggle()->text(), RememberMark);
}

void TestHostileSignIn::hugeReplyShowsServerError_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("endless body") << 0;
    QTest::newRow("announced 100 MB") << 1;
    QTest::newRow("100 MB deflated") << 2;
}

void TestHostileSignIn::hugeReplyShowsServerError()
{
    QFETCH(int, kind);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    switch (kind) {
    case 0:
        service.setMode(ScriptedHttpServer::Mode::Huge);
        service.setHugeBytes(HundredMb);
        break;
    case 1:
        service.setResponse(okHead("Content-Length: " + QByteArray::number(HundredMb) + "\r\n") +
                            "\r\nxxxx");
        break;
    case 2: {
        const QByteArray body = deflatedHundredMb();
        service.setResponse(okHead("Content-Encoding: deflate\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n") +
                            "\r\n" + body);
        break;
    }
    }
    m_fixture.context.setServiceRoot(service.baseUrl());

    MessageRecorder boxes(m_fixture.context);
    Login &login = openRemembered();
    QTest::qWait(50);
    const qint64 before = currentMemoryKb();
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clickAndWaitForReply(login,
                                 [&] { QTest::mouseClick(login.signInArea(), Qt::LeftButton); }));

    QCOMPARE(boxes.texts(), QStringList{Texts::MsgServerError});
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // The client stops reading long before 100 MB: little is sent, little is kept.
    QVERIFY2(service.bytesSent() < 32 * 1024 * 1024,
             qPrintable(QString::number(service.bytesSent())));
    const qint64 grown = peakMemoryKb() - before;
    QVERIFY2(grown < 48 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
    QVERIFY(login.isVisible());
    QCOMPARE(login.userNameBox()->text(), User);
    verifyRememberedIntact();
}

void TestHostileSignIn::tricklingReplyKeepsWindowResponsive_data()
{
    QTest::addColumn<bool>("secondClick"); // otherwise the window is closed
    QTest::newRow("second click ends it") << true;
    QTest::newRow("closing ends it") << false;
}

void TestHostileSignIn::tricklingReplyKeepsWindowResponsive()
{
    QFETCH(bool, secondClick);
    ScriptedHttpServer trickling;
    QVERIFY(trickling.listen());
    trickling.setMode(ScriptedHttpServer::Mode::Trickle);
    trickling.setTrickleIntervalMs(1000);
    trickling.setResponse(okHead("Content-Length: 2\r\n") + "\r\nno");
    ScriptedHttpServer replying;
    QVERIFY(replying.listen());
    replying.setBody("no");
    m_fixture.context.setServiceRoot(trickling.baseUrl());

    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &openRemembered();
    QTest::qWait(50);
    ResponsivenessProbe probe(login);
    bool typed = false;
    QTimer::singleShot(3500, login, [&] {
        // Still waiting for the trickle; the window takes typing meanwhile.
        QCOMPARE(trickling.requestCount(), 1);
        QVERIFY(trickling.bytesSent() >= 2 && trickling.bytesSent() < 10);
        QTest::keyClicks(login->userNameBox(), QStringLiteral("z"));
        typed = login->userNameBox()->text() == User + QLatin1Char('z');
        if (secondClick) {
            m_fixture.context.setServiceRoot(replying.baseUrl());
            QTest::mouseClick(login->signInArea(), Qt::LeftButton);
        } else {
            login->close();
        }
    });
    QElapsedTimer clock;
    clock.start();
    QSignalSpy ended(login.data(), &AccountWindow::requestEnded);
    QTest::mouseClick(login->signInArea(), Qt::LeftButton);
    // The second click's reply, or the closed window gone.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || login.isNull(), 20000);
    const qint64 waited = clock.elapsed();
    QTest::qWait(300);
    QCOMPARE(ended.size(), secondClick ? 1 : 0); // the first reports nothing

    QVERIFY(typed);
    QVERIFY2(waited >= 3000 && waited < 15000, qPrintable(QString::number(waited)));
    QVERIFY2(probe.ticks() >= 30, qPrintable(QString::number(probe.ticks())));
    QVERIFY2(probe.paints() >= 10, qPrintable(QString::number(probe.paints())));
    QVERIFY2(probe.longestGapMs() < 1000, qPrintable(QString::number(probe.longestGapMs())));
    if (secondClick) {
        // The second click's own answer, and nothing from the first.
        QCOMPARE(boxes.texts(), QStringList{Texts::MsgSignInRejected});
        QCOMPARE(replying.requestCount(), 1);
        QVERIFY(login && login->isVisible());
        // The second click stored what the field held then.
        QCOMPARE(ReadRememberedSignIn(m_fixture.context).userName, User + QLatin1Char('z'));
        QVERIFY(!mainFrameShown());
        return;
    }
    QVERIFY(boxes.texts().isEmpty());
    deleteClosedWindows();
    QVERIFY(login.isNull());
    verifyRememberedIntact();
}

void TestHostileSignIn::garbageShowsMessage_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("message");
    const QByteArray noise = randomBytes(4096, 936);
    QTest::newRow("binary body") << okHead() + "\r\n" + noise << Texts::MsgServerError;
    QTest::newRow("NUL inside ok") << okHead() + QByteArray("\r\no\0k", 5) << Texts::MsgServerError;
    QTest::newRow("two undecodable bytes")
        << okHead("Content-Length: 2\r\n") + "\r\n\xff\xfe" << Texts::MsgSignInRejected;
    QTest::newRow("no status line") << noise << Texts::MsgUnreachable;
    // A reply that cannot be read whole is no answer to judge, let alone a wrong password.
    QTest::newRow("binary headers")
        << "HTTP/1.1 200 OK\r\n" + noise.left(200) + "\r\n\r\nno" << Texts::MsgServerError;
    QTest::newRow("broken chunks")
        << okHead("Transfer-Encoding: chunked\r\n") + "\r\nzz\r\n" + noise << Texts::MsgServerError;
    QTest::newRow("body cut short")
        << okHead("Content-Length: 100\r\n") + "\r\nok" << Texts::MsgUnreachable;
    QTest::newRow("garbled deflate")
        << okHead("Content-Encoding: deflate\r\n") + "\r\n" + noise << Texts::MsgServerError;
}

void TestHostileSignIn::garbageShowsMessage()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, message);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setResponse(response);
    m_fixture.context.setServiceRoot(service.baseUrl());

    MessageRecorder boxes(m_fixture.context);
    Login &login = openRemembered();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clickAndWaitForReply(login,
                                 [&] { QTest::mouseClick(login.signInArea(), Qt::LeftButton); }));
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(login.isVisible());
    QVERIFY(!mainFrameShown());
    verifyRememberedIntact();
}

void TestHostileSignIn::redirectLoopShowsUnreachable_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("302 to itself")
        << int(RedirectServer::Target::SamePath) << QByteArray("HTTP/1.1 302 Found");
    QTest::newRow("307 to itself")
        << int(RedirectServer::Target::SamePath) << QByteArray("HTTP/1.1 307 Temporary Redirect");
    QTest::newRow("301, longer each time")
        << int(RedirectServer::Target::LongerPath) << QByteArray("HTTP/1.1 301 Moved Permanently");
    QTest::newRow("to a local file")
        << int(RedirectServer::Target::Fixed) << QByteArray("HTTP/1.1 302 Found");
    QTest::newRow("between two peers") << -1 << QByteArray("HTTP/1.1 302 Found");
}

void TestHostileSignIn::redirectLoopShowsUnreachable()
{
    QFETCH(int, target);
    QFETCH(QByteArray, status);
    RedirectServer service;
    RedirectServer partner;
    QVERIFY(service.listen());
    QVERIFY(partner.listen());
    service.setStatus(status);
    if (target >= 0) {
        service.setTarget(RedirectServer::Target(target));
        service.setFixedTarget("file://" + m_fixture.context.iniPath().toUtf8());
    } else {
        service.setTarget(RedirectServer::Target::Fixed);
        service.setFixedTarget(partner.baseUrl().toUtf8() + "soft.asp");
        partner.setTarget(RedirectServer::Target::Fixed);
        partner.setFixedTarget(service.baseUrl().toUtf8() + "soft.asp");
    }
    m_fixture.context.setServiceRoot(service.baseUrl());

    MessageRecorder boxes(m_fixture.context);
    Login &login = openRemembered();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clickAndWaitForReply(login,
                                 [&] { QTest::mouseClick(login.signInArea(), Qt::LeftButton); }));
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgUnreachable});
    QVERIFY(clock.elapsed() < 20000);
    // The client gives up after a bounded number of hops.
    const int hops = service.requestCount() + partner.requestCount();
    QVERIFY2(hops >= 1 && hops <= 100, qPrintable(QString::number(hops)));
    QVERIFY(login.isVisible());
    verifyRememberedIntact();
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    TestHostileSignIn t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_hostile_signin.moc"
