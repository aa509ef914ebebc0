// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace kelvo {

// A dialog that holds the window it stands in front of as a modal one would: no key, click or
// wheel reaches that window while the dialog is up. A close of that window (its close box
// through the window manager, or the program's own) is the one exception, which Qt's modality
// would drop: it ends the dialog, as the dialog's own close box would, and the window closes
// once the dialog has ended, so that whatever waits for the dialog has returned first.
// Without a parent window the dialog is application-modal instead.
class KELVO_GUI_EXPORT WindowHold final : public QObject
{
    Q_OBJECT
public:
    // Shows dialog and waits for its answer in an event loop of its own, as QDialog::exec:
    // its result.
    static int exec(QDialog &dialog);
    // Shows dialog and returns at once; the hold ends when the dialog does, or goes.
    static void show(QDialog &dialog);
    ~WindowHold() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowHold(QDialog &dialog);
    void start();
    void end();
    // The window itself, as a widget or as the window system's window, or a widget in it.
    bool holds(QObject *object) const;

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
    bool m_holding = false;
    bool m_closeAsked = false;
};

} // namespace kelvo
