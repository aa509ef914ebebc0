// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TransferControl.h"

#include "NetworkSession.h"
#include "Transfer.h"

#include <QMetaObject>
#include <QUrl>

namespace kelvo {

// A start that waits for the event loop's next turn, with what it will start. The queued call
// belongs to it: gone, the start is off.
class TransferControl::PendingStart : public QObject
{
public:
    PendingStart(std::function<QString()> composeAddress, Initiative initiative,
                 TransferControl *control)
        : QObject(control), compose(std::move(composeAddress)), initiative(initiative)
    {}
    const std::function<QString()> compose;
    const Initiative initiative;
};

TransferControl::TransferControl(NetworkSession &session, QObject *parent, int timeoutMs,
                                 qint64 bodyLimit)
    : QObject(parent), m_session(session), m_timeoutMs(timeoutMs), m_bodyLimit(bodyLimit)
{}

TransferControl::~TransferControl()
{
    cancel();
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
    auto *pending = new PendingStart(std::move(composeAddress), initiative, this);
    m_pendingStart = pending;
    // Queued behind what is pending now.
    QMetaObject::invokeMethod(
        pending, [this, pending] { startPending(pending); }, Qt::QueuedConnection);
}

void TransferControl::startPending(PendingStart *pending)
{
    m_pendingStart = nullptr;
    pending->deleteLater(); // this call is its own
    start(pending->compose(), pending->initiative);
}

void TransferControl::cancel()
{
    if (PendingStart *pending = std::exchange(m_pendingStart, nullptr))
        delete pending; // never from inside its own call: that one has let go of it first
    if (Transfer *transfer = std::exchange(m_transfer, nullptr)) {
        transfer->disconnect(this);
        transfer->abandon();
        transfer->deleteLater(); // its own code may be on the stack
    }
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
