// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A second copy waiting at its sign-in window warms the browser up without the persistent
// browser profile of a copy that runs: Chromium's profile is not safe in two processes. The
// copies are real processes: the program itself at its sign-in window, and the program after
// its sign-in (the holder's run mode), sharing one HOME and one runtime folder. A copy whose
// sign-in window closes while its frame waits hidden ends as any copy that nobody signed in to.
// A copy whose frame has closed lets a copy started meanwhile sign in and open its frame while
// it still waits for its quit notice. A copy refused beside a running one sends no sign-in, so
// the running copy keeps its session at the service.
#include "DemoService.h"
#include "net/Gbk.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "signin/SignInLayout.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// pid (comm) state ppid …
qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest.at(1).toLongLong() : -1;
}

// The process and all its descendants (the browser's zygotes and their renderers).
QStringList processTree(qint64 root)
{
    QStringList tree{QString::number(root)};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString &pid : all) {
            if (tree.contains(pid) || pid.toLongLong() <= 0)
                continue;
            if (tree.contains(QString::number(parentOf(pid)))) {
                tree << pid;
                grew = true;
            }
        }
    }
    return tree;
}

// A process that has ended but was not reaped yet (this machine's first process may be slow to).
bool ended(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The first visible window of a process, through the window manager's tools.
QString windowOf(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QStringLiteral("Kelvo")});
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

QString commandLine(const QString &pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll())
                                             : QString();
}

bool rendererRunning(qint64 root)
{
    for (const QString &pid : processTree(root)) {
        if (commandLine(pid).contains(QLatin1String("--type=renderer")))
            return true;
    }
    return false;
}

// What runs under root, for a failure's message.
QByteArray describeTree(const QProcess &copy)
{
    QStringList lines{QStringLiteral("state %1").arg(int(copy.state()))};
    if (copy.state() != QProcess::Running)
        return lines.first().toLocal8Bit();
    for (const QString &pid : processTree(copy.processId()))
        lines << pid + QLatin1Char(' ') + commandLine(pid).left(100).replace(QChar(0), QChar(' '));
    return lines.join(QLatin1Char('\n')).toLocal8Bit();
}

// Width and height of a window, through the window manager's tools.
QSize windowSize(const QString &window)
{
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    geometry.waitForFinished(5000);
    QSize size;
    for (const QByteArray &line : geometry.readAllStandardOutput().split('\n')) {
        if (line.startsWith("WIDTH="))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith("HEIGHT="))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// The service as the program meets it after a sign-in: "ok" to the account requests, a small
// page for every page, and a quit notice that is answered at once or only after a while. Each
// request line is logged with whether it carried a cookie.
class PageService : public QObject
{
public:
    PageService()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PageService::onConnection);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    // From now on nothing listens at its address.
    void close()
    {
        m_server.close();
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->abort();
    }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    void setQuitDelayMs(int ms) { m_quitDelayMs = ms; }
    QStringList log() const { return m_log; }
    // Log lines of requests whose path starts with pathPrefix.
    QStringList requests(const QString &pathPrefix) const
    {
        return m_log.filter(
            QRegularExpression(QStringLiteral("^GET /") + QRegularExpression::escape(pathPrefix)));
    }

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
                if (head->contains("\r\n\r\n"))
                    return;
                *head += socket->readAll();
                if (head->contains("\r\n\r\n"))
                    answer(socket, *head);
            });
        }
    }
    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QByteArray line = head.left(head.indexOf("\r\n"));
        const QByteArray target = line.split(' ').value(1);
        const bool cookie = head.toLower().contains("\r\ncookie: ");
        // The test's password stays out of the log, as in the demo service's.
        static const QRegularExpression password(QStringLiteral("upass=[^& ]*"));
        m_log << QString::fromLatin1(line.left(line.lastIndexOf(' ')))
                         .replace(password, QStringLiteral("upass=***")) +
                     (cookie ? QStringLiteral(" cookie=yes") : QStringLiteral(" cookie=no"));
        QByteArray reply;
        if (target.startsWith("/soft.asp") || target.startsWith("/quit.asp"))
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                    "Set-Cookie: session=s1; path=/\r\nConnection: close\r\n\r\nok";
        else if (target.startsWith("/favicon"))
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n"
                    "Connection: close\r\n\r\n<html><body>page</body></html>";
        const QPointer<QTcpSocket> guard(socket);
        const auto send = [guard, reply] {
            if (!guard)
                return;
            guard->write(reply);
            guard->disconnectFromHost();
        };
        if (target.startsWith("/quit.asp") && m_quitDelayMs > 0)
            QTimer::singleShot(m_quitDelayMs, socket, send);
        else
            send();
    }

    QTcpServer m_server;
    int m_quitDelayMs = 0;
    QStringList m_log;
};

// The demo service as one copy meets it, through a loopback relay that keeps every byte the
// service sent back. It asks for replies as they are, not compressed, so that the pages can
// be read; nothing else of a request changes. The requests are GETs, heads without bodies.
class RecordingRelay : public QObject
{
public:
    explicit RecordingRelay(quint16 servicePort) : m_servicePort(servicePort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &RecordingRelay::onConnection);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    // Every byte the service sent back so far, in the order it came.
    QByteArray replies() const { return m_replies; }

private:
    void onConnection()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto *service = new QTcpSocket(this);
            auto heads = std::make_shared<QByteArray>(); // from the client, not yet passed on
            const auto pass = [client, service, heads] {
                *heads += client->readAll();
                if (service->state() != QAbstractSocket::ConnectedState)
                    return;
                for (qsizetype end; (end = heads->indexOf("\r\n\r\n")) >= 0;) {
                    service->write(plainHead(heads->left(end + 4)));
                    heads->remove(0, end + 4);
                }
            };
            connect(client, &QTcpSocket::readyRead, this, pass);
            connect(service, &QTcpSocket::connected, this, pass);
            connect(service, &QTcpSocket::readyRead, this, [this, client, service] {
                const QByteArray bytes = service->readAll();
                m_replies += bytes;
                client->write(bytes);
            });
            // Each side's end ends the other; both go once the client's side has closed.
            connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(service, &QTcpSocket::errorOccurred, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, this, [client, service] {
                client->disconnect();
                service->disconnect();
                service->abort();
                client->deleteLater();
                service->deleteLater();
            });
            service->connectToHost(QHostAddress::LocalHost, m_servicePort);
        }
    }
    static QByteArray plainHead(const QByteArray &head)
    {
        QList<QByteArray> lines = head.split('\n');
        lines.removeIf(
            [](const QByteArray &line) { return line.toLower().startsWith("accept-encoding:"); });
        return lines.join('\n');
    }

    QTcpServer m_server;
    quint16 m_servicePort;
    QByteArray m_replies;
};

// The demo service's greeting on its pages, as its bytes travel (GBK).
QByteArray greetingOf(const QString &user)
{
    return kelvo::gbk::encode(QStringLiteral("欢迎，") + user);
}
const QByteArray &guestGreeting()
{
    static const QByteArray text = kelvo::gbk::encode(QStringLiteral("未登录"));
    return text;
}

// A box of a process on the screen, by its caption.
QString boxOf(qint64 pid, const QString &caption)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + caption + QLatin1Char('$')});
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

class TestSecondCopy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void warmUpKeepsOffAnotherCopysProfile_data();
    void warmUpKeepsOffAnotherCopysProfile();
    void warmProfileIsLetGoWhenAnotherCopySignsIn();
    void signedInCopyOpensTheProfileAfterTheWarmOneLetsGo();
    void programSignedInBesideAWarmCopyShowsItsFrame();
    void signInWindowClosedBesideTheHiddenFrame();
    void copyStartedWhileTheClosedOneWaitsForItsNotice_data();
    void copyStartedWhileTheClosedOneWaitsForItsNotice();
    void refusedCopyLeavesTheRunningOnesSession();

private:
    QProcessEnvironment copyEnvironment() const;
    // The program at its sign-in window.
    void startSignInWindow(QProcess &copy);
    // The program after its sign-in: its main frame holds the name and the profile.
    bool startMainFrame(QProcess &copy);
    // The files of the persistent profile (storage and cache) that the copy's processes hold.
    QStringList profileFilesOpen(const QProcess &copy) const;
    // The program with a remembered sign-in, signed in by a click on its sign-in area; the
    // window of its main frame once that is on the screen (empty when it never came).
    QString startSignedIn(QProcess &copy, const PageService &service);
    // The same against the service at root, whose sign-ins signIns counts.
    QString startSignedIn(QProcess &copy, const QString &root,
                          const std::function<qsizetype()> &signIns);
    // The program with the remembered sign-in at its sign-in window, against the service at root.
    bool startAtSignIn(QProcess &copy, const QString &root, QString *window);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_program;
    QString m_closedRoot;
    QList<QProcess *> m_copies;
};

void TestSecondCopy::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test session's display");
    m_closedRoot = kelvo::test::closedLoopbackRoot();
}

void TestSecondCopy::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir root(m_root->path());
    for (const char *folder : {"home", "data", "config", "runtime", "bin"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    QVERIFY(::chmod(QFile::encodeName(root.filePath(QStringLiteral("runtime"))), 0700) == 0);
    // The program with its module beside it, in a folder with no remembered sign-in.
    m_program = root.filePath(QStringLiteral("bin/kelvo"));
    QVERIFY(QFile::copy(QStringLiteral(KELVO_PROGRAM_EXE), m_program));
    QVERIFY(QFile::copy(QStringLiteral(KELVO_MAINFRAME_MODULE),
                        root.filePath(QStringLiteral("bin/kelvo-mainframe.so"))));
}

void TestSecondCopy::cleanup()
{
    for (QProcess *copy : std::as_const(m_copies)) {
        copy->kill();
        copy->waitForFinished(5000);
        delete copy;
    }
    m_copies.clear();
}

QProcessEnvironment TestSecondCopy::copyEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir root(m_root->path());
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    return env;
}

void TestSecondCopy::startSignInWindow(QProcess &copy)
{
    copy.setProcessEnvironment(copyEnvironment());
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(m_program, {QStringLiteral("--service-url"), m_closedRoot});
}

bool TestSecondCopy::startMainFrame(QProcess &copy)
{
    copy.setProcessEnvironment(copyEnvironment());
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE),
               {QStringLiteral("run"), m_closedRoot, QStringLiteral("1000")});
    if (!copy.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(30000);
    while (!copy.canReadLine() && !deadline.hasExpired())
        copy.waitForReadyRead(100);
    return copy.readLine().startsWith("window ");
}

QStringList TestSecondCopy::profileFilesOpen(const QProcess &copy) const
{
    const QString profile = QDir(m_root->path()).filePath(QStringLiteral("data/kelvo/browser"));
    QStringList open;
    if (copy.state() != QProcess::Running)
        return open; // an ended copy holds nothing (and has no process id to look at)
    for (const QString &pid : processTree(copy.processId())) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
            // The storage folder and the cache folder beside it ("browser-cache").
            if (target.startsWith(profile))
                open << target;
        }
    }
    open.removeDuplicates();
    return open;
}

QString TestSecondCopy::startSignedIn(QProcess &copy, const PageService &service)
{
    return startSignedIn(copy, service.baseUrl(), [&service] {
        return service.requests(QStringLiteral("soft.asp?do=login")).size();
    });
}

bool TestSecondCopy::startAtSignIn(QProcess &copy, const QString &root, QString *window)
{
    // Remembered as an older copy left it: the password in plain text, the mark "√" in GBK.
    QFile ini(QFileInfo(m_program).dir().filePath(QStringLiteral("myini.ini")));
    if (!ini.exists()) {
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[UserInfo]\r\nUname=kelvo01\r\nUpass=secret01\r\nRemUser=\xA1\xCC\r\n");
        ini.close();
    }
    copy.setProcessEnvironment(copyEnvironment());
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(m_program, {QStringLiteral("--service-url"), root});
    if (!copy.waitForStarted(5000))
        return false;
    return QTest::qWaitFor([&] { return !(*window = windowOf(copy.processId())).isEmpty(); },
                           30000);
}

// The middle of the sign-in area of a copy's sign-in window; a click that comes before the
// window takes input is lost, so it is clicked until done() says that it counted.
static void clickSignIn(const QString &window, const std::function<bool()> &done)
{
    const QRect area = kelvo::layout::login::LoginBtn.pixels();
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                           QString::number(area.center().x()), QString::number(area.center().y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        if (QTest::qWaitFor(done, 2000))
            return;
    }
}

QString TestSecondCopy::startSignedIn(QProcess &copy, const QString &root,
                                      const std::function<qsizetype()> &signIns)
{
    // The remembered sign-in of an older copy, written afresh.
    QFile::remove(QFileInfo(m_program).dir().filePath(QStringLiteral("myini.ini")));
    QString window;
    if (!startAtSignIn(copy, root, &window))
        return {};
    const qsizetype before = signIns();
    clickSignIn(window, [&] { return signIns() > before; });
    // The frame: a window of the copy far larger than the sign-in window.
    QString frame;
    (void)QTest::qWaitFor(
        [&] {
            const QString shown = windowOf(copy.processId());
            const QSize signIn = kelvo::layout::login::PictureSize;
            const QSize size = shown.isEmpty() ? QSize() : windowSize(shown);
            if (size.width() > signIn.width() + 100 && size.height() > signIn.height() + 100)
                frame = shown;
            return !frame.isEmpty();
        },
        30000);
    return frame;
}

void TestSecondCopy::warmUpKeepsOffAnotherCopysProfile_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("warmsProfile");
    // Today's speed: alone, the warm-up opens the profile that the main frame will use.
    QTest::newRow("no other copy") << "none" << true;
    QTest::newRow("another copy's main frame") << "frame" << false;
    QTest::newRow("another copy at its sign-in window") << "signin" << false;
}

void TestSecondCopy::warmUpKeepsOffAnotherCopysProfile()
{
    QFETCH(QString, running);
    QFETCH(bool, warmsProfile);
    if (running == QLatin1String("frame")) {
        auto *first = m_copies.emplace_back(new QProcess);
        QVERIFY(startMainFrame(*first));
        QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*first).isEmpty(), 20000);
    } else if (running == QLatin1String("signin")) {
        auto *first = m_copies.emplace_back(new QProcess);
        startSignInWindow(*first);
        QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*first).isEmpty(), 20000);
    }

    auto *copy = m_copies.emplace_back(new QProcess);
    startSignInWindow(*copy);
    QVERIFY(copy->waitForStarted(5000));
    // Warmed up: the hidden page has a renderer.
    QTRY_VERIFY2_WITH_TIMEOUT(rendererRunning(copy->processId()), describeTree(*copy), 30000);
    if (warmsProfile) {
        QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*copy).isEmpty(), 10000);
    } else {
        QVERIFY2(!QTest::qWaitFor([&] { return !profileFilesOpen(*copy).isEmpty(); }, 3000),
                 qPrintable(profileFilesOpen(*copy).join(QLatin1Char('\n'))));
    }
    QCOMPARE(copy->state(), QProcess::Running); // still at its sign-in window
}

void TestSecondCopy::warmProfileIsLetGoWhenAnotherCopySignsIn()
{
    // Two copies at their sign-in windows; the one that warmed the profile signs in later.
    auto *waiting = m_copies.emplace_back(new QProcess);
    startSignInWindow(*waiting);
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*waiting).isEmpty(), 20000);

    auto *signedIn = m_copies.emplace_back(new QProcess);
    QVERIFY(startMainFrame(*signedIn));
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*signedIn).isEmpty(), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(profileFilesOpen(*waiting).isEmpty(),
                              qPrintable(profileFilesOpen(*waiting).join(QLatin1Char('\n'))), 5000);
    QCOMPARE(waiting->state(), QProcess::Running);
}

void TestSecondCopy::signedInCopyOpensTheProfileAfterTheWarmOneLetsGo()
{
    auto *waiting = m_copies.emplace_back(new QProcess);
    startSignInWindow(*waiting);
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*waiting).isEmpty(), 20000);

    // From its start on, the copy that signs in is watched beside the warm one: the profile
    // passes from one to the other, never open in both.
    auto *signedIn = m_copies.emplace_back(new QProcess);
    signedIn->setProcessEnvironment(copyEnvironment());
    signedIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    signedIn->start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE),
                    {QStringLiteral("run"), m_closedRoot, QStringLiteral("1000")});
    QVERIFY(signedIn->waitForStarted(5000));
    QDeadlineTimer deadline(30000);
    QStringList warm = profileFilesOpen(*waiting);
    QStringList taken;
    while (!warm.isEmpty() || taken.isEmpty()) {
        QVERIFY2(!deadline.hasExpired(), describeTree(*signedIn));
        warm = profileFilesOpen(*waiting);
        taken = profileFilesOpen(*signedIn);
        QVERIFY2(warm.isEmpty() || taken.isEmpty(),
                 qPrintable(warm.join(QLatin1Char('\n')) + QStringLiteral("\n--\n") +
                            taken.join(QLatin1Char('\n'))));
    }
    QCOMPARE(waiting->state(), QProcess::Running);
}

// The program itself signs in while another copy's sign-in window warms the profile: its
// sign-in window closes at once, and the program waits without a window until the warm copy has
// let go of the profile, then shows its frame on it; the profile is never open in both.
void TestSecondCopy::programSignedInBesideAWarmCopyShowsItsFrame()
{
    for (const char *tool : {"xdotool", "wmctrl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("needs the test session's window tools");
    }
    PageService service;
    QVERIFY(service.listen());
    auto *warm = m_copies.emplace_back(new QProcess);
    startSignInWindow(*warm);
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*warm).isEmpty(), 20000);

    auto *signedIn = m_copies.emplace_back(new QProcess);
    QStringList bothOpen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const QStringList old = profileFilesOpen(*warm);
        const QStringList now = profileFilesOpen(*signedIn);
        if (!old.isEmpty() && !now.isEmpty() && bothOpen.isEmpty())
            bothOpen << old << QStringLiteral("--") << now;
    });
    watch.start(20);
    const QString frame = startSignedIn(*signedIn, service);
    QVERIFY2(!frame.isEmpty(), describeTree(*signedIn));
    QTRY_VERIFY_WITH_TIMEOUT(!service.requests(QStringLiteral("zaobao.asp")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*signedIn).isEmpty(), 10000);
    watch.stop();
    QVERIFY2(bothOpen.isEmpty(), qPrintable(bothOpen.join(QLatin1Char('\n'))));
    QVERIFY(profileFilesOpen(*warm).isEmpty());
    QCOMPARE(signedIn->state(), QProcess::Running);
    QCOMPARE(warm->state(), QProcess::Running); // still at its sign-in window
}

void TestSecondCopy::signInWindowClosedBesideTheHiddenFrame()
{
    for (const char *tool : {"xdotool", "wmctrl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("needs the test session's window tools");
    }
    kelvo::test::DemoService service;
    QVERIFY(service.start());
    auto *copy = m_copies.emplace_back(new QProcess);
    copy->setProcessEnvironment(copyEnvironment());
    copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy->start(m_program, {QStringLiteral("--service-url"), service.baseUrl()});
    QVERIFY(copy->waitForStarted(5000));
    // Warm: the profile is open and the warm page has its renderer.
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*copy).isEmpty(), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(rendererRunning(copy->processId()), describeTree(*copy), 20000);
    // The frame is made and prepared in the turns after the warm page, its pages load at once.
    QTest::qWait(2000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = windowOf(copy->processId())).isEmpty(), 10000);
    const QStringList tree = processTree(copy->processId());

    // The close box, as the window manager sends it.
    QProcess::execute(QStringLiteral("wmctrl"),
                      {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY2(copy->waitForFinished(10000), describeTree(*copy));
    QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy->exitCode(), 0);
    // The browser's helpers end with it.
    for (const QString &pid : tree)
        QTRY_VERIFY2_WITH_TIMEOUT(ended(pid), qPrintable(pid + QLatin1Char(' ') + commandLine(pid)),
                                  5000);
    // Nobody signed in: no quit notice, nor anything else.
    QTest::qWait(500);
    QVERIFY2(service.log().isEmpty(), qPrintable(service.log().join(QLatin1Char('\n'))));
}

void TestSecondCopy::copyStartedWhileTheClosedOneWaitsForItsNotice_data()
{
    QTest::addColumn<QString>("notice");
    QTest::newRow("answered") << "answered";
    QTest::newRow("slow") << "slow";
    QTest::newRow("unreachable") << "unreachable";
}

void TestSecondCopy::copyStartedWhileTheClosedOneWaitsForItsNotice()
{
    QFETCH(QString, notice);
    for (const char *tool : {"xdotool", "wmctrl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("needs the test session's window tools");
    }
    constexpr int SlowMs = 30000;
    PageService first;
    PageService second;
    QVERIFY(first.listen() && second.listen());
    if (notice == QLatin1String("slow"))
        first.setQuitDelayMs(SlowMs);

    auto *closing = m_copies.emplace_back(new QProcess);
    const QString closingFrame = startSignedIn(*closing, first);
    QVERIFY2(!closingFrame.isEmpty(), qPrintable(first.log().join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(!first.requests(QStringLiteral("zaobao.asp")).isEmpty(), 10000);
    QVERIFY(first.requests(QStringLiteral("quit.asp")).isEmpty());
    if (notice == QLatin1String("unreachable"))
        first.close();

    // The user closes the frame and starts the client again at once.
    QElapsedTimer sinceClose;
    sinceClose.start();
    QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"),
                               {QStringLiteral("-i"), QStringLiteral("-c"), closingFrame}),
             0);
    auto *next = m_copies.emplace_back(new QProcess);
    // From here on the profile is watched in both copies: never open in the two at once.
    QStringList bothOpen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const QStringList old = profileFilesOpen(*closing);
        const QStringList now = profileFilesOpen(*next);
        if (!old.isEmpty() && !now.isEmpty() && bothOpen.isEmpty())
            bothOpen << old << QStringLiteral("--") << now;
    });
    watch.start(20);
    const QString nextFrame = startSignedIn(*next, second);
    const bool closingRan = closing->state() == QProcess::Running;
    const QStringList closingFiles = profileFilesOpen(*closing);
    QVERIFY2(!nextFrame.isEmpty(), qPrintable(second.log().join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(!second.requests(QStringLiteral("zaobao.asp")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!profileFilesOpen(*next).isEmpty(), 10000);
    watch.stop();
    QVERIFY2(bothOpen.isEmpty(), qPrintable(bothOpen.join(QLatin1Char('\n'))));
    QVERIFY2(closingFiles.isEmpty(), qPrintable(closingFiles.join(QLatin1Char('\n'))));
    if (notice == QLatin1String("slow")) // it opened while the closed copy still waited
        QVERIFY2(closingRan && sinceClose.elapsed() < SlowMs,
                 qPrintable(QString::number(sinceClose.elapsed())));

    // The closed copy sent its one notice (with the session), and ends when that is done.
    // (Waited for with the event loop running: this process answers the notice.)
    QTRY_VERIFY2_WITH_TIMEOUT(closing->state() == QProcess::NotRunning, describeTree(*closing),
                              SlowMs + 20000);
    QCOMPARE(closing->exitStatus(), QProcess::NormalExit);
    QCOMPARE(closing->exitCode(), 0);
    if (notice == QLatin1String("slow"))
        QVERIFY2(sinceClose.elapsed() >= SlowMs - 1000,
                 qPrintable(QString::number(sinceClose.elapsed())));
    const QStringList quits = first.requests(QStringLiteral("quit.asp"));
    if (notice == QLatin1String("unreachable")) {
        QVERIFY(quits.isEmpty());
    } else {
        QCOMPARE(quits.size(), 1);
        QVERIFY2(quits.first().startsWith(QStringLiteral("GET /quit.asp?t=")) &&
                     quits.first().endsWith(QStringLiteral(" cookie=yes")),
                 qPrintable(quits.first()));
    }
    // The new copy runs on, refused by nobody, and sent no quit notice of its own.
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(second.requests(QStringLiteral("quit.asp")).isEmpty());
    qInfo("closed copy's service:\n%s\nnew copy's service:\n%s",
          qPrintable(first.log().join(QLatin1Char('\n'))),
          qPrintable(second.log().join(QLatin1Char('\n'))));
}

// One copy runs signed in; a second copy started beside it signs in with the same account.
// The second is refused at its sign-in window with the box the frame showed before, and ends
// at once: its sign-in never reaches the service, which keeps one session per user, so the
// running copy's next page still greets its user.
void TestSecondCopy::refusedCopyLeavesTheRunningOnesSession()
{
    for (const char *tool : {"xdotool", "wmctrl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("needs the test session's window tools");
    }
    kelvo::test::DemoService service;
    QVERIFY(service.start(
        {.demoUser = QStringLiteral("kelvo01"), .demoPassword = QStringLiteral("secret01")}));
    RecordingRelay relay(service.port());
    QVERIFY(relay.listen());
    const auto signIns = [&service] {
        qsizetype count = 0;
        for (const QString &line : service.requests(QStringLiteral("soft.asp"))) {
            kelvo::test::LoggedRequest request;
            if (kelvo::test::parseLogLine(line, &request) &&
                request.query.startsWith(QLatin1String("do=login&")))
                ++count;
        }
        return count;
    };

    auto *running = m_copies.emplace_back(new QProcess);
    const QString frame = startSignedIn(*running, relay.baseUrl(), signIns);
    QVERIFY2(!frame.isEmpty(), qPrintable(service.log().join(QLatin1Char('\n'))));
    // Its start page greets its user.
    QTRY_VERIFY_WITH_TIMEOUT(relay.replies().contains(greetingOf(QStringLiteral("kelvo01"))),
                             15000);
    QCOMPARE(signIns(), 1);

    auto *refused = m_copies.emplace_back(new QProcess);
    QString window;
    QVERIFY(startAtSignIn(*refused, service.baseUrl(), &window));
    const QString caption = kelvo::Texts::NoticeCaption;
    QString box;
    clickSignIn(window, [&] { return !(box = boxOf(refused->processId(), caption)).isEmpty(); });
    QVERIFY2(!box.isEmpty(), qPrintable(service.log().join(QLatin1Char('\n'))));
    // A box, not a frame: as small as a message.
    const QSize boxSize = windowSize(box);
    QVERIFY2(boxSize.isValid() && boxSize.width() < 800 && boxSize.height() < 400,
             qPrintable(QStringLiteral("%1x%2").arg(boxSize.width()).arg(boxSize.height())));
    // Closed as the user closes it: the copy ends at once, having sent nothing at all.
    QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"),
                               {QStringLiteral("-i"), QStringLiteral("-c"), box}),
             0);
    QVERIFY2(refused->waitForFinished(10000), describeTree(*refused));
    QCOMPARE(refused->exitStatus(), QProcess::NormalExit);
    QCOMPARE(refused->exitCode(), 0);
    QCOMPARE(signIns(), 1);
    QVERIFY(service.requests(QStringLiteral("quit.asp")).isEmpty());

    // The running copy's next page, a menu choice (its first item, at the left of its menu
    // bar), still greets its user.
    const qsizetype before = relay.replies().size();
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"), frame,
                       QStringLiteral("30"), QStringLiteral("10"), QStringLiteral("click"),
                       QStringLiteral("1")});
    const auto nextPage = [&] {
        return relay.replies().mid(before);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(nextPage().contains(greetingOf(QStringLiteral("kelvo01"))) ||
                                  nextPage().contains(guestGreeting()),
                              qPrintable(service.log().join(QLatin1Char('\n'))), 15000);
    QVERIFY(nextPage().contains(greetingOf(QStringLiteral("kelvo01"))));
    QVERIFY(!nextPage().contains(guestGreeting()));
    QCOMPARE(running->state(), QProcess::Running);
    QCOMPARE(signIns(), 1);
}

int main(int argc, char **argv)
{
    kelvo::test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    TestSecondCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secondcopy.moc"
