// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TransferControl.h"

#include "NetworkSession.h"
#include "Transfer.h"

#include <QMetaObject>
#include <QUrl>

namespace kelvo {

TransferControl::TransferControl(NetworkSession &session, QObject *parent, int timeoutMs,
                                 qint64 bodyLimit)
    : QObject(parent), m_session(session), m_timeoutMs(timeoutMs), m_bodyLimit(bodyLimit)
{}

TransferControl::~TransferControl()
{
    cancel();
}

void TransferControl::drop(Transfer *transfer)
{
    transfer->disconnect(this);
    transfer->abandon();
    // Its own code may be on the stack (a cookie's signal reached the window that closes).
    if (transfer->isRunningCode())
        transfer->deleteLater();
    else
        delete transfer;
}

void TransferControl::start(const QString &address, Initiative initiative)
{
    cancel();
    auto *transfer = new Transfer(m_session, QUrl(address, QUrl::StrictMode), m_timeoutMs,
                                  m_bodyLimit, initiative);
    m_transfer = transfer;
    connect(transfer, &Transfer::done, this,
            [this, transfer](const TransferResult &result) { transferDone(transfer, result); });
    transfer->start();
}

void TransferControl::startAfterPendingEvents(std::function<QString()> composeAddress,
                                              Initiative initiative)
{
    cancel();
    m_startPending = true;
    const quint64 turn = m_starts;
    // Queued behind what is pending now; gone with the control.
    QMetaObject::invokeMethod(
        this,
        [this, turn, initiative, compose = std::move(composeAddress)] {
            if (!m_startPending || turn != m_starts)
                return; // cancelled, or another start took over
            m_startPending = false;
            start(compose(), initiative);
        },
        Qt::QueuedConnection);
}

void TransferControl::cancel()
{
    ++m_starts;
    m_startPending = false;
    if (Transfer *transfer = std::exchange(m_transfer, nullptr))
        drop(transfer);
}

void TransferControl::transferDone(Transfer *transfer, const TransferResult &result)
{
    if (transfer != m_transfer)
        return;
    m_transfer = nullptr;
    transfer->disconnect(this);
    transfer->deleteLater(); // this call comes from its own queued report
    emit finished(result);   // the control may be gone once this returns
}

} // namespace kelvo
