// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountWindow.h"

#include "AppContext.h"
#include "MessagePresenter.h"
#include "widgets/ClickArea.h"

#include <QCloseEvent>
#include <QPointer>

namespace kelvo {

AccountWindow::AccountWindow(AppContext &context, AccountRequestKind kind, const QString &picture,
                             const QSize &clientSize, QWidget *parent)
    : PictureForm(picture, clientSize, parent), m_context(context), m_kind(kind),
      m_transfer(context.network())
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void AccountWindow::showMessage(const QString &text)
{
    m_context.messages().message(this, text);
}

bool AccountWindow::refuse(const QString &message, QWidget *field)
{
    showMessage(message);
    field->setFocus();
    return true;
}

void AccountWindow::await(AccountRequest *request, std::function<void(AccountReply reply)> then)
{
    connect(request, &AccountRequest::finished, this,
            [this, then = std::move(then)](AccountReply reply) {
                // A newer request took over: the wait goes on.
                if (reply == AccountReply::Abandoned)
                    return;
                updatePointer();
                const QPointer<AccountWindow> self(this);
                if (reply != AccountReply::Ok)
                    showMessage(AccountReplyMessage(reply, m_kind));
                if (self && then)
                    then(reply);
                if (self)
                    emit requestEnded(reply);
            });
    updatePointer();
}

void AccountWindow::updatePointer()
{
    // The window's pointer is the busy one only while it waits.
    const bool waiting = isWaiting();
    if (waiting == (cursor().shape() == Qt::BusyCursor))
        return;
    if (!waiting) {
        unsetCursor();
        for (const auto &[area, pointer] : m_ownPointers) {
            if (area)
                area->setCursor(pointer);
        }
        m_ownPointers.clear();
        return;
    }
    setCursor(Qt::BusyCursor);
    for (ClickArea *area : findChildren<ClickArea *>()) {
        if (area->testAttribute(Qt::WA_SetCursor)) {
            m_ownPointers.emplace_back(area, area->cursor());
            area->unsetCursor(); // the window's, then
        }
    }
}

void AccountWindow::closeEvent(QCloseEvent *event)
{
    // A request still waiting ends with the window.
    m_transfer.cancel();
    PictureForm::closeEvent(event);
}

} // namespace kelvo
