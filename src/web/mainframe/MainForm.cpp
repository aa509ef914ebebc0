// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MainForm.h"

#include "AppContext.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserLogging.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "browser/PageRecovery.h"
#include "browser/PageRequestWatch.h"
#include "lock/SingleInstanceLock.h"
#include "MessagePresenter.h"
#include "net/TransferControl.h"
#include "PageShower.h"
#include "service/AccountRequests.h"
#include "service/Texts.h"
#include "WebForm.h"
#include "widgets/ProgramIcon.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoopLocker>
#include <QFrame>
#include <QMdiArea>
#include <QMenuBar>
#include <QNetworkInformation>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>

#include <utility>

namespace kelvo {
namespace {

constexpr double NewsPanelHeight = 495;
constexpr double StatusStripHeight = 30;
constexpr double NewsStripDesignWidth = 18630;
// How long a loaded frame waits at most for its pages' requests and the start page's answer
// before it shows all the same.
constexpr int ShowWaitMs = 250;

void fill(QWidget *panel, QPalette::ColorRole role)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

} // namespace

MainForm::MainForm(AppContext &context, BrowserEngine &engine, QWidget *parent,
                   int transferTimeoutMs)
    : QMainWindow(parent), m_context(context), m_engine(engine)
{
    setWindowTitle(Texts::FrameCaption);
    setWindowIcon(programWindowIcon());
    resize(twips::toPixels(14280), twips::toPixels(8595));
    setWindowState(Qt::WindowMaximized);

    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The work area keeps Qt's workspace colour; an oversized content view is clipped, as
    // it was sized from the screen, not from the work area.
    m_workArea = new QMdiArea(client);
    m_workArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_workArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_workArea, 1);

    m_newsPanel = new QWidget(client);
    m_newsPanel->setObjectName(QStringLiteral("newsPanel"));
    m_newsPanel->setFixedHeight(twips::toPixels(NewsPanelHeight));
    fill(m_newsPanel, QPalette::WindowText);
    layout->addWidget(m_newsPanel);

    m_statusStrip = new QFrame(client);
    m_statusStrip->setObjectName(QStringLiteral("statusStrip"));
    m_statusStrip->setFrameShape(QFrame::Box);
    m_statusStrip->setFrameShadow(QFrame::Plain);
    m_statusStrip->setFixedHeight(twips::toPixels(StatusStripHeight));
    fill(m_statusStrip, QPalette::Button);
    layout->addWidget(m_statusStrip);

    setCentralWidget(client);

    m_quitNoticeTransfer = new TransferControl(context.network(), m_newsPanel, transferTimeoutMs);
    m_quitNoticeTransfer->setObjectName(QStringLiteral("quitNoticeTransfer"));

    buildMenu();
}

MainForm::~MainForm()
{
    // Views and pages go before the browser profile.
    delete m_newsStrip;
    delete m_webForm;
}

void MainForm::buildMenu()
{
    // The rows stand in the order of the menu items.
    const QList<CatalogueRow> &rows = PageCatalogue::menuRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QAction *action = menuBar()->addAction(rows.at(i).caption);
        action->setObjectName(rows.at(i).item);
        const auto item = static_cast<MenuItem>(i);
        connect(action, &QAction::triggered, this, [this, item] { showCataloguePage(item); });
    }
}

MainForm::LoadResult MainForm::takeName()
{
    // A lock that cannot be had for any other reason lets the copy run without the guard.
    if (m_context.singleInstanceLock().take(Texts::AppTitle) ==
        SingleInstanceLock::Result::HeldElsewhere) {
        m_context.messages().information(QApplication::activeWindow(), Texts::MsgAlreadyRunning,
                                         Texts::NoticeCaption);
        return LoadResult::AnotherCopyRuns;
    }
    return LoadResult::Loaded;
}

MainForm::LoadResult MainForm::load()
{
    return load(false, {});
}

MainForm::LoadResult MainForm::loadAndShow(std::function<void()> shown)
{
    return load(true, std::move(shown));
}

MainForm::LoadResult MainForm::load(bool showWhenSent, std::function<void()> shown)
{
    if (takeName() == LoadResult::AnotherCopyRuns)
        return LoadResult::AnotherCopyRuns;

    m_loaded = true;
    BrowserProfile &profile = m_engine.profile();
    prepare(profile, false);
    if (showWhenSent)
        showOnceStartPageAnswered(std::move(shown));
    // The service's pages fetch their icons as any page does.
    m_webForm->browser()->settings()->resetAttribute(QWebEngineSettings::AutoLoadIconsForPage);
    m_webForm->setHeartbeatInterval(10000);

    const QSizeF screen = m_webForm->placeContentWindow();
    m_webForm->showStartPage();
    m_webForm->placeContentBrowser(screen);
    m_webForm->show();

    const float screenWidth = static_cast<float>(twips::screenSize().width());
    m_newsStrip->resize(twips::toPixels(screenWidth), m_newsStrip->height());
    m_newsPages->show(ShownPage::newsStrip());
    // After the pages have started: the system's network information may take a moment.
    QTimer::singleShot(0, this, &MainForm::watchNetwork);
    return LoadResult::Loaded;
}

void MainForm::showOnceStartPageAnswered(std::function<void()> shown)
{
    struct Wait
    {
        // Nothing ends the program for want of a window meanwhile.
        std::unique_ptr<QEventLoopLocker> programRuns = std::make_unique<QEventLoopLocker>();
        QDeadlineTimer deadline{ShowWaitMs};
        QTimer rest;
        QMetaObject::Connection answer;
        bool answered = false;
        bool done = false;
        std::function<void()> shown;
    };
    auto wait = std::make_shared<Wait>();
    wait->shown = std::move(shown);
    QWebEnginePage *startPage = m_webForm->browser()->page();
    const auto showNow = [this, wait](const char *waitedFor) {
        if (std::exchange(wait->done, true))
            return;
        // What holds the wait lets go of it (it goes with the frame at the latest).
        disconnect(wait->answer);
        wait->rest.stop();
        wait->rest.disconnect();
        if (waitedFor)
            qCDebug(lcBrowser) << "no" << waitedFor << "within" << ShowWaitMs
                               << "ms; the frame shows all the same";
        const auto programRuns = std::move(wait->programRuns);
        if (m_unloading)
            return;
        show();
        if (const auto shown = std::exchange(wait->shown, {}))
            shown();
    };
    // The start page's document replaces the warm page once its answer is in.
    wait->answer =
        connect(startPage, &QWebEnginePage::urlChanged, this, [wait] { wait->answered = true; });
    PageRequestWatch::watch({startPage, m_newsStrip->page()}, ShowWaitMs, this,
                            [this, wait, startPage, showNow](PageRequestWatch::Outcome outcome) {
                                if (outcome == PageRequestWatch::Outcome::TimedOut)
                                    return showNow("request of both pages");
                                if (wait->answered)
                                    return showNow(nullptr);
                                disconnect(wait->answer);
                                wait->answer = connect(startPage, &QWebEnginePage::urlChanged, this,
                                                       [showNow] { showNow(nullptr); });
                                wait->rest.setSingleShot(true);
                                connect(&wait->rest, &QTimer::timeout, this,
                                        [showNow] { showNow("answer of the start page"); });
                                wait->rest.start(
                                    int(qMax<qint64>(0, wait->deadline.remainingTime())));
                            });
}

void MainForm::prepare(BrowserProfile &profile, bool warm)
{
    if (m_webForm)
        return;
    m_webForm = new WebForm(m_context, m_engine, profile.profile());
    m_workArea->addSubWindow(m_webForm);

    m_newsStrip = new BrowserView(m_engine, profile.profile(), m_newsPanel);
    m_newsStrip->setObjectName(QStringLiteral("newsStrip"));
    m_newsStrip->setGeometry(twips::rect(0, 0, NewsStripDesignWidth, NewsPanelHeight));
    // A headline that the user opens belongs in the content view: 33 pixels hold no article.
    // The strip's own turning to its next page stays in the strip.
    // A strip whose page stopped loads itself again once before it shows the notice.
    m_newsStrip->browserPage()->setLinkTarget(m_webForm->browser()->page(), profile.userActions());
    m_newsStrip->browserPage()->setReloadsAfterStop(1);
    m_newsPages = new PageShower(m_context, m_newsStrip);
    m_contentRecovery = new PageRecovery(m_webForm->browser()->browserPage());
    m_newsRecovery = new PageRecovery(m_newsStrip->browserPage());
    for (PageRecovery *recovery : {m_contentRecovery.data(), m_newsRecovery.data()}) {
        connect(m_webForm, &WebForm::heartbeatAnswered, recovery, &PageRecovery::heartbeatAnswered);
        connect(m_webForm, &WebForm::heartbeatUnanswered, recovery,
                &PageRecovery::heartbeatUnanswered);
    }
    tellFrameShown();
    if (warm) {
        // The preconnect page stands at the service's address, where the browser would fetch
        // its icon: a request that nobody made, before anyone has signed in.
        m_webForm->browser()->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage,
                                                       false);
        // At their places before their first pages: the browser takes a hidden view's size
        // with its page, and a view resized only when the frame shows would have its first
        // page laid out at the design size first. The load places them again, as ever.
        m_webForm->placeContentBrowser(m_webForm->placeContentWindow());
        m_newsStrip->resize(twips::toPixels(static_cast<float>(twips::screenSize().width())),
                            m_newsStrip->height());
        m_webForm->preconnect(m_context.serviceRoot());
        m_newsStrip->setHtml(QString());
        // The frame's window is made when it shows, not here: with a hidden frame's window made
        // early, a copy that signed in meanwhile found the warm profile's files still in use
        // far more often.
    }
}

void MainForm::keepMaximized()
{
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized)))
        setWindowState(Qt::WindowMaximized);
}

void MainForm::unload()
{
    // No heartbeat may start beneath the quit notice and hold up the closing.
    if (m_webForm)
        m_webForm->setHeartbeatInterval(0);
    if (!m_programRuns)
        m_programRuns = std::make_unique<QEventLoopLocker>();
    SendQuitNotice(m_context, *m_quitNoticeTransfer, [this] { quitNoticeEnded(); });
}

void MainForm::quitNoticeEnded()
{
    // With the last window closed, the program ends now; with the notice's transfer at its
    // deadline at the latest.
    m_noticeSent = true;
    finishClosing();
}

void MainForm::finishClosing()
{
    if (!m_noticeSent || m_profileClosing)
        return;
    m_programRuns.reset();
    if (m_deleteAfterNotice)
        deleteLater();
}

void MainForm::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        // The first close request is still sending the quit notice and will finish the job.
        event->ignore();
        return;
    }
    m_unloading = true;
    // The closed frame leaves the screen at once; the notice is waited for out of sight.
    hide();
    // Out of sight, the copy lets go of what a copy started now needs: its pages end (none may
    // show a box or play on behind the user's back), the browser profile closes its files and
    // the single-instance name is free. The quit notice takes the session cookie from the
    // context's jar.
    if (m_webForm)
        m_webForm->setHeartbeatInterval(0);
    delete std::exchange(m_newsStrip, nullptr);
    delete std::exchange(m_webForm, nullptr);
    // The frame, and with it the notice's transfer, stays until the notice has ended and the
    // profile has closed its files.
    m_deleteAfterNotice = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_loaded) {
        m_profileClosing = true;
        m_engine.closeProfile([this, alive = QPointer<MainForm>(this), &context = m_context] {
            context.singleInstanceLock().release(Texts::AppTitle);
            if (!alive)
                return;
            m_profileClosing = false;
            finishClosing();
        });
    }
    unload();
    event->accept();
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        keepMaximized();
        tellFrameShown();
    }
}

void MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepMaximized();
}

void MainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    keepMaximized();
    tellFrameShown();
}

void MainForm::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    tellFrameShown();
}

void MainForm::tellFrameShown()
{
    const bool shown = isVisible() && !(windowState() & Qt::WindowMinimized);
    for (PageRecovery *recovery : {m_contentRecovery.data(), m_newsRecovery.data()}) {
        if (recovery)
            recovery->setFrameShown(shown);
    }
}

void MainForm::watchNetwork()
{
    // Where the system tells of the network (NetworkManager, GLib's monitor), its coming back
    // is a sign for the views; without it they wait for the heartbeat or for their time.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCDebug(lcBrowser) << "nothing tells of the network's reachability here";
        return;
    }
    QNetworkInformation *network = QNetworkInformation::instance();
    const auto tell = [this](QNetworkInformation::Reachability reachability) {
        // The service may stand in the local site as well as out on the internet.
        const bool reachable = reachability == QNetworkInformation::Reachability::Site ||
                               reachability == QNetworkInformation::Reachability::Online;
        for (PageRecovery *recovery : {m_contentRecovery.data(), m_newsRecovery.data()}) {
            if (recovery)
                recovery->setNetworkOnline(reachable);
        }
    };
    tell(network->reachability());
    connect(network, &QNetworkInformation::reachabilityChanged, this, tell);
}

void MainForm::showCataloguePage(MenuItem item)
{
    if (m_webForm)
        m_webForm->showCataloguePage(item);
}

} // namespace kelvo
