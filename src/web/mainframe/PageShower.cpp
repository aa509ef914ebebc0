// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageShower.h"

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"

namespace kelvo {

PageShower::PageShower(AppContext &context, BrowserView *view)
    : QObject(view), m_context(context), m_view(view)
{
    view->browserPage()->setRetryHandler([this](const QUrl &failed) { return retry(failed); });
}

void PageShower::show(const ShownPage &page)
{
    const QString address = page.address(m_context);
    m_shown = page;
    m_address = QUrl(address);
    if (m_navigator)
        m_navigator(address, page.headers());
    else
        m_view->navigate(address, page.headers());
}

void PageShower::showAgain()
{
    if (m_shown)
        show(*m_shown);
}

void PageShower::forget()
{
    m_shown.reset();
    m_address.clear();
}

bool PageShower::retry(const QUrl &failed)
{
    // A page of the service that the shown one led to (a link, a redirect) is not its row.
    if (!m_shown || failed != m_address)
        return false;
    showAgain();
    return true;
}

} // namespace kelvo
