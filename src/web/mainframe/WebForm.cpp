// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "WebForm.h"

#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "net/Inet.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/SoftConst.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace kelvo {

WebForm::WebForm(std::shared_ptr<BrowserProfile> profile, QWidget *parent)
    : QMdiSubWindow(parent, Qt::FramelessWindowHint), m_profile(std::move(profile))
{
    setWindowTitle(SoftConst::ViewCaption);
    setSystemMenu(nullptr);
    setGeometry(twips::rect(0, 0, 4260, 1920));

    m_webBrowser = new BrowserView(m_profile->profile(), this);
    m_webBrowser->setObjectName(QStringLiteral("WebBrowser"));
    m_webBrowser->setGeometry(twips::rect(120, 120, 3975, 1815));
    connect(m_webBrowser, &BrowserView::DownloadComplete, this,
            &WebForm::WebBrowser_DownloadComplete);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer1, &QTimer::timeout, this, &WebForm::Timer1_Timer);

    m_inet1 = new Inet(this);
    m_inet1->setObjectName(QStringLiteral("Inet1"));

    addShortcuts();
}

WebForm::~WebForm()
{
    // The browser goes before the profile that it uses.
    delete m_webBrowser;
}

QSizeF WebForm::PlaceContentWindow()
{
    move(x(), 0);
    move(0, y());
    const QSizeF screen = twips::screenSize();
    const float w = static_cast<float>(screen.width());
    const float h = static_cast<float>(screen.height());
    resize(twips::toPixels(w), height());
    resize(width(), twips::toPixels(h - 2100.0f));
    return {w, h};
}

void WebForm::PlaceContentBrowser(QSizeF screen)
{
    const float w = static_cast<float>(screen.width());
    const float h = static_cast<float>(screen.height());
    m_webBrowser->move(m_webBrowser->x(), 0);
    m_webBrowser->move(0, m_webBrowser->y());
    m_webBrowser->resize(twips::toPixels(w), m_webBrowser->height());
    m_webBrowser->resize(m_webBrowser->width(), twips::toPixels(h - 2100.0f));
}

void WebForm::ShowCataloguePage(MenuItem item)
{
    const CatalogueRow &row = PageCatalogue::row(item);
    PlaceContentBrowser(PlaceContentWindow());
    m_webBrowser->Navigate(StampedAddress(row.path), row.headers);
    switch (row.followUp) {
    case FollowUp::SetFullScreen:
        m_webBrowser->setFullScreen(true);
        break;
    case FollowUp::FocusBrowser:
        m_webBrowser->setFocus(Qt::OtherFocusReason);
        break;
    case FollowUp::None:
        break;
    }
}

void WebForm::setTimer1Interval(int ms)
{
    // Unlike a QTimer, interval 0 means the timer does not fire.
    if (ms > 0) {
        m_timer1->setInterval(ms);
        m_timer1->start();
    } else {
        m_timer1->stop();
        m_timer1->setInterval(0);
    }
}

int WebForm::timer1Interval() const
{
    return m_timer1->isActive() ? m_timer1->interval() : 0;
}

void WebForm::Timer1_Timer()
{
    // Waits in a local event loop; a tick that comes meanwhile sends nothing.
    SendHeartbeat(*m_inet1);
}

void WebForm::WebBrowser_DownloadComplete()
{
    m_webBrowser->setContextMenuHandler([this] { return M_Dom_oncontextmenu(); });
    m_documentBound = true;
}

bool WebForm::M_Dom_oncontextmenu()
{
    return false;
}

void WebForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void WebForm::addShortcuts()
{
    const auto add = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence::ZoomIn, [this] { zoomBy(1.1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomBy(1.1); });
    add(QKeySequence::ZoomOut, [this] { zoomBy(1 / 1.1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_webBrowser->setZoomFactor(1.0); });
    add(QKeySequence::Refresh, [this] { m_webBrowser->browserPage()->retry(); });
}

void WebForm::zoomBy(double factor)
{
    // The range that the browser accepts.
    m_webBrowser->setZoomFactor(std::clamp(m_webBrowser->zoomFactor() * factor, 0.25, 5.0));
}

} // namespace kelvo
