// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

class QLineEdit;
class QString;
class QWidget;

namespace kelvo {

struct KELVO_GUI_EXPORT TextBoxOptions
{
    bool password = false;
    bool lightGrey = true;    // back colour light grey 224 with black text
    bool twelveAtMost = true; // the account windows' limit; other boxes take what is typed
};

// A text box of the sign-in and sign-up windows: at most 12 characters (an emoji or a Chinese
// character counts as one), a password box masks every character with "*", Enter does nothing.
KELVO_GUI_EXPORT QLineEdit *makeTextBox(QWidget *parent, const QString &accessibleName,
                                        const TextBoxOptions &options);

} // namespace kelvo
