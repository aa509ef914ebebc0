#include "RememberedSignIn.h"

#include "platform/Gbk.h"
#include "platform/PrivateProfile.h"
#include "platform/SecretSeal.h"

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

QString readText(const QByteArray &key, qsizetype room, const QString &path)
{
    return gbk::decode(GetPrivateProfileString(Section, key, QByteArray(), room, path));
}

void writeText(const QByteArray &key, const QString &value, const QString &path)
{
    WritePrivateProfileString(Section, key, gbk::encode(value), path);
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
    RememberedSignIn values;
    values.Uname = readText(UnameKey, TextRoom, RememberedSignInFile());
    const QString stored = readText(UpassKey, SealedRoom, RememberedSignInFile());
    values.RemUser = readText(RemUserKey, TextRoom, RememberedSignInFile());
    if (!stored.isEmpty()) {
        // An older file holds the password itself; so does any text this user cannot unseal.
        values.Upass = UnsealedPassword(stored).value_or(stored);
    }
    return values;
}

void WriteRememberedSignIn(const QString &uname, const QString &upass, const QString &remUser)
{
    const QString path = RememberedSignInFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    writeText(UnameKey, uname, RememberedSignInFile());
    QString sealed = upass.isEmpty() ? QString() : SealedPassword(upass);
    // A seal the reader would cut short could never be opened again.
    if (sealed.size() >= SealedRoom)
        sealed.clear();
    writeText(UpassKey, sealed, RememberedSignInFile());
    writeText(RemUserKey, remUser, RememberedSignInFile());
}

} // namespace kelvo
