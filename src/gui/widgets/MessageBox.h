// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kelvo {

struct KELVO_GUI_EXPORT MessageBoxCall
{
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;   // empty: OK only
    QString defaultButton; // the one Enter and Escape press; empty for OK-only boxes
};

// The client's message box: modal, OK only, no icon, caption SoftConst::AppTitle.
KELVO_GUI_EXPORT void MsgBox(QWidget *parent, const QString &text);
// The one other box: modal, OK only, information icon, given caption.
KELVO_GUI_EXPORT void MsgBoxInformation(QWidget *parent, const QString &text,
                                        const QString &caption);
// A question with two buttons, caption SoftConst::AppTitle, no icon. The second button is the
// default (Enter, Escape and the close box press it). True only when the first was pressed.
KELVO_GUI_EXPORT bool MsgBoxAsk(QWidget *parent, const QString &text, const QString &yes,
                                const QString &no);

// Tests answer boxes here instead of a person: while a handler is set, it receives each box
// (at the moment the box would be modal) and returning from it stands for pressing OK, or the
// default button of a question.
namespace MessageBoxSeam {
using Handler = std::function<void(const MessageBoxCall &)>;
KELVO_GUI_EXPORT void setHandler(Handler handler); // empty: real boxes again
// Answers questions (before the handler above): returns the text of the button pressed.
using ChoiceHandler = std::function<QString(const MessageBoxCall &)>;
KELVO_GUI_EXPORT void setChoiceHandler(ChoiceHandler handler);
} // namespace MessageBoxSeam

} // namespace kelvo
