#include "VbMutex.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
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

QByteArray fallbackFolder()
{
    const QByteArray path =
        QFile::encodeName(QDir::tempPath()) + "/kelvo-runtime-" + QByteArray::number(::geteuid());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return path;
}

} // namespace

QString mutexFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray fallback = fallbackFolder();
    if (!fallback.isEmpty() && isPrivateFolder(fallback))
        return QFile::decodeName(fallback);
    return {};
}

MutexResult CreateMutexA(const QString &name)
{
    const QString folder = mutexFolder();
    if (folder.isEmpty())
        return {0, EACCES};
    // The name becomes one file name: no folder parts, whatever the caller passes.
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + fileName + ".lock");

    // O_CLOEXEC: a child process (the browser's helpers) must not keep the name alive.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {0, errno};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return {0, EPERM};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return {0, error == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : error};
    }
    return {fd, 0};
}

} // namespace kelvo
