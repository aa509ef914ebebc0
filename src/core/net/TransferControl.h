// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "ProxyCredentials.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kelvo {

class NetworkSession;
class Transfer;

enum class TransferStatus
{
    Ok,        // the whole body arrived (whatever the status code)
    Failed,    // refused, unreachable, reset, a refused redirect
    TimedOut,  // no complete answer within the time-out, counted from the request
    TooLarge,  // the body passed the size limit; the rest was not read
    Malformed, // an HTTP reply that cannot be read whole (broken framing or headers)
    // The peer's certificate is not trusted for its name: from no authority of the system's
    // store, expired, or another host's. Nothing was sent.
    CertificateRefused,
};

struct KELVO_CORE_EXPORT TransferResult
{
    TransferStatus status = TransferStatus::Failed;
    QString body; // decoded from code page 936; empty unless status is Ok
    bool ok() const { return status == TransferStatus::Ok; }
};

// The transfer control of one window: start() sends a GET through the network session and
// finished() reports its result later, from the event loop. The time-out is a deadline for
// the whole transfer, from the request to the last byte of the reply, redirects included: a
// peer that trickles cannot hold it longer. While a proxy's question for credentials is on
// screen no deadline runs; the request that follows the answer has a deadline of its own.
//
// cancel() abandons the running transfer, which then reports nothing: finished() comes only
// for a transfer that ended by itself. start() while one runs abandons it the same way, and
// so does deleting the control (the window that owns it may close while it runs). A start
// still waiting for its turn (startAfterPendingEvents) is abandoned with it.
class KELVO_CORE_EXPORT TransferControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr qint64 DefaultBodyLimit = 64 * 1024;

    explicit TransferControl(NetworkSession &session, QObject *parent = nullptr,
                             int timeoutMs = DefaultTimeoutMs, qint64 bodyLimit = DefaultBodyLimit);
    ~TransferControl() override;

    // Never reports from inside this call, not even for an address that is no web address.
    // initiative: whose request it is, for a proxy whose question the user cancelled.
    void start(const QString &address, Initiative initiative = Initiative::User);
    // As start(), after what the event loop holds now: the running transfer is abandoned at
    // once, and the next turn of the event loop composes the address (reading what the window
    // events pending meanwhile left in the fields) and starts it.
    void startAfterPendingEvents(std::function<QString()> composeAddress,
                                 Initiative initiative = Initiative::User);
    void cancel();
    // From a start until finished() has been emitted or the transfer abandoned.
    bool isBusy() const { return m_transfer != nullptr || m_pendingStart != nullptr; }

    int timeoutMs() const { return m_timeoutMs; }

signals:
    void finished(const kelvo::TransferResult &result);

private:
    class PendingStart;
    void transferDone(Transfer *transfer, const TransferResult &result);
    void startPending(PendingStart *pending);

    NetworkSession &m_session;
    int m_timeoutMs;
    qint64 m_bodyLimit;
    Transfer *m_transfer = nullptr;
    PendingStart *m_pendingStart = nullptr; // a child; deleting it ends its wait
};

} // namespace kelvo
