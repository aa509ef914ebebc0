// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RememberedSignIn.h"

#include "AppContext.h"
#include "IniFile.h"
#include "net/Gbk.h"
#include "seal/SecretSeal.h"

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

// What the reader keeps of a name or remember text: 259 bytes, as the file's readers always
// have (room for 260 with the terminating NUL).
constexpr qsizetype MaxTextBytes = 259;
// The sealed form of a 12-character password takes about 110 bytes; this leaves room for
// passwords far longer than the sign-in window accepts.
constexpr qsizetype MaxSealedBytes = 1023;

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvo");
}

QString readText(const QByteArray &content, const QByteArray &key, qsizetype maxBytes)
{
    return gbk::decode(ini::readValue(content, Section, key, QByteArray(), maxBytes));
}

// A key whose value the file cannot hold keeps its old value; the others are still written.
bool writeText(QByteArray &content, const QByteArray &key, const QString &value)
{
    return ini::writeValue(content, Section, key, gbk::encode(value));
}

} // namespace

QString RememberedSignInFile(const AppContext &context)
{
    const QString dir = context.programDir();
    const QFileInfo info(dir);
    if (!dir.isEmpty() && info.isDir() && info.isWritable())
        return QDir(dir).filePath(QStringLiteral("myini.ini"));
    // A system-wide install: the program's folder belongs to the administrator.
    return configFolder() + QStringLiteral("/myini.ini");
}

RememberedSignIn ReadRememberedSignIn(AppContext &context, KeyringWait wait)
{
    // One reading of the file, so the three values come from one sign-in.
    const QByteArray content = IniFile(RememberedSignInFile(context)).read();
    RememberedSignIn values;
    values.userName = readText(content, UnameKey, MaxTextBytes);
    const QString stored = readText(content, UpassKey, MaxSealedBytes);
    values.rememberText = readText(content, RemUserKey, MaxTextBytes);
    // Once this run has asked the keyring, opening its seal no longer waits for it.
    if (wait == KeyringWait::Later && IsSealedForm(stored) && IsKeyringSeal(stored) &&
        !context.sealKeys().asked(SealKeySource::Keyring)) {
        values.keyringSeal = stored;
    } else if (const std::optional<QString> password =
                   UnsealedPassword(context.sealKeys(), stored)) {
        values.password = *password;
    } else if (!IsSealedForm(stored)) {
        // An older file holds the password itself.
        values.password = stored;
    }
    // A seal that does not open (its key lost or changed, the text damaged) gives no password:
    // neither the seal itself as a password, nor a new seal of it at the next sign-in.
    return values;
}

QString OpenKeyringPassword(AppContext &context, const QString &seal)
{
    return UnsealedPassword(context.sealKeys(), seal).value_or(QString());
}

void WriteRememberedSignIn(AppContext &context, const QString &userName, const QString &password,
                           const QString &rememberText)
{
    const QString path = RememberedSignInFile(context);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    // Sealing may wait for the keyring: it is done before the file is locked.
    QString sealed = password.isEmpty() ? QString() : SealedPassword(context.sealKeys(), password);
    // A seal the reader would cut short could never be opened again.
    if (sealed.size() > MaxSealedBytes)
        sealed.clear();
    // The three keys in their order, as one replacement of the file under its lock: another
    // copy signing in at the same moment leaves its three values or ours, never a mix.
    IniFile(path).update([&](QByteArray &content) {
        bool changed = writeText(content, UnameKey, userName);
        changed = writeText(content, UpassKey, sealed) || changed;
        changed = writeText(content, RemUserKey, rememberText) || changed;
        return changed;
    });
}

} // namespace kelvo
