// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kelvo {

class CookieJar;

enum class TransferStatus
{
    Ok,        // the whole body arrived (whatever the status code)
    Failed,    // refused, unreachable, reset
    TimedOut,  // no complete answer within the time-out, counted from the request
    TooLarge,  // the body passed the size limit; the rest was not read
    Malformed, // an HTTP reply that cannot be read whole (broken framing or headers)
    Cancelled, // cancel() or the control's end abandoned it
};

struct KELVO_CORE_EXPORT TransferResult
{
    TransferStatus status = TransferStatus::Failed;
    QString body; // decoded from code page 936; empty unless status is Ok
    bool ok() const { return status == TransferStatus::Ok; }
};

// The transfer control of one window: a blocking GET whose wait runs a local event loop, so
// the windows keep painting and taking input. The time-out is a deadline for the whole
// transfer, from the request to the last byte of the reply, redirects included: a peer that
// trickles cannot hold it longer. One control may be re-entered (a second click while the
// first request runs): cancel() abandons the running transfer, which then reports Cancelled
// to its own caller.
class KELVO_CORE_EXPORT TransferControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr qint64 DefaultBodyLimit = 64 * 1024;

    // jar: the cookies each request sends and each reply sets.
    explicit TransferControl(CookieJar &jar, QObject *parent = nullptr,
                             int timeoutMs = DefaultTimeoutMs, qint64 bodyLimit = DefaultBodyLimit);
    ~TransferControl() override;

    // Callers must not touch their own object after this returns Cancelled: the window that
    // owns the control may have closed meanwhile.
    TransferResult fetch(const QString &address);
    void cancel();
    bool isBusy() const;

    int timeoutMs() const { return m_timeoutMs; }

private:
    struct Transfer;
    CookieJar &m_jar;
    int m_timeoutMs;
    qint64 m_bodyLimit;
    std::shared_ptr<Transfer> m_current;
};

} // namespace kelvo
