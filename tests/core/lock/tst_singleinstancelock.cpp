// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "lock/SingleInstanceLock.h"
#include "MessageRecorder.h"
#include "ScriptedHttpServer.h"
#include "service/Texts.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelvo;
Q_DECLARE_METATYPE(SingleInstanceLock::Holder)

class TestSingleInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondCopyIsRefused();
    void killedCopyFreesTheName();
    void endedCopyFreesTheName();
    void lockIsNotInheritedByChildren();
    void otherUsersCopyDoesNotBlock();
    void folderChoice_data();
    void folderChoice();
    void fallbackFolderIsPrivate();
    void fallbackFolder_data();
    void fallbackFolder();
    void fallbackFolderOfSomeoneElse_data();
    void fallbackFolderOfSomeoneElse();
    void folderMadeFirstInTheTemporaryFolder();
    void symlinkAtLockPathIsRefused();
    void temporaryFolderPlaysNoPart();
    void refusedFrameEndsAtOnce();
    void lookAtTheName_data();
    void lookAtTheName();
    void lookInProgressRefusesNoCopy_data();
    void lookInProgressRefusesNoCopy();
    void releasedNameIsFree();

private:
    QProcessEnvironment childEnvironment(bool withRuntime = true) const;
    // Starts a holder in lock mode and returns its first line of output.
    QString startHolder(QProcess &process, const QProcessEnvironment &env,
                        const QString &program = QStringLiteral(KELVO_MUTEX_HOLDER_EXE));

    // The fallback folder of the lock files for $XDG_STATE_HOME set to m_state.
    QString stateFolder() const { return m_state + QStringLiteral("/kelvo"); }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_runtime;
    QString m_tmp;
    QString m_state; // $XDG_STATE_HOME of the children
};

void TestSingleInstanceLock::initTestCase()
{
    test::prepareEnvironment();
}

void TestSingleInstanceLock::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_runtime = m_root->filePath(QStringLiteral("runtime"));
    m_tmp = m_root->filePath(QStringLiteral("tmp"));
    m_state = m_root->filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(m_runtime));
    QVERIFY(QDir().mkpath(m_tmp));
    QVERIFY(::chmod(QFile::encodeName(m_runtime).constData(), 0700) == 0);
}

QProcessEnvironment TestSingleInstanceLock::childEnvironment(bool withRuntime) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp);
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_state);
    if (withRuntime)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    else
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

QString TestSingleInstanceLock::startHolder(QProcess &process, const QProcessEnvironment &env,
                                            const QString &program)
{
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("lock")});
    if (!process.waitForStarted(5000))
        return QStringLiteral("not started");
    QDeadlineTimer deadline(5000);
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(100);
    return QString::fromUtf8(process.readLine()).trimmed();
}

void TestSingleInstanceLock::secondCopyIsRefused()
{
    QProcess first;
    QProcess second;
    QCOMPARE(startHolder(first, childEnvironment()), QStringLiteral("held"));
    QCOMPARE(startHolder(second, childEnvironment()), QStringLiteral("refused elsewhere"));
    QVERIFY(second.waitForFinished(5000));
    // The running copy is not affected.
    QCOMPARE(first.state(), QProcess::Running);
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(5000));
    QCOMPARE(first.exitCode(), 0);
}

void TestSingleInstanceLock::killedCopyFreesTheName()
{
    QProcess first;
    QCOMPARE(startHolder(first, childEnvironment()), QStringLiteral("held"));
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    // The dead copy's file is still there and must not matter.
    QVERIFY(QFileInfo::exists(m_runtime + QStringLiteral("/Kelvo锐析系统.lock")));
    QProcess next;
    QCOMPARE(startHolder(next, childEnvironment()), QStringLiteral("held"));
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished(5000));
}

void TestSingleInstanceLock::endedCopyFreesTheName()
{
    QProcess first;
    QCOMPARE(startHolder(first, childEnvironment(false)), QStringLiteral("held"));
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(5000));
    QProcess next;
    QCOMPARE(startHolder(next, childEnvironment(false)), QStringLiteral("held"));
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished(5000));
}

void TestSingleInstanceLock::lockIsNotInheritedByChildren()
{
    // A process started by a running copy (like the browser's helpers) must not keep the
    // name taken once that copy has died.
    QProcess first;
    first.setProcessEnvironment(childEnvironment());
    first.start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE),
                {QStringLiteral("lock"), QStringLiteral("spawn")});
    QVERIFY(first.waitForStarted(5000));
    QDeadlineTimer deadline(5000);
    while (!first.canReadLine() && !deadline.hasExpired())
        first.waitForReadyRead(100);
    const QStringList held = QString::fromUtf8(first.readLine()).trimmed().split(QLatin1Char(' '));
    QCOMPARE(held.value(0), QStringLiteral("held"));
    const pid_t child = held.value(1).toInt();
    QVERIFY(child > 0);
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QCOMPARE(::kill(child, 0), 0); // the spawned child still lives

    QProcess next;
    const QString answer = startHolder(next, childEnvironment());
    ::kill(child, SIGKILL);
    QCOMPARE(answer, QStringLiteral("held"));
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished(5000));
}

void TestSingleInstanceLock::otherUsersCopyDoesNotBlock()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start a copy as another user");
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    // The other user's home, where its fallback folder goes.
    const QString otherHome = m_root->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(otherHome));
    QVERIFY(::chown(QFile::encodeName(otherHome).constData(), 65534, 65534) == 0);
    // The build folder may not be open to the other user: run a copy of the holder from ours,
    // with copies of the client's libraries beside it.
    const QString holder = m_root->filePath(QStringLiteral("mutex-holder"));
    for (const auto &[from, to] : {std::pair{QStringLiteral(KELVO_MUTEX_HOLDER_EXE), holder},
                                   std::pair{QStringLiteral(KELVO_CORE_LIBRARY), QString()},
                                   std::pair{QStringLiteral(KELVO_GUI_LIBRARY), QString()}}) {
        const QString copy = to.isEmpty() ? m_root->filePath(QFileInfo(from).fileName()) : to;
        QVERIFY(QFile::copy(from, copy));
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);
    }
    QProcessEnvironment otherEnvironment = childEnvironment();
    otherEnvironment.insert(QStringLiteral("LD_LIBRARY_PATH"), m_root->path());
    otherEnvironment.insert(QStringLiteral("XDG_STATE_HOME"), otherHome + QStringLiteral("/state"));
    QProcess other;
    other.setChildProcessModifier([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
    });
    // Both see the same (our) runtime folder: the other user must not use it.
    QCOMPARE(startHolder(other, otherEnvironment, holder), QStringLiteral("held"));
    QCOMPARE(QFileInfo(otherHome + QStringLiteral("/state/kelvo")).ownerId(), 65534u);
    QProcess mine;
    QCOMPARE(startHolder(mine, childEnvironment()), QStringLiteral("held"));
    mine.closeWriteChannel();
    other.closeWriteChannel();
    QVERIFY(mine.waitForFinished(5000));
    QVERIFY(other.waitForFinished(5000));
}

void TestSingleInstanceLock::folderChoice_data()
{
    QTest::addColumn<QString>("runtimeKind");
    QTest::addColumn<bool>("usesRuntime");
    QTest::newRow("private runtime folder") << "private" << true;
    QTest::newRow("unset") << "unset" << false;
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("open to others") << "open" << false;
    QTest::newRow("symlink to a private folder") << "symlink" << false;
    QTest::newRow("relative path") << "relative" << false;
    QTest::newRow("missing") << "missing" << false;
}

void TestSingleInstanceLock::folderChoice()
{
    QFETCH(QString, runtimeKind);
    QFETCH(bool, usesRuntime);
    QString runtime = m_runtime;
    if (runtimeKind == QLatin1String("open")) {
        QVERIFY(::chmod(QFile::encodeName(m_runtime).constData(), 0755) == 0);
    } else if (runtimeKind == QLatin1String("symlink")) {
        runtime = m_root->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_runtime, runtime));
    } else if (runtimeKind == QLatin1String("relative")) {
        runtime = QStringLiteral("runtime");
    } else if (runtimeKind == QLatin1String("missing")) {
        runtime = m_root->filePath(QStringLiteral("nowhere"));
    } else if (runtimeKind == QLatin1String("empty")) {
        runtime.clear();
    }
    if (runtimeKind == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));

    const QString folder = SingleInstanceLock::folder();
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(folder, usesRuntime ? m_runtime : stateFolder());
}

void TestSingleInstanceLock::fallbackFolderIsPrivate()
{
    QProcess holder;
    QCOMPARE(startHolder(holder, childEnvironment(false)), QStringLiteral("held"));
    const QByteArray folder = QFile::encodeName(stateFolder());
    struct stat st;
    QCOMPARE(::lstat(folder.constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::geteuid());
    const QByteArray file = folder + QFile::encodeName(QStringLiteral("/Kelvo锐析系统.lock"));
    QCOMPARE(::lstat(file.constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));

    // A fallback folder that someone else opened up is not used.
    QVERIFY(::chmod(folder.constData(), 0777) == 0);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    SingleInstanceLock lock;
    const SingleInstanceLock::Result refused = lock.take(QStringLiteral("open-folder"));
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(refused, SingleInstanceLock::Result::Failed);
}

void TestSingleInstanceLock::fallbackFolder_data()
{
    QTest::addColumn<QString>("stateHome"); // $XDG_STATE_HOME: "unset", or under the root
    QTest::addColumn<QString>("folder");    // under the root
    QTest::newRow("XDG_STATE_HOME") << "state"
                                    << "state/kelvo";
    QTest::newRow("XDG_STATE_HOME unset") << "unset"
                                          << "home/.local/state/kelvo";
    QTest::newRow("XDG_STATE_HOME empty") << ""
                                          << "home/.local/state/kelvo";
    QTest::newRow("XDG_STATE_HOME relative") << "relative"
                                             << "home/.local/state/kelvo";
}

void TestSingleInstanceLock::fallbackFolder()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, folder);
    const QString home = m_root->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    if (stateHome == QLatin1String("unset"))
        qunsetenv("XDG_STATE_HOME");
    else if (stateHome == QLatin1String("relative") || stateHome.isEmpty())
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
    else
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_root->filePath(stateHome)));
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstanceLock lock;
    const SingleInstanceLock::Result result = lock.take(QStringLiteral("fallback"));
    qputenv("HOME", savedHome);
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(result, SingleInstanceLock::Result::Taken);
    const QString expected = m_root->filePath(folder);
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("/fallback.lock")));
    // Each folder made on the way is private.
    for (QString made = expected; made != m_root->path(); made = QFileInfo(made).path()) {
        if (made == home)
            break;
        QCOMPARE(QFileInfo(made).permissions() & 0x0077, QFileDevice::Permissions());
    }
}

void TestSingleInstanceLock::fallbackFolderOfSomeoneElse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("used");
    QTest::newRow("ours, 0700") << "0700" << true;
    QTest::newRow("readable by others, 0755") << "0755" << true;
    QTest::newRow("group may write, 0770") << "0770" << false;
    QTest::newRow("others may write, 0757") << "0757" << false;
    QTest::newRow("a symlink to a folder of ours") << "symlink" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("another user's") << "other" << false;
}

void TestSingleInstanceLock::fallbackFolderOfSomeoneElse()
{
    QFETCH(QString, kind);
    QFETCH(bool, used);
    QVERIFY(QDir().mkpath(m_state));
    const QByteArray folder = QFile::encodeName(stateFolder());
    if (kind == QLatin1String("symlink")) {
        QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("elsewhere"))));
        QVERIFY(
            ::chmod(QFile::encodeName(m_root->filePath(QStringLiteral("elsewhere"))).constData(),
                    0700) == 0);
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("elsewhere")), stateFolder()));
    } else if (kind == QLatin1String("file")) {
        QFile file(stateFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        if (kind == QLatin1String("other")) {
            if (::geteuid() != 0)
                QSKIP("needs root to make a folder of another user");
            QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
        } else {
            QVERIFY(::chmod(folder.constData(), kind.toUInt(nullptr, 8)) == 0);
        }
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    const QString chosen = SingleInstanceLock::folder();
    SingleInstanceLock lock;
    const SingleInstanceLock::Result result = lock.take(QStringLiteral("someone-else"));
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(chosen, used ? stateFolder() : QString());
    QCOMPARE(result, used ? SingleInstanceLock::Result::Taken : SingleInstanceLock::Result::Failed);
}

void TestSingleInstanceLock::folderMadeFirstInTheTemporaryFolder()
{
    // Another user makes the folder that an earlier fallback used in the temporary folder
    // before the user's first copy starts, open to all: the two copies still exclude each
    // other.
    const QByteArray planted =
        QFile::encodeName(m_tmp + QStringLiteral("/kelvo-runtime-%1").arg(::geteuid()));
    QVERIFY(::mkdir(planted.constData(), 0777) == 0);
    QVERIFY(::chmod(planted.constData(), 0777) == 0);
    if (::geteuid() == 0)
        QVERIFY(::chown(planted.constData(), 65534, 65534) == 0);
    QProcess first;
    QProcess second;
    QCOMPARE(startHolder(first, childEnvironment(false)), QStringLiteral("held"));
    QCOMPARE(startHolder(second, childEnvironment(false)), QStringLiteral("refused elsewhere"));
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(QFileInfo::exists(stateFolder() + QStringLiteral("/Kelvo锐析系统.lock")));
    QVERIFY(QDir(QFile::decodeName(planted)).isEmpty());
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(5000));
    QCOMPARE(first.exitCode(), 0);
}

void TestSingleInstanceLock::symlinkAtLockPathIsRefused()
{
    const QString target = m_root->filePath(QStringLiteral("victim"));
    QVERIFY(QFile::link(target, m_runtime + QStringLiteral("/planted.lock")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    SingleInstanceLock lock;
    const SingleInstanceLock::Result result = lock.take(QStringLiteral("planted"));
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(result, SingleInstanceLock::Result::Failed);
    QVERIFY(!QFileInfo::exists(target));
}

void TestSingleInstanceLock::temporaryFolderPlaysNoPart()
{
    // Nor does a TMPDIR that does not exist, which Qt reports as an empty path: nothing lands
    // in the root folder.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    qputenv("TMPDIR", QFile::encodeName(m_tmp + QStringLiteral("/missing")));
    const QString folder = SingleInstanceLock::folder();
    qunsetenv("TMPDIR");
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(folder, stateFolder());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/kelvo")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/kelvo-runtime-%1").arg(::geteuid())));
    QVERIFY(QDir(m_tmp).isEmpty());
}

void TestSingleInstanceLock::refusedFrameEndsAtOnce()
{
    test::ScriptedHttpServer service;
    QVERIFY(service.listen());
    service.setBody("ok");

    QProcess first;
    QCOMPARE(startHolder(first, childEnvironment()), QStringLiteral("held"));

    QProcess frame;
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    frame.setProcessEnvironment(env);
    frame.start(QStringLiteral(KELVO_MUTEX_HOLDER_EXE),
                {QStringLiteral("frame"), service.baseUrl()});
    QVERIFY(frame.waitForStarted(5000));
    QVERIFY(frame.waitForFinished(30000));
    QCOMPARE(frame.exitStatus(), QProcess::NormalExit);
    QCOMPARE(frame.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(frame.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList{QStringLiteral("box %1|%2|%3")
                                    .arg(Texts::NoticeCaption, Texts::MsgAlreadyRunning)
                                    .arg(int(test::MessageBoxCall::Information))});
    // No start page, no news strip, no quit notice.
    QTest::qWait(300);
    QCOMPARE(service.requestCount(), 0);

    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(5000));
}

void TestSingleInstanceLock::lookAtTheName_data()
{
    using Holder = SingleInstanceLock::Holder;
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<Holder>("holder");
    QTest::newRow("never taken") << "never" << false << Holder::Nobody;
    QTest::newRow("held by another copy") << "held" << true << Holder::AnotherProcess;
    QTest::newRow("held by a copy that died") << "died" << false << Holder::Nobody;
    QTest::newRow("held by this process") << "self" << false << Holder::Nobody;
    // Nothing can be told: the sign-in does not refuse, as the frame's take would not.
    QTest::newRow("no trusted folder") << "untrusted" << true << Holder::Unknown;
    QTest::newRow("a link at the lock file") << "link" << true << Holder::Unknown;
}

void TestSingleInstanceLock::lookAtTheName()
{
    QFETCH(QString, state);
    QFETCH(bool, taken);
    QFETCH(SingleInstanceLock::Holder, holder);
    const QString name = QStringLiteral("look-") + QString::fromLatin1(QTest::currentDataTag());
    const QString file = m_runtime + QLatin1Char('/') + Texts::AppTitle + ".lock";
    QProcess running;
    if (state == QLatin1String("held") || state == QLatin1String("died")) {
        QCOMPARE(startHolder(running, childEnvironment()), QStringLiteral("held"));
        if (state == QLatin1String("died")) {
            running.kill();
            QVERIFY(running.waitForFinished(5000));
        }
    }
    if (state == QLatin1String("link"))
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("elsewhere")), file));
    if (state == QLatin1String("untrusted")) {
        // Both the runtime folder and the fallback are open to others.
        QVERIFY(QDir().mkpath(stateFolder()));
        QVERIFY(::chmod(QFile::encodeName(stateFolder()).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_runtime).constData(), 0755) == 0);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    SingleInstanceLock lock; // this process's
    if (state == QLatin1String("self"))
        QCOMPARE(lock.take(name), SingleInstanceLock::Result::Taken);
    const QString looked = state == QLatin1String("self") ? name : Texts::AppTitle;
    const bool result = lock.isHeldElsewhere(looked);
    const bool again = lock.isHeldElsewhere(looked);
    const SingleInstanceLock::Holder seen = lock.holder(looked);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(result, taken);
    QCOMPARE(again, taken);
    QCOMPARE(seen, holder);
    // A look creates nothing.
    if (state == QLatin1String("never"))
        QVERIFY(!QFileInfo::exists(file));
    if (running.state() == QProcess::Running) {
        running.closeWriteChannel();
        QVERIFY(running.waitForFinished(5000));
    }
}

void TestSingleInstanceLock::lookInProgressRefusesNoCopy_data()
{
    QTest::addColumn<int>("lookMs");
    QTest::newRow("a look") << 2;
    // The looking copy taken off the processor in the middle of its look, as on a busy machine.
    QTest::newRow("a look held up") << 150;
}

void TestSingleInstanceLock::lookInProgressRefusesNoCopy()
{
    QFETCH(int, lookMs);
    // Another copy's look holds the name for a moment, as a shared lock: a copy taking the
    // name just then waits it out instead of being refused.
    const QByteArray path = QFile::encodeName(m_runtime + QStringLiteral("/look.lock"));
    const int look = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(look >= 0);
    QCOMPARE(::flock(look, LOCK_SH | LOCK_NB), 0);
    std::thread lookEnds([look, lookMs] {
        ::usleep(useconds_t(lookMs) * 1000);
        ::flock(look, LOCK_UN);
        ::close(look);
    });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    SingleInstanceLock lock;
    const SingleInstanceLock::Result result = lock.take(QStringLiteral("look"));
    qunsetenv("XDG_RUNTIME_DIR");
    lookEnds.join();
    QCOMPARE(result, SingleInstanceLock::Result::Taken);
}

void TestSingleInstanceLock::releasedNameIsFree()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    SingleInstanceLock lock;
    QCOMPARE(lock.take(QStringLiteral("released")), SingleInstanceLock::Result::Taken);
    // Another open of the file stands for another copy.
    const QByteArray path = QFile::encodeName(m_runtime + QStringLiteral("/released.lock"));
    const int other = ::open(path.constData(), O_RDWR);
    QVERIFY(other >= 0);
    QVERIFY(::flock(other, LOCK_EX | LOCK_NB) != 0);
    // A name that the object does not hold changes nothing.
    lock.release(QStringLiteral("other"));
    QVERIFY(::flock(other, LOCK_EX | LOCK_NB) != 0);
    lock.release(QStringLiteral("released"));
    const bool heldElsewhere = lock.isHeldElsewhere(QStringLiteral("released"));
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(!heldElsewhere);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

QTEST_GUILESS_MAIN(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"
