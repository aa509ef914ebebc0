// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RememberedSignIn.h"

#include "AppContext.h"
#include "IniFile.h"
#include "net/Gbk.h"
#include "seal/SecretSeal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <utility>

namespace kelvo {
namespace {

// The file's failures, which the sign-in never reports (warnings), and its writes (debug).
Q_LOGGING_CATEGORY(lcStore, "kelvo.store", QtWarningMsg)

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
    const QString &dir = context.programDir();
    const QFileInfo info(dir);
    if (!dir.isEmpty() && info.isDir() && info.isWritable())
        return QDir(dir).filePath(QStringLiteral("myini.ini"));
    // A system-wide install: the program's folder belongs to the administrator.
    return configFolder() + QStringLiteral("/myini.ini");
}

RememberedSignIn ReadRememberedSignIn(AppContext &context)
{
    // One reading of the file, so the three values come from one sign-in.
    const QByteArray content = IniFile(RememberedSignInFile(context)).read();
    RememberedSignIn values;
    values.userName = readText(content, UnameKey, MaxTextBytes);
    const QString stored = readText(content, UpassKey, MaxSealedBytes);
    values.rememberText = readText(content, RemUserKey, MaxTextBytes);
    // Opening a keyring seal waits for the keyring, unless this run has asked it already.
    if (IsSealedForm(stored) && IsKeyringSeal(stored) &&
        !context.sealKeys().keyringSettled(KeyringUse::Open)) {
        values.keyringSeal = stored;
    } else if (const std::optional<QString> password =
                   UnsealedPassword(context.sealKeys(), stored)) {
        values.password = *password;
    } else if (!IsSealedForm(stored)) {
        // An older file holds the password itself.
        values.password = stored;
    } else {
        // Its key lost or changed, the text damaged: neither the seal itself as a password, nor
        // a new seal of it at the next sign-in.
        qCWarning(lcStore, "the remembered password does not open with this user's keys; it is "
                           "left out");
    }
    return values;
}

void OpenKeyringPassword(AppContext &context, const QString &seal, QObject *receiver,
                         std::function<void(const QString &password)> opened)
{
    OpenSealedPassword(context.sealKeys(), seal, receiver,
                       [opened = std::move(opened)](const std::optional<QString> &password) {
                           if (!password)
                               qCWarning(lcStore, "the remembered password does not open with "
                                                  "this user's keys; it is left out");
                           opened(password.value_or(QString()));
                       });
}

namespace {

void writeSealed(AppContext &context, const QString &userName, const QString &password,
                 QString sealed, const QString &rememberText)
{
    const QString path = RememberedSignInFile(context);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        else
            qCWarning(lcStore, "cannot make the folder of %s", qUtf8Printable(path));
    }
    if (!password.isEmpty() && sealed.isEmpty())
        qCWarning(lcStore, "no key to seal the password under: it is not remembered");
    // A seal the reader would cut short could never be opened again.
    if (sealed.size() > MaxSealedBytes) {
        qCWarning(lcStore, "the sealed password is too long for the file: it is not remembered");
        sealed.clear();
    }
    // The three keys in their order, as one replacement of the file under its lock: another
    // copy signing in at the same moment leaves its three values or ours, never a mix.
    bool edited = false;
    const bool replaced = IniFile(path).update([&](QByteArray &content) {
        for (const auto &[key, value] : {std::pair{UnameKey, userName}, std::pair{UpassKey, sealed},
                                         std::pair{RemUserKey, rememberText}}) {
            if (writeText(content, key, value))
                edited = true;
            else
                qCWarning(lcStore,
                          "the file cannot hold this value of %s; it keeps the one "
                          "before",
                          key.constData());
        }
        return edited;
    });
    if (replaced)
        qCDebug(lcStore, "wrote the remembered sign-in to %s", qUtf8Printable(path));
    else
        qCWarning(lcStore, "cannot write %s (%s): it keeps what it held", qUtf8Printable(path),
                  edited ? "no folder, room or right to replace it"
                         : "another copy is writing it, or it cannot be read whole");
}

} // namespace

void WriteRememberedSignIn(AppContext &context, const QString &userName, const QString &password,
                           const QString &rememberText, QObject *receiver,
                           std::function<void()> written)
{
    // Sealing may have to ask the keyring: that is done before the file is locked.
    SealPassword(context.sealKeys(), password, receiver,
                 [&context, userName, password, rememberText,
                  written = std::move(written)](const QString &sealed) {
                     writeSealed(context, userName, password, sealed, rememberText);
                     if (written)
                         written();
                 });
}

void WriteRememberedSignIn(AppContext &context, const QString &userName, const QString &password,
                           const QString &rememberText)
{
    WriteRememberedSignIn(context, userName, password, rememberText, QCoreApplication::instance(),
                          {});
}

} // namespace kelvo
