// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "WebForm.h"

#include "AppContext.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "FindBar.h"
#include "net/TransferControl.h"
#include "PagePrinter.h"
#include "PageShower.h"
#include "service/AccountRequests.h"
#include "service/Texts.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <algorithm>

namespace kelvo {
namespace {

// How long a page asked for waits at most for the preconnect page to stand.
constexpr int PreconnectWaitMs = 3000;
// One step of zoom, by the keys and by a notch of the wheel alike.
constexpr double ZoomStep = 1.1;
// The find bar stands clear of the page's scroll bar.
constexpr int FindBarMargin = 24;

} // namespace

WebForm::WebForm(AppContext &context, BrowserEngine &engine, QWebEngineProfile *profile,
                 QWidget *parent)
    : QMdiSubWindow(parent, Qt::FramelessWindowHint), m_context(context)
{
    setWindowTitle(Texts::ViewCaption);
    setSystemMenu(nullptr);
    setGeometry(twips::rect(0, 0, 4260, 1920));

    m_browser = new BrowserView(engine, profile, this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setGeometry(twips::rect(120, 120, 3975, 1815));
    connect(m_browser, &BrowserView::pageLoaded, this, &WebForm::onPageLoaded);
    connect(m_browser, &BrowserView::zoomWheel, this, &WebForm::zoomSteps);
    connect(m_browser, &BrowserView::historyButton, this, &WebForm::goInHistory);
    m_findBar = new FindBar(m_browser->page(), this);
    connect(m_findBar, &FindBar::closed, this,
            [this] { m_browser->setFocus(Qt::OtherFocusReason); });
    m_printer = new PagePrinter(m_browser);
    m_pages = new PageShower(context, m_browser);
    m_pages->setNavigator([this](const QString &address, const QString &extraHeaders) {
        startNavigation(address, extraHeaders);
    });
    m_preconnectWait = new QTimer(this);
    m_preconnectWait->setSingleShot(true);
    m_preconnectWait->setInterval(PreconnectWaitMs);
    connect(m_preconnectWait, &QTimer::timeout, this, [this] {
        // It never stood (its renderer stuck, say): the page asked for goes now.
        m_preconnectLoading = false;
        startHeldNavigation();
    });

    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setObjectName(QStringLiteral("heartbeatTimer"));
    connect(m_heartbeatTimer, &QTimer::timeout, this, &WebForm::onHeartbeatTick);

    m_heartbeatTransfer = new TransferControl(context.network(), this);
    m_heartbeatTransfer->setObjectName(QStringLiteral("heartbeatTransfer"));

    addShortcuts();
}

WebForm::~WebForm()
{
    // The browser goes before the profile that it uses.
    delete m_browser;
}

QSizeF WebForm::placeContentWindow()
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

void WebForm::placeContentBrowser(QSizeF screen)
{
    const float w = static_cast<float>(screen.width());
    const float h = static_cast<float>(screen.height());
    m_browser->move(m_browser->x(), 0);
    m_browser->move(0, m_browser->y());
    m_browser->resize(twips::toPixels(w), m_browser->height());
    m_browser->resize(m_browser->width(), twips::toPixels(h - 2100.0f));
}

void WebForm::showCataloguePage(MenuItem item)
{
    const CatalogueRow &row = PageCatalogue::row(item);
    placeContentBrowser(placeContentWindow());
    m_browser->browserPage()->markNextLoadAsTheUsers();
    m_pages->show(ShownPage::menuRow(item));
    switch (row.followUp) {
    case FollowUp::SetFullScreen:
        m_browser->setFullScreen(true);
        break;
    case FollowUp::FocusBrowser:
        m_browser->setFocus(Qt::OtherFocusReason);
        break;
    case FollowUp::None:
        break;
    }
}

void WebForm::setHeartbeatInterval(int ms)
{
    // Unlike a QTimer, interval 0 means the timer does not fire.
    if (ms > 0) {
        m_heartbeatTimer->setInterval(ms);
        m_heartbeatTimer->start();
    } else {
        m_heartbeatTimer->stop();
        m_heartbeatTimer->setInterval(0);
    }
}

int WebForm::heartbeatInterval() const
{
    return m_heartbeatTimer->isActive() ? m_heartbeatTimer->interval() : 0;
}

void WebForm::onHeartbeatTick()
{
    // A tick while the last heartbeat still runs sends nothing; the view's closing ends the
    // one that runs.
    SendHeartbeat(m_context, *m_heartbeatTransfer, [this](bool answered) {
        if (answered)
            emit heartbeatAnswered();
        else
            emit heartbeatUnanswered();
    });
}

void WebForm::showStartPage()
{
    m_pages->show(ShownPage::startPage());
}

void WebForm::navigate(const QString &address, const QString &extraHeaders)
{
    m_pages->forget();
    startNavigation(address, extraHeaders);
}

void WebForm::startNavigation(const QString &address, const QString &extraHeaders)
{
    if (!m_preconnectLoading) {
        m_browser->navigate(address, extraHeaders);
        return;
    }
    // The last one asked for, as a browser's own would replace an earlier one.
    m_heldNavigation = std::pair{address, extraHeaders};
    if (!m_preconnectWait->isActive())
        m_preconnectWait->start();
}

void WebForm::startHeldNavigation()
{
    m_preconnectWait->stop();
    if (const auto held = std::exchange(m_heldNavigation, std::nullopt))
        m_browser->navigate(held->first, held->second);
}

void WebForm::preconnect(const QString &serviceRoot)
{
    const QUrl root(serviceRoot);
    // The service's site, so its page process starts; the fragment tells this page's end from
    // the end of a page of the service.
    m_preconnectUrl = root;
    m_preconnectUrl.setFragment(QStringLiteral("preconnect"));
    m_preconnectLoading = true;
    m_browser->setHtml(QStringLiteral("<!DOCTYPE html><link rel=\"preconnect\" href=\"%1\">")
                           .arg(root.toString(QUrl::FullyEncoded).toHtmlEscaped()),
                       m_preconnectUrl);
}

void WebForm::onPageLoaded(const QUrl &url)
{
    // The preconnect page is no page of the service.
    if (!m_preconnectUrl.isEmpty() &&
        (url == m_preconnectUrl ||
         (m_preconnectLoading && url.scheme() == QLatin1String("data")))) {
        const QUrl entry = m_browser->history()->currentItem().url();
        if (!BrowserPage::isWebAddress(entry))
            m_preconnectEntry = entry;
        if (std::exchange(m_preconnectLoading, false))
            // Not inside the browser's report of this end, which clears its state afterwards.
            QTimer::singleShot(0, this, &WebForm::startHeldNavigation);
        return;
    }
    m_browser->setContextMenuHandler([this] { return answerContextMenu(); });
    m_documentBound = true;
}

bool WebForm::answerContextMenu()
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
    add(QKeySequence::ZoomIn, [this] { zoomSteps(1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomSteps(1); });
    add(QKeySequence::ZoomOut, [this] { zoomSteps(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_browser->setZoomFactor(1.0); });
    add(QKeySequence::Refresh, [this] { m_browser->browserPage()->retry(Initiative::User); });
    add(QKeySequence::Find, [this] {
        placeFindBar();
        m_findBar->open();
    });
    add(QKeySequence::Print, [this] { m_printer->print(); });
    add(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goInHistory(-1); });
    add(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { goInHistory(1); });
}

void WebForm::zoomSteps(int steps)
{
    for (; steps > 0; --steps)
        zoomBy(ZoomStep);
    for (; steps < 0; ++steps)
        zoomBy(1 / ZoomStep);
}

void WebForm::goInHistory(int direction)
{
    QWebEngineHistory *history = m_browser->history();
    if (direction < 0) {
        // The preconnect page was never the user's.
        if (!history->canGoBack() ||
            (!m_preconnectEntry.isEmpty() && history->backItem().url() == m_preconnectEntry))
            return;
        m_browser->browserPage()->markNextLoadAsTheUsers();
        m_browser->triggerPageAction(QWebEnginePage::Back);
    } else if (direction > 0 && history->canGoForward()) {
        m_browser->browserPage()->markNextLoadAsTheUsers();
        m_browser->triggerPageAction(QWebEnginePage::Forward);
    }
}

void WebForm::resizeEvent(QResizeEvent *event)
{
    QMdiSubWindow::resizeEvent(event);
    placeFindBar();
}

void WebForm::placeFindBar()
{
    const QSize size = m_findBar->sizeHint();
    m_findBar->setGeometry(std::max(0, width() - size.width() - FindBarMargin), 0, size.width(),
                           size.height());
}

void WebForm::zoomBy(double factor)
{
    // The range that the browser accepts.
    m_browser->setZoomFactor(std::clamp(m_browser->zoomFactor() * factor, 0.25, 5.0));
}

} // namespace kelvo
