// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QWebEngineLoadingInfo;

namespace kelvo {

class BrowserPage;

// The wait before a retry that no sign of the service brought on. The program's is a timer; a
// test may stand in with a clock of its own.
class RecoveryClock
{
public:
    virtual ~RecoveryClock() = default;
    // due runs once, ms from now; a wait set before is dropped.
    virtual void wait(int ms, std::function<void()> due) = 0;
    virtual void cancel() = 0;
};

// Brings one view back from our notice (unreachable, refused certificate, stopped renderer) by
// trying the address again as 重试 would, once there is reason to think it can be had: the
// first heartbeat answered after the notice came or after the service had fallen silent, the
// network reachable again, or else a wait of 5 s, doubled after each retry that failed up to
// 5 minutes. One retry at a time, none while the frame is off the screen (one when it is shown
// again), and none once anything else has been asked of the page: a choice of the user's wins
// and a page that stands is never replaced.
class PageRecovery : public QObject
{
    Q_OBJECT
public:
    // Goes with the page.
    explicit PageRecovery(BrowserPage *page);
    ~PageRecovery() override;

    // The wait after failedRetries retries of the same notice have failed.
    static int backoffMs(int failedRetries);
    void setClock(std::unique_ptr<RecoveryClock> clock);

    // The view's heartbeat got an answer of the service, or none.
    void heartbeatAnswered();
    void heartbeatUnanswered();
    // What the system says of the network; the change to reachable is a sign.
    void setNetworkOnline(bool online);
    // The frame is on the screen: shown and not minimized.
    void setFrameShown(bool shown);

private:
    void onNoticeShown();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void startWait();
    void backoffDue();
    // Tries again now, if the notice still stands and the frame is shown.
    bool retryNow(const char *sign);

    BrowserPage *m_page;
    std::unique_ptr<RecoveryClock> m_clock;
    bool m_onNotice = false;        // a notice came and no page has stood since
    bool m_inFlight = false;        // our retry went and has not ended in a notice yet
    int m_failedRetries = 0;        // of this notice's retries
    bool m_heartbeatCounts = false; // the next answered heartbeat is a sign
    bool m_networkOnline = false;
    bool m_frameShown = false;
};

} // namespace kelvo
