// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "PageCatalogue.h"

#include <QMdiSubWindow>
#include <QSizeF>
#include <QUrl>

#include <optional>
#include <utility>

class QTimer;
class QWebEngineProfile;

namespace kelvo {

class AppContext;
class BrowserEngine;
class BrowserView;
class FindBar;
class PagePrinter;
class PageShower;
class TransferControl;

// The content view: the borderless child of the main frame that shows one page of the
// service at a time and carries the heartbeat timer. Its keys, the browser control's of old:
// Ctrl+F finds, Ctrl+P prints, Ctrl+= / Ctrl+- / Ctrl+0 and Ctrl+wheel zoom (the zoom stays for
// the run, from page to page), Alt+Left / Alt+Right and the mouse's back and forward buttons
// go through the view's history (Backspace does not: it lost what users had typed).
class WebForm : public QMdiSubWindow
{
    Q_OBJECT
public:
    // The browser shows the pages of profile (the engine's persistent one).
    WebForm(AppContext &context, BrowserEngine &engine, QWebEngineProfile *profile,
            QWidget *parent = nullptr);
    ~WebForm() override;

    // Places the view by the screen size and returns that size (W, H) in twips.
    QSizeF placeContentWindow();
    void placeContentBrowser(QSizeF screen);
    void showCataloguePage(MenuItem item);
    // The start page with its headers, as the frame's load opens it.
    void showStartPage();
    // An address of the caller's: the view shows no page of the catalogue then.
    void navigate(const QString &address, const QString &extraHeaders = QString());
    // What the view shows, composed afresh when it is tried again.
    PageShower &pages() const { return *m_pages; }
    // While the user types at the sign-in window: an empty page at the service's address, so
    // the page process for the service's site is running when the first page is asked for. Its
    // preconnect hint opens no connection in this Qt WebEngine, and nothing else of it asks the
    // service for anything. Its load binds nothing. A page asked for while it loads is started
    // once it has stood (a few seconds at most): superseded half-way, the browser may report its
    // end for the page asked for and nothing of that page's own load, which then never binds.
    void preconnect(const QString &serviceRoot);

    // 0 (or less) keeps the timer from firing at all.
    void setHeartbeatInterval(int ms);
    int heartbeatInterval() const;

    BrowserView *browser() const { return m_browser; }
    FindBar *findBar() const { return m_findBar; }
    PagePrinter *printer() const { return m_printer; }
    // Back (-1) or forward (+1) in the view's history; never back onto the preconnect page.
    void goInHistory(int direction);
    // One step of zoom per notch, in (positive) or out.
    void zoomSteps(int steps);
    TransferControl &heartbeatTransfer() const { return *m_heartbeatTransfer; }
    // Whether a completed download has bound the document shown (M_Dom).
    bool documentBound() const { return m_documentBound; }

    void onHeartbeatTick();
    void onPageLoaded(const QUrl &url);
    bool answerContextMenu();

signals:
    // A heartbeat got an answer of any kind from the service (one that failed or timed out
    // got none): after a silence, a sign that the service is back.
    void heartbeatAnswered();
    // A heartbeat that went got no answer (failed or timed out).
    void heartbeatUnanswered();

protected:
    // The view has no close box of its own: it closes only with the main frame.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addShortcuts();
    void zoomBy(double factor);
    void placeFindBar();
    // Navigates now, or once the preconnect page has stood.
    void startNavigation(const QString &address, const QString &extraHeaders);
    void startHeldNavigation();

    AppContext &m_context;
    BrowserView *m_browser = nullptr;
    PageShower *m_pages = nullptr;
    FindBar *m_findBar = nullptr;
    PagePrinter *m_printer = nullptr;
    QTimer *m_heartbeatTimer = nullptr;
    TransferControl *m_heartbeatTransfer = nullptr;
    bool m_documentBound = false;
    // Where the preconnect page stands: an address of its own, which no page of the service has.
    QUrl m_preconnectUrl;
    QUrl m_preconnectEntry; // its address as the view's history holds it (a data: address)
    bool m_preconnectLoading = false;
    QTimer *m_preconnectWait = nullptr;
    std::optional<std::pair<QString, QString>> m_heldNavigation; // address, extra headers
};

} // namespace kelvo
