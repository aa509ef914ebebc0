// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SealKeyFile.h"

#include "store/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::sealkeyfile {
namespace {

constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

bool writeAll(int fd, const unsigned char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// A complete key file under a temporary name in the key's folder; empty on failure.
QByteArray writeTemporaryKey(const QString &folder, const unsigned char *key)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.seal.key.XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    const bool ok =
        ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, key, KeyBytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        return {};
    }
    return name;
}

} // namespace

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kelvo/seal.key");
}

bool readKey(unsigned char *out)
{
    // Only a regular file of our own: a link to someone else's 32 bytes is no key, and a FIFO
    // in its place does not hold the window up.
    regularfile::Contents file = regularfile::read(path(), KeyBytes);
    const bool ok =
        file.found == regularfile::Found::File && file.bytes.size() == qsizetype(KeyBytes);
    if (ok)
        std::memcpy(out, file.bytes.constData(), KeyBytes);
    sodium_memzero(file.bytes.data(), size_t(file.bytes.size()));
    return ok;
}

bool obtainKey(unsigned char *out)
{
    if (readKey(out))
        return true;
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    unsigned char *fresh = static_cast<unsigned char *>(sodium_malloc(KeyBytes));
    if (!fresh)
        return false;
    randombytes_buf(fresh, KeyBytes);
    const QByteArray temporary = writeTemporaryKey(folder, fresh);
    bool ok = false;
    if (!temporary.isEmpty()) {
        const QByteArray target = QFile::encodeName(file);
        // link() never replaces: of two copies starting at once, the first key stays.
        // NOLINTNEXTLINE(bugprone-branch-clone): a link, or a rename where links are refused
        if (::link(temporary.constData(), target.constData()) == 0) {
            std::memcpy(out, fresh, KeyBytes);
            ok = true;
        } else if (errno == EEXIST) {
            ok = readKey(out);
            if (!ok && ::rename(temporary.constData(), target.constData()) == 0) {
                // The file there was damaged: values sealed under it are lost anyway.
                std::memcpy(out, fresh, KeyBytes);
                ok = true;
            }
        } else if ((errno == EPERM || errno == EOPNOTSUPP) &&
                   ::rename(temporary.constData(), target.constData()) == 0) {
            // A file system without hard links.
            std::memcpy(out, fresh, KeyBytes);
            ok = true;
        }
        ::unlink(temporary.constData());
    }
    sodium_free(fresh);
    return ok;
}

} // namespace kelvo::sealkeyfile
