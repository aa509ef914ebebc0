// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A second copy waiting at its sign-in window warms the browser up without the persistent
// browser profile of a copy that runs: Chromium's profile is not safe in two processes. The
// copies are real processes: the program itself at its sign-in window, and the program after
// its sign-in (the holder's run mode), sharing one HOME and one runtime folder. A copy whose
// sign-in window closes while its frame waits hidden ends as any copy that nobody signed in to.
#include "DemoService.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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
    for (const QString &pid : processTree(copy.processId()))
        lines << pid + QLatin1Char(' ') + commandLine(pid).left(100).replace(QChar(0), QChar(' '));
    return lines.join(QLatin1Char('\n')).toLocal8Bit();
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
    void signInWindowClosedBesideTheHiddenFrame();

private:
    QProcessEnvironment copyEnvironment() const;
    // The program at its sign-in window.
    void startSignInWindow(QProcess &copy);
    // The program after its sign-in: its main frame holds the name and the profile.
    bool startMainFrame(QProcess &copy);
    // The files of the persistent profile (storage and cache) that the copy's processes hold.
    QStringList profileFilesOpen(const QProcess &copy) const;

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

int main(int argc, char **argv)
{
    kelvo::test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    TestSecondCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secondcopy.moc"
