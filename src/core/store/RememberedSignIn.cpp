// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RememberedSignIn.h"

#include "net/Gbk.h"
#include "PrivateProfile.h"
#include "seal/SecretSeal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvo {
namespace {

const QByteArray Section = QByteArrayLiteral("UserInfo");
const QByteArray UnameKey = QByteArrayLiteral("Uname");
const QByteArray UpassKey = QByteArrayLiteral("Upass");
const QByteArray RemUserKey = QByteArrayLiteral("RemUser");

// 259 bytes of text and the terminating NUL.
constexpr qsizetype TextRoom = 260;
// The sealed form of a 12-character password takes about 110 bytes; this leaves room for
// passwords far longer than the sign-in window accepts.
constexpr qsizetype SealedRoom = 1024;

QString &programDirOverride()
{
    static QString dir;
    return dir;
}

QString programDir()
{
    if (!programDirOverride().isEmpty())
        return programDirOverride();
    return QCoreApplication::applicationDirPath();
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvo");
}

QString readText(const QByteArray &content, const QByteArray &key, qsizetype room)
{
    return gbk::decode(profile::readValue(content, Section, key, QByteArray(), room));
}

// A key whose value the file cannot hold keeps its old value; the others are still written.
bool writeText(QByteArray &content, const QByteArray &key, const QString &value)
{
    return profile::writeValue(content, Section, key, gbk::encode(value));
}

} // namespace

void setProgramDirForTesting(const QString &dir)
{
    programDirOverride() = dir;
}

QString RememberedSignInFile()
{
    const QString dir = programDir();
    const QFileInfo info(dir);
    if (!dir.isEmpty() && info.isDir() && info.isWritable())
        return QDir(dir).filePath(QStringLiteral("myini.ini"));
    // A system-wide install: the program's folder belongs to the administrator.
    return configFolder() + QStringLiteral("/myini.ini");
}

RememberedSignIn ReadRememberedSignIn()
{
    // One reading of the file, so the three values come from one sign-in.
    const QByteArray content = readPrivateProfile(RememberedSignInFile());
    RememberedSignIn values;
    values.Uname = readText(content, UnameKey, TextRoom);
    const QString stored = readText(content, UpassKey, SealedRoom);
    values.RemUser = readText(content, RemUserKey, TextRoom);
    if (const std::optional<QString> password = UnsealedPassword(stored)) {
        values.Upass = *password;
    } else if (!IsSealedForm(stored)) {
        // An older file holds the password itself.
        values.Upass = stored;
    }
    // A seal that does not open (its key lost or changed, the text damaged) gives no password:
    // neither the seal itself as a password, nor a new seal of it at the next sign-in.
    return values;
}

void WriteRememberedSignIn(const QString &uname, const QString &upass, const QString &remUser)
{
    const QString path = RememberedSignInFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    // Sealing may wait for the keyring: it is done before the file is locked.
    QString sealed = upass.isEmpty() ? QString() : SealedPassword(upass);
    // A seal the reader would cut short could never be opened again.
    if (sealed.size() >= SealedRoom)
        sealed.clear();
    // The three keys in their order, as one replacement of the file under its lock: another
    // copy signing in at the same moment leaves its three values or ours, never a mix.
    updatePrivateProfile(path, [&](QByteArray &content) {
        bool changed = writeText(content, UnameKey, uname);
        changed = writeText(content, UpassKey, sealed) || changed;
        changed = writeText(content, RemUserKey, remUser) || changed;
        return changed;
    });
}

} // namespace kelvo
