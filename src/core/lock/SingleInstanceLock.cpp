// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SingleInstanceLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

// A folder only this user can enter: a real directory (not a symlink), owned by us, closed
// to group and others.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A folder of this user's own that no one else can change: a real directory owned by us,
// which group and others may read but not write.
bool isOwnFolder(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

QByteArray homeFolder()
{
    QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    const struct passwd *user = ::getpwuid(::geteuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? QByteArray(user->pw_dir) : QByteArray();
}

// The fallback for a missing or untrusted runtime folder: our folder in the user's state
// folder ($XDG_STATE_HOME, or ~/.local/state). Not the temporary folder, where another user can
// make the folder first and so switch the lock off. Missing folders are made 0700.
QByteArray fallbackFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {
        const QByteArray home = homeFolder();
        if (home.isEmpty())
            return {};
        state = home + "/.local/state";
    }
    QByteArray path = state + "/kelvo";
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return path;
}

// The name becomes one file name: no folder parts, whatever the caller passes.
QByteArray lockPath(const QString &name)
{
    const QString folder = SingleInstanceLock::folder();
    if (folder.isEmpty())
        return {};
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QFile::encodeName(folder + QLatin1Char('/') + fileName + ".lock");
}

bool isOwnLockFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    for (const int fd : std::as_const(m_held))
        ::close(fd);
}

QString SingleInstanceLock::folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray fallback = fallbackFolder();
    if (!fallback.isEmpty() && isOwnFolder(fallback))
        return QFile::decodeName(fallback);
    return {};
}

SingleInstanceLock::Result SingleInstanceLock::take(const QString &name)
{
    const QByteArray path = lockPath(name);
    if (path.isEmpty())
        return Result::Failed;
    if (m_held.contains(path))
        return Result::Taken;

    // O_CLOEXEC: a child process (the browser's helpers) must not keep the name alive.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Failed;
    if (!isOwnLockFile(fd)) {
        ::close(fd);
        return Result::Failed;
    }
    // Another copy's look at the name holds it for a moment only, longer on a busy machine
    // where the looking copy may lose the processor mid-look: a lock that stays on through
    // half a second of short waits belongs to a running copy.
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0)
            ::usleep(5000);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_held.insert(path, fd);
            return Result::Taken;
        }
        error = errno;
        if (error != EWOULDBLOCK)
            break;
    }
    ::close(fd);
    return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
}

void SingleInstanceLock::release(const QString &name)
{
    const auto held = m_held.constFind(lockPath(name));
    if (held == m_held.cend())
        return;
    ::close(held.value());
    m_held.erase(held);
}

SingleInstanceLock::Holder SingleInstanceLock::holder(const QString &name) const
{
    const QByteArray path = lockPath(name);
    if (path.isEmpty())
        return Holder::Unknown; // no trusted folder
    if (m_held.contains(path))
        return Holder::Nobody;
    // Never creates the file: a name that no copy has taken has nothing to look at.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Holder::Nobody : Holder::Unknown;
    Holder holder = Holder::Unknown;
    if (isOwnLockFile(fd)) {
        // A shared lock never keeps another look out; a copy taking the name waits it out.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            holder = Holder::Nobody;
        } else if (errno == EWOULDBLOCK) {
            holder = Holder::AnotherProcess;
        }
    }
    ::close(fd);
    return holder;
}

} // namespace kelvo
