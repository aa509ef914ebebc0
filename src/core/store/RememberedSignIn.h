// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

namespace kelvo {

class AppContext;

// The last user name, password and remember text of the sign-in window, kept in "myini.ini".
struct KELVO_CORE_EXPORT RememberedSignIn
{
    QString userName;     // "Uname"
    QString password;     // "Upass", in plain text after unsealing
    QString rememberText; // "RemUser"
    // A password sealed under the keyring, when its opening was left for later; then empty
    // password. OpenKeyringPassword() opens it.
    QString keyringSeal;
};

// Whether reading may wait for the keyring, which can take seconds or ask the user first. Later
// leaves a password sealed under the keyring for later, unless this run has asked it already.
enum class KeyringWait
{
    Now,
    Later,
};

// Remembering is on exactly when "RemUser" holds this text.
inline const QString RememberMark = QStringLiteral("√");

// Never fails: whatever cannot be read comes back as the empty text.
KELVO_CORE_EXPORT RememberedSignIn ReadRememberedSignIn(AppContext &context,
                                                        KeyringWait wait = KeyringWait::Now);

// The password in a keyringSeal; empty when it does not open.
KELVO_CORE_EXPORT QString OpenKeyringPassword(AppContext &context, const QString &seal);

// Writes "Uname", "Upass" (sealed under the context's keys) and "RemUser" in that order, in one
// replacement of the file. A failed write is not reported; the file keeps what it held.
KELVO_CORE_EXPORT void WriteRememberedSignIn(AppContext &context, const QString &userName,
                                             const QString &password, const QString &rememberText);

// The file in use: "myini.ini" in the context's program folder, or in the user's configuration
// folder where the program's folder cannot be written.
KELVO_CORE_EXPORT QString RememberedSignInFile(const AppContext &context);

} // namespace kelvo
