// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageRequestWatch.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <utility>

namespace kelvo {

// One page's requests, as they leave (on this thread, in Qt WebEngine 6).
class PageRequestWatch::PageWatch final : public QWebEngineUrlRequestInterceptor
{
public:
    PageWatch(QWebEnginePage *page, PageRequestWatch *owner)
        : QWebEngineUrlRequestInterceptor(owner), m_page(page), m_owner(owner)
    {
        page->setUrlRequestInterceptor(this);
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        // Not inside the browser's own call, which goes on to send the request.
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, self = this] { owner->sent(self); }, Qt::QueuedConnection);
    }
    void letGo()
    {
        if (m_page)
            m_page->setUrlRequestInterceptor(nullptr);
    }
    bool pageGone() const { return !m_page; }

private:
    QPointer<QWebEnginePage> m_page;
    PageRequestWatch *m_owner;
};

void PageRequestWatch::watch(const QList<QWebEnginePage *> &pages, int waitMs, QObject *context,
                             std::function<void(Outcome)> then)
{
    new PageRequestWatch(pages, waitMs, context, std::move(then));
}

PageRequestWatch::PageRequestWatch(const QList<QWebEnginePage *> &pages, int waitMs,
                                   QObject *context, std::function<void(Outcome)> then)
    : QObject(context), m_then(std::move(then))
{
    for (QWebEnginePage *page : pages) {
        if (!page)
            continue;
        auto *watch = new PageWatch(page, this);
        m_waiting << watch;
        connect(page, &QObject::destroyed, this, [this, watch] { sent(watch); });
    }
    m_bound.setSingleShot(true);
    // With nothing to wait for, it calls in the next turn, not inside the caller's own call.
    connect(&m_bound, &QTimer::timeout, this,
            [this] { end(m_waiting.isEmpty() ? Outcome::Sent : Outcome::TimedOut); });
    m_bound.start(m_waiting.isEmpty() ? 0 : waitMs);
}

PageRequestWatch::~PageRequestWatch()
{
    // No page may keep an interceptor that goes now.
    letGo();
}

void PageRequestWatch::sent(PageWatch *watch)
{
    if (!m_waiting.removeOne(watch) || !m_waiting.isEmpty())
        return;
    end(Outcome::Sent);
}

void PageRequestWatch::letGo()
{
    for (PageWatch *watch : findChildren<PageWatch *>(Qt::FindDirectChildrenOnly))
        watch->letGo();
}

void PageRequestWatch::end(Outcome outcome)
{
    if (!m_then)
        return;
    m_bound.stop();
    m_waiting.clear();
    letGo();
    deleteLater();
    std::exchange(m_then, {})(outcome);
}

} // namespace kelvo
