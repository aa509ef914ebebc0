// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageRecovery.h"

#include "BrowserLogging.h"
#include "BrowserPage.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <utility>

namespace kelvo {
namespace {

constexpr int FirstWaitMs = 5000;
constexpr int LongestWaitMs = 5 * 60 * 1000;

class TimerClock final : public RecoveryClock
{
public:
    TimerClock()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (const auto due = std::exchange(m_due, nullptr))
                due();
        });
    }
    void wait(int ms, std::function<void()> due) override
    {
        m_due = std::move(due);
        m_timer.start(ms);
    }
    void cancel() override
    {
        m_timer.stop();
        m_due = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_due;
};

} // namespace

PageRecovery::PageRecovery(BrowserPage *page)
    : QObject(page), m_page(page), m_clock(std::make_unique<TimerClock>())
{
    connect(page, &BrowserPage::noticeShown, this, &PageRecovery::onNoticeShown);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::onLoadingChanged);
}

PageRecovery::~PageRecovery() = default;

int PageRecovery::backoffMs(int failedRetries)
{
    int ms = FirstWaitMs;
    for (int i = 0; i < failedRetries && ms < LongestWaitMs; ++i)
        ms *= 2;
    return std::min(ms, LongestWaitMs);
}

void PageRecovery::setClock(std::unique_ptr<RecoveryClock> clock)
{
    m_clock->cancel();
    m_clock = std::move(clock);
    if (m_onNotice && !m_inFlight)
        startWait();
}

void PageRecovery::heartbeatAnswered()
{
    // While the service keeps answering, a retry that failed all the same makes the next
    // answer no sign: that waits for a silence first.
    if (m_heartbeatCounts && retryNow("the service answered its heartbeat"))
        m_heartbeatCounts = false;
}

void PageRecovery::heartbeatUnanswered()
{
    m_heartbeatCounts = true;
}

void PageRecovery::setNetworkOnline(bool online)
{
    const bool cameBack = online && !m_networkOnline;
    m_networkOnline = online;
    if (cameBack)
        retryNow("the network is reachable again");
}

void PageRecovery::setFrameShown(bool shown)
{
    if (shown == m_frameShown)
        return;
    m_frameShown = shown;
    if (!shown)
        m_clock->cancel();
    else if (m_onNotice)
        retryNow("the frame is shown again");
}

void PageRecovery::onNoticeShown()
{
    if (!m_onNotice) {
        m_onNotice = true;
        m_failedRetries = 0;
        m_heartbeatCounts = true;
    } else if (std::exchange(m_inFlight, false)) {
        ++m_failedRetries;
    }
    startWait();
}

void PageRecovery::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (!BrowserPage::isWebAddress(info.url()))
        return;
    // A page stands: the service's own, or its answer with an error status. A proxy that still
    // asks for credentials (407) kept the service out of reach; its notice follows.
    constexpr int ProxyAuthenticationRequired = 407;
    const bool stands = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                        (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                         info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                         info.errorCode() != ProxyAuthenticationRequired);
    if (!stands)
        return;
    m_onNotice = false;
    m_inFlight = false;
    m_failedRetries = 0;
    m_clock->cancel();
}

void PageRecovery::startWait()
{
    m_clock->cancel();
    if (m_frameShown)
        m_clock->wait(backoffMs(m_failedRetries), [this] { backoffDue(); });
}

void PageRecovery::backoffDue()
{
    retryNow("its wait is over");
}

bool PageRecovery::retryNow(const char *sign)
{
    if (!m_frameShown || !m_onNotice || !m_page->showsNotice())
        return false;
    m_clock->cancel();
    m_inFlight = true;
    qCDebug(lcBrowser).noquote() << "trying" << loggedAddress(m_page->failedUrl())
                                 << "again:" << sign;
    m_page->retry(Initiative::Automatic); // asks no proxy the user has answered with 取消
    return true;
}

} // namespace kelvo
