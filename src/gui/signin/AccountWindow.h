// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "net/TransferControl.h"
#include "service/AccountRequests.h"
#include "widgets/PictureForm.h"

#include <QCursor>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace kelvo {

class AppContext;

// What the sign-in and the sign-up window have in common: a picture window with the transfer
// control of its one kind of account request, cancelled when the window closes, and the way
// a click ends: the window's own field checks, then the request, then, once the reply has
// come, the message of a reply other than Ok. While the window waits (for its request, or for
// what a subclass adds), a busy pointer shows over it and its click areas; the text boxes keep
// theirs, as typing goes on. A window that closes deletes itself.
class KELVO_GUI_EXPORT AccountWindow : public PictureForm
{
    Q_OBJECT
public:
    AppContext &context() const { return m_context; }

signals:
    // The window has dealt with the reply to its request: the message of a reply other than Ok
    // shown, or what follows an Ok done. Not for a request that a newer click took over, nor
    // for one whose window closed before the reply came.
    void requestEnded(kelvo::AccountReply reply);

protected:
    AccountWindow(AppContext &context, AccountRequestKind kind, const QString &picture,
                  const QSize &clientSize, QWidget *parent);

    TransferControl &transfer() { return m_transfer; }
    void showMessage(const QString &text);
    // A field check that failed: its message, then the focus in the field. Returns true.
    bool refuse(const QString &message, QWidget *field);

    // Waits for the window's request (SignIn or SignUp on transfer()): once the reply has come,
    // shows the message of a reply other than Ok, then runs then with the reply. A request that
    // a newer click took over, or whose window closed, runs nothing.
    void await(AccountRequest *request, std::function<void(AccountReply reply)> then);

    void closeEvent(QCloseEvent *event) override;

    // Whether the window waits for something of its own: its request, and what a subclass adds.
    virtual bool isWaiting() const { return m_transfer.isBusy(); }
    // The pointer for isWaiting(); to be called whenever that may have changed.
    void updatePointer();

private:
    AppContext &m_context;
    AccountRequestKind m_kind;
    TransferControl m_transfer;
    // The click areas' own pointers, put back when the wait is over.
    std::vector<std::pair<QPointer<QWidget>, QCursor>> m_ownPointers;
};

} // namespace kelvo
