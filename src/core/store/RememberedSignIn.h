// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

namespace kelvo {

// The last user name, password and remember text of the sign-in window, kept in "myini.ini".
struct KELVO_CORE_EXPORT RememberedSignIn
{
    QString Uname;
    QString Upass; // in plain text, after unsealing
    QString RemUser;
};

// Remembering is on exactly when "RemUser" holds this text.
inline const QString RememberMark = QStringLiteral("√");

// Never fails: whatever cannot be read comes back as the empty text.
KELVO_CORE_EXPORT RememberedSignIn ReadRememberedSignIn();

// Writes "Uname", "Upass" (sealed) and "RemUser" in that order, each by itself. A failed write
// is not reported; the file keeps what it held for that key.
KELVO_CORE_EXPORT void WriteRememberedSignIn(const QString &uname, const QString &upass,
                                             const QString &remUser);

// The file in use: "myini.ini" in the program's directory, or in the user's configuration
// folder where the program's directory cannot be written.
KELVO_CORE_EXPORT QString RememberedSignInFile();

// Tests: the folder that stands for the program's directory (empty: the real one).
KELVO_CORE_EXPORT void setProgramDirForTesting(const QString &dir);

} // namespace kelvo
