// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace kelvo {

struct TextBoxOptions
{
    bool password = false;
    bool lightGrey = true; // back colour light grey 224 with black text
};

// A text box of the sign-in and sign-up windows: at most 12 characters (an emoji or a Chinese
// character counts as one), a password box masks every character with "*", Enter does nothing.
QLineEdit *makeTextBox(QWidget *parent, const QString &accessibleName,
                       const TextBoxOptions &options);

} // namespace kelvo
