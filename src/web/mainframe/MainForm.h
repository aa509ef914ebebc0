// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/PageRecovery.h"
#include "net/TransferControl.h"
#include "PageCatalogue.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QEventLoopLocker;
class QFrame;
class QMdiArea;

namespace kelvo {

class AppContext;
class BrowserEngine;
class BrowserProfile;
class BrowserView;
class PageShower;
class WebForm;

// The main frame after sign-in: the menu bar of the page catalogue, the content view as its
// only child and the news strip along the bottom edge. It stays maximized, and its closing
// sends the quit notice: the closed frame leaves the screen at once but stays, and keeps the
// application's event loop running, until the notice has ended; then it goes (when it is to
// be deleted on close) and the program can end.
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    // The quit notice's transfer control waits transferTimeoutMs at most.
    MainForm(AppContext &context, BrowserEngine &engine, QWidget *parent = nullptr,
             int transferTimeoutMs = TransferControl::DefaultTimeoutMs);
    ~MainForm() override;

    // The content view and the news strip on the profile, hidden, with nothing of the service
    // requested yet: the frame can be made while the user types at the sign-in window. With
    // warm, their pages start the browser's page processes.
    void prepare(BrowserProfile &profile, bool warm);
    enum class LoadResult
    {
        Loaded,
        // Another copy holds the single-instance name: the box was shown and nothing else
        // done. The caller ends the program at once.
        AnotherCopyRuns,
    };
    // Takes the single-instance name (again, when takeName() took it already), then the start
    // page and the news strip; the views are made now unless prepare() made them.
    [[nodiscard]] LoadResult load();
    // The load, and the frame shown once both pages have sent their requests and the start
    // page's answer has come (or after a short wait at the latest); then shown is called. The
    // browser starts a navigation, and takes in its answer, in turns of this event loop: a frame
    // mapped and drawn first would hold both back until it had been drawn, where the page's
    // renderer can work on the answer while the frame is mapped. Not shown when it was closed
    // meanwhile; the program does not end for want of a window while it waits.
    [[nodiscard]] LoadResult loadAndShow(std::function<void()> shown = {});
    // The single-instance name alone, before anything of the profile is opened.
    [[nodiscard]] LoadResult takeName();
    bool isLoaded() const { return m_loaded; }
    void keepMaximized();
    // Sends the quit notice; the frame stays, out of sight, until it has ended.
    void unload();

    // A menu choice: the content view shows the item's page of the catalogue.
    void showCataloguePage(MenuItem item);

    // The content view and the news strip exist once the load has passed the guard.
    WebForm *webForm() const { return m_webForm; }
    BrowserView *newsStrip() const { return m_newsStrip; }
    PageShower *newsStripPages() const { return m_newsPages; }
    QMdiArea *workArea() const { return m_workArea; }
    QWidget *newsPanel() const { return m_newsPanel; }
    QFrame *statusStrip() const { return m_statusStrip; }
    // What brings each view back from its notice by itself.
    PageRecovery *contentRecovery() const { return m_contentRecovery; }
    PageRecovery *newsStripRecovery() const { return m_newsRecovery; }
    TransferControl &quitNoticeTransfer() const { return *m_quitNoticeTransfer; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    LoadResult load(bool showWhenSent, std::function<void()> shown);
    void showOnceStartPageAnswered(std::function<void()> shown);
    void buildMenu();
    // Tells the views' recoveries whether the frame is on the screen.
    void tellFrameShown();
    void watchNetwork();
    void quitNoticeEnded();
    void finishClosing();

    AppContext &m_context;
    BrowserEngine &m_engine;
    QMdiArea *m_workArea = nullptr;
    QWidget *m_newsPanel = nullptr;
    QFrame *m_statusStrip = nullptr;
    BrowserView *m_newsStrip = nullptr;
    PageShower *m_newsPages = nullptr;
    QPointer<PageRecovery> m_contentRecovery;
    QPointer<PageRecovery> m_newsRecovery;
    TransferControl *m_quitNoticeTransfer = nullptr;
    WebForm *m_webForm = nullptr;
    bool m_unloading = false;
    bool m_loaded = false;
    // Held while the quit notice runs: the last window's closing does not end the program then.
    std::unique_ptr<QEventLoopLocker> m_programRuns;
    bool m_deleteAfterNotice = false;
    bool m_noticeSent = false;
    bool m_profileClosing = false;
};

} // namespace kelvo
