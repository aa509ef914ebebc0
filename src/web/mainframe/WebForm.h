// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "PageCatalogue.h"

#include <QMdiSubWindow>
#include <QSizeF>

#include <memory>

class QTimer;

namespace kelvo {

class BrowserProfile;
class BrowserView;
class Inet;

// The content view: the borderless child of the main frame that shows one page of the
// service at a time and carries the heartbeat timer.
class WebForm : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit WebForm(std::shared_ptr<BrowserProfile> profile, QWidget *parent = nullptr);
    ~WebForm() override;

    // Places the view by the screen size and returns that size (W, H) in twips.
    QSizeF PlaceContentWindow();
    void PlaceContentBrowser(QSizeF screen);
    void ShowCataloguePage(MenuItem item);

    // 0 (or less) keeps the timer from firing at all.
    void setTimer1Interval(int ms);
    int timer1Interval() const;

    BrowserView *WebBrowser() const { return m_webBrowser; }
    Inet &Inet1() const { return *m_inet1; }
    // Whether a completed download has bound the document shown (M_Dom).
    bool documentBound() const { return m_documentBound; }

    void Timer1_Timer();
    void WebBrowser_DownloadComplete();
    bool M_Dom_oncontextmenu();

protected:
    // The view has no close box of its own: it closes only with the main frame.
    void closeEvent(QCloseEvent *event) override;

private:
    void addShortcuts();
    void zoomBy(double factor);

    std::shared_ptr<BrowserProfile> m_profile;
    BrowserView *m_webBrowser = nullptr;
    QTimer *m_timer1 = nullptr;
    Inet *m_inet1 = nullptr;
    bool m_documentBound = false;
};

} // namespace kelvo
