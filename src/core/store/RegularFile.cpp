// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RegularFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::regularfile {
namespace {

// How long a writer waits for another copy's read or write of the same file (a few
// milliseconds each) before it gives up and leaves the file as it is.
constexpr int LockWaitMs = 2000;

int openNoFollow(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char *bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace

Contents read(const QString &path, qsizetype sizeLimit)
{
    const int fd = openNoFollow(QFile::encodeName(path), O_RDONLY);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
            return {Found::Missing, {}};
        case ELOOP:
        case ENXIO:
            return {Found::NotAFile, {}};
        default:
            return {Found::Unreadable, {}};
        }
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {Found::NotAFile, {}};
    }
    Contents out{Found::Unreadable, {}};
    if (info.st_size <= sizeLimit) {
        // Read to the end, but never past the limit: the size may have changed since fstat.
        QByteArray bytes(sizeLimit + 1, Qt::Uninitialized);
        qsizetype got = 0;
        bool ok = true;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            got += n;
        }
        if (ok && got <= sizeLimit) {
            bytes.truncate(got);
            out = {Found::File, bytes};
        }
    }
    ::close(fd);
    return out;
}

bool replace(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return false;
        // A file its owner made read-only keeps what it holds, as the platform's own write
        // leaves it; so does one this user may not write.
        if (S_ISREG(info.st_mode) &&
            ((info.st_mode & S_IWUSR) == 0 || ::access(target.constData(), W_OK) != 0))
            return false;
    }
    QByteArray temporary =
        QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                          QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Owner only: the file holds the sealed password. Every byte is known to be on the disk
    // before the new file takes the old one's place.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
              writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

Lock::Lock(const QString &path)
{
    const int fd = openNoFollow(QFile::encodeName(path + QStringLiteral(".lock")), O_RDWR | O_CREAT,
                                S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    const QDeadlineTimer deadline(LockWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            m_contended = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        QThread::msleep(5);
    }
    m_fd = fd;
}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

} // namespace kelvo::regularfile
