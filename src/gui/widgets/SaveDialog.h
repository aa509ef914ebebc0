// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QString>

#include <functional>

class QWidget;

namespace kelvo {

struct KELVO_GUI_EXPORT SaveDialogCall
{
    QString folder;   // where the dialog opens
    QString fileName; // the name filled in
};

// The modal "save as" dialog, opening in folder with fileName filled in. Returns the path the
// user chose, or an empty text when the user cancelled.
KELVO_GUI_EXPORT QString AskSavePath(QWidget *parent, const QString &folder,
                                     const QString &fileName);

// Tests answer the dialog here: while a handler is set it receives each call and its result
// stands for the user's choice.
namespace SaveDialogSeam {
using Handler = std::function<QString(const SaveDialogCall &)>;
KELVO_GUI_EXPORT void setHandler(Handler handler); // empty: the real dialog again
} // namespace SaveDialogSeam

} // namespace kelvo
