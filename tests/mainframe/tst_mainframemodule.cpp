// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The main frame as the program gets it: from its module, loaded after the sign-in window has
// painted or at the sign-in, sharing the program's service root, cookies and signed-in user.
#include "DemoService.h"
#include "FormsFixture.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include "lock/SingleInstanceLock.h"
#include "MainFrameLoader.h"
#include "MessagePresenter.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "signin/SignInFlow.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

using namespace kelvo;
using namespace kelvo::test;

namespace {

// When another copy takes the single-instance lock, in a sign-in beside it.
enum class LockTaken
{
    BeforeTheClick,
    WhileTheReplyComes,
    LetGoAfterTheClick, // by a copy whose frame has just closed
};

const QString DemoUser = QStringLiteral("moduleuser");
const QString DemoPassword = QStringLiteral("modulepass");

bool mapped(const QString &fileNamePart)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileNamePart.toUtf8());
}

// The browser's helper processes are children of this one.
bool browserHelperRunning()
{
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self.toLatin1() && line.contains("(QtWebEngineProc"))
            return true;
    }
    return false;
}

class PaintProbe : public QObject
{
public:
    explicit PaintProbe(const MainFrameLoader &loader) : m_loader(loader) {}
    bool painted = false;
    bool loadedAtFirstPaint = true;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            loadedAtFirstPaint = m_loader.isLoaded();
        }
        return false;
    }

private:
    const MainFrameLoader &m_loader;
};

QList<LoggedRequest> heartbeats(DemoService &service)
{
    QList<LoggedRequest> found;
    for (const QString &line : service.requests(QStringLiteral("soft.asp"))) {
        LoggedRequest request;
        if (parseLogLine(line, &request) && request.query.startsWith(QLatin1String("do=lasttime")))
            found << request;
    }
    return found;
}

// The content view's page, found by its class: the module's own classes have no headers here.
QObject *contentPage(QWidget *frame)
{
    const auto *browser = frame->findChild<QWidget *>(QStringLiteral("browser"));
    if (!browser)
        return nullptr;
    for (QObject *child : browser->children()) {
        if (child->inherits("QWebEnginePage"))
            return child;
    }
    return nullptr;
}

bool pageLoaded(const QObject *page)
{
    return page && !page->property("url").toUrl().isEmpty() && !page->property("loading").toBool();
}

// The boxes shown, answered as their default button would be; unlike MessageRecorder it takes
// the refusal of a second copy as a box like any other.
class BoxList final : public MessagePresenter
{
public:
    QStringList shown; // "caption|text"
    void message(QWidget *, const QString &text) override { shown << Texts::AppTitle + '|' + text; }
    void information(QWidget *, const QString &text, const QString &caption) override
    {
        shown << caption + '|' + text;
    }
    bool question(QWidget *, const QString &, const QString &, const QString &) override
    {
        return false;
    }
    QString savePath(QWidget *, const QString &, const QString &) override { return QString(); }
};

Login &filledLogin(SignInFlow &flow)
{
    Login &login = flow.login();
    login.userNameBox()->setText(DemoUser);
    login.passwordBox()->setText(DemoPassword);
    login.show();
    return login;
}

} // namespace

Q_DECLARE_METATYPE(LockTaken)

class TestMainFrameModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // In this order: a process loads the module once.
    void unusableModuleKeepsSignInWindow_data();
    void unusableModuleKeepsSignInWindow();
    void warmUpLoadsModuleAfterFirstPaint();
    void warmUpPreparesTheFrameQuietly();
    void signInBesideARunningCopyEndsTheProgram_data();
    void signInBesideARunningCopyEndsTheProgram();
    void signInShowsFrameWithProgramState();

private:
    DemoService m_service;
    QProcessEnvironment m_userEnvironment = QProcessEnvironment::systemEnvironment();
    SignInFixture m_fixture;
    QTemporaryDir m_scratch;
};

void TestMainFrameModule::initTestCase()
{
    QVERIFY(m_service.start({.demoUser = DemoUser, .demoPassword = DemoPassword}));
    QVERIFY(m_scratch.isValid());
    // Linked as the program is: nothing of Qt WebEngine until the module comes.
    QVERIFY(!mapped(QStringLiteral("libQt6WebEngine")));
}

void TestMainFrameModule::init()
{
    m_fixture.context.setServiceRoot(m_service.baseUrl());
    // The warm-up starts in the test before the quiet one: what it asks for counts there.
    if (QTest::currentTestFunction() != QByteArrayLiteral("warmUpPreparesTheFrameQuietly"))
        m_service.clearLog();
    m_fixture.context.setSignedInUser(QString());
}

void TestMainFrameModule::cleanupTestCase()
{
    if (QWidget *frame = loadedMainFrame())
        frame->close();
    closeAllWindows();
}

void TestMainFrameModule::unusableModuleKeepsSignInWindow_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_scratch.filePath(QStringLiteral("kelvo-mainframe.so"));
    const QString text = m_scratch.filePath(QStringLiteral("text/kelvo-mainframe.so"));
    QDir().mkpath(QFileInfo(text).path());
    QFile file(text);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a library\n");
    QTest::newRow("not a library") << text;
    QTest::newRow("library without the entries")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Test.so.6");
}

void TestMainFrameModule::unusableModuleKeepsSignInWindow()
{
    QFETCH(QString, path);
    MainFrameLoader unusable(m_fixture.context, path);
    SignInFlow flow(m_fixture.context, unusable);
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &filledLogin(flow);
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));

    QCOMPARE(accountRequests(m_service.log()).size(), 1);
    QCOMPARE(boxes.texts(), QStringList{Texts::MsgMainFrameMissing});
    QVERIFY(!unusable.isLoaded());
    QVERIFY(!mainFrameShown());
    deleteClosedWindows();
    QVERIFY(login);
    QVERIFY(login->isVisible());
    QCOMPARE(login->userNameBox()->text(), DemoUser);
    login->close();
    deleteClosedWindows();
}

void TestMainFrameModule::warmUpLoadsModuleAfterFirstPaint()
{
    QVERIFY(!m_fixture.mainFrame.isLoaded());
    Login &login = m_fixture.flow.login();
    PaintProbe probe(m_fixture.mainFrame);
    m_fixture.mainFrame.warmUpAfterFirstPaint(&login);
    login.installEventFilter(&probe); // runs before the warm-up's own watch
    QTest::qWait(50);
    QVERIFY(!m_fixture.mainFrame.isLoaded()); // not shown, not painted: nothing yet

    login.show();
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.mainFrame.isLoaded(), 15000);
    login.removeEventFilter(&probe);
    QVERIFY(probe.painted);
    QVERIFY(!probe.loadedAtFirstPaint);
    QVERIFY(qt_gl_global_share_context());
    QVERIFY(mapped(QStringLiteral("libQt6WebEngineCore")));
    // The hidden page has started the browser engine before any sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(browserHelperRunning(), 15000);
    QVERIFY(!mainFrameShown());
    QVERIFY(accountRequests(m_service.log()).isEmpty());
    // A program started from here (the desktop's, for an address that the user opens) gets the
    // environment as the user left it: how the browser draws is not handed on to it.
    QProcess program;
    program.start(QStringLiteral("/usr/bin/env"), {});
    QVERIFY(program.waitForFinished(5000));
    QProcessEnvironment seen;
    for (const QByteArray &line : program.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            seen.insert(QString::fromLocal8Bit(line.left(equals)),
                        QString::fromLocal8Bit(line.mid(equals + 1)));
    }
    for (const QString &name :
         {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")})
        QCOMPARE(seen.value(name), m_userEnvironment.value(name));
}

// While the user types, the frame is made hidden, but nothing of the service is asked for, not
// even what a browser fetches by itself for a page at the service's address (its icon), and
// the single-instance name stays free until the sign-in has succeeded.
void TestMainFrameModule::warmUpPreparesTheFrameQuietly()
{
    QTRY_VERIFY_WITH_TIMEOUT(loadedMainFrame() != nullptr, 15000);
    QWidget *frame = loadedMainFrame();
    QTRY_VERIFY_WITH_TIMEOUT(frame->findChild<QWidget *>(QStringLiteral("newsStrip")), 15000);
    // Whatever the browser fetches by itself for the content view's first page follows its load.
    QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(contentPage(frame)), 15000);
    QVERIFY2(!QTest::qWaitFor([this] { return !m_service.log().isEmpty(); }, 3000),
             qPrintable(m_service.log().join(QLatin1Char('\n'))));
    QVERIFY(!frame->isVisible());
    // A lock object of its own sees any holder, this process included.
    QVERIFY(!SingleInstanceLock().isHeldElsewhere(Texts::AppTitle));
}

void TestMainFrameModule::signInBesideARunningCopyEndsTheProgram_data()
{
    QTest::addColumn<LockTaken>("taken");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("trickleMs"); // between the reply's bytes
    QTest::addColumn<int>("signInsSent");
    QTest::addColumn<QStringList>("boxes");
    const QStringList refusal{Texts::NoticeCaption + '|' + Texts::MsgAlreadyRunning};
    // The sign-in window looks before its request: nothing goes out, and the running copy's
    // session at the service stays.
    QTest::newRow("before the click")
        << LockTaken::BeforeTheClick << QByteArray("ok") << 5 << 0 << refusal;
    // Both copies passed the look: the first "ok" runs, and this frame's load refuses the other.
    // The "ok" takes 8 s, so that the lock is taken before it has come.
    QTest::newRow("while the reply is on its way")
        << LockTaken::WhileTheReplyComes << QByteArray("ok") << 200 << 1 << refusal;
    // A copy whose frame has just closed lets go of the name a moment later: no refusal.
    QTest::newRow("let go just after the click")
        << LockTaken::LetGoAfterTheClick << QByteArray("no") << 5 << 1
        << QStringList{Texts::AppTitle + '|' + Texts::MsgSignInRejected};
}

// Another copy runs its main frame: this one shows the box, with nothing of the frame shown,
// and the program (here the loader's seam) ends at once.
void TestMainFrameModule::signInBesideARunningCopyEndsTheProgram()
{
    QFETCH(LockTaken, taken);
    QFETCH(QByteArray, reply);
    QFETCH(int, trickleMs);
    QFETCH(int, signInsSent);
    QFETCH(QStringList, boxes);
    ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setMode(ScriptedHttpServer::Mode::Trickle);
    service.setTrickleIntervalMs(trickleMs);
    service.setResponse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n" + reply);
    m_fixture.context.setServiceRoot(service.baseUrl());
    QProcess running;
    const auto startRunning = [&running] {
        running.start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE), {QStringLiteral("lock")});
        return running.waitForReadyRead(10000) && running.readLine().trimmed() == "held";
    };
    if (taken != LockTaken::WhileTheReplyComes)
        QVERIFY(startRunning());
    auto *shown = new BoxList;
    m_fixture.context.setMessagePresenter(std::unique_ptr<MessagePresenter>(shown));
    int ends = 0;
    QStringList shownWhenEnded;
    m_fixture.mainFrame.setProgramEnd([&] {
        ++ends;
        shownWhenEnded = shown->shown;
    });

    Login &login = filledLogin(m_fixture.flow);
    QSignalSpy ended(&login, &AccountWindow::requestEnded);
    login.signInClicked();
    if (taken == LockTaken::WhileTheReplyComes) {
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 1, 10000);
        QVERIFY(startRunning());
    } else if (taken == LockTaken::LetGoAfterTheClick) {
        QTest::qWait(300);
        running.closeWriteChannel();
    }
    const bool refused = boxes.contains(Texts::NoticeCaption + '|' + Texts::MsgAlreadyRunning);
    if (refused)
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 20000);
    else
        QVERIFY(ended.wait(20000));
    m_fixture.mainFrame.setProgramEnd({});
    // Nothing of the frame showed.
    QVERIFY(!mainFrameShown());
    // Anything more would have gone out by now: a page or a quit notice at once, and a refused
    // sign-in before the box.
    QTest::qWait(500);
    QCOMPARE(shown->shown, boxes);
    if (refused)
        QCOMPARE(shownWhenEnded, boxes); // the box came first
    QCOMPARE(ends, refused ? 1 : 0);
    QCOMPARE(service.requestCount(), signInsSent);
    m_fixture.context.setMessagePresenter(nullptr);
    closeAllWindows();

    running.closeWriteChannel();
    QVERIFY(running.state() == QProcess::NotRunning || running.waitForFinished(5000));
}

void TestMainFrameModule::signInShowsFrameWithProgramState()
{
    MessageRecorder boxes(m_fixture.context);
    QPointer<Login> login = &filledLogin(m_fixture.flow);
    QVERIFY(clickAndWaitForReply(*login, [&] { login->signInClicked(); }));

    QVERIFY(boxes.texts().isEmpty());
    // It shows once its pages' requests have gone, a few turns after the sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(mainFrameShown(), 5000);
    deleteClosedWindows();
    QVERIFY(login.isNull());
    // The module's views use the program's service root and its cookie jar, which holds the
    // session cookie of the sign-in made here.
    QVERIFY(m_service.waitForRequest(QStringLiteral("zaobao.asp")));
    QVERIFY(m_service.waitForRequest(QStringLiteral("SmallNews.asp")));
    LoggedRequest start;
    QVERIFY(parseLogLine(m_service.requests(QStringLiteral("zaobao.asp")).first(), &start));
    QVERIFY(start.cookie);
    QVERIFY(start.query.startsWith(QStringLiteral("t=")));
    // The heartbeat of the module's content view names the program's signed-in user.
    QList<LoggedRequest> beats;
    QTRY_VERIFY_WITH_TIMEOUT(!(beats = heartbeats(m_service)).isEmpty(), 15000);
    QCOMPARE(beats.first().query, QStringLiteral("do=lasttime&uname=") + DemoUser);
    QVERIFY(beats.first().cookie);
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestMainFrameModule t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainframemodule.moc"
