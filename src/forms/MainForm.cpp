#include "MainForm.h"

#include "platform/BrowserPage.h"
#include "platform/BrowserProfile.h"
#include "platform/BrowserView.h"
#include "platform/BrowserWarmUp.h"
#include "platform/Inet.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "platform/VbMutex.h"
#include "resources/ProgramIcon.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/SoftConst.h"
#include "WebForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMdiArea>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace kelvo {
namespace {

constexpr double Picture1Height = 495;
constexpr double StatusBar1Height = 30;
constexpr double GundongDesignWidth = 18630;

// "End" of the refused copy: no window unloads, nothing more is sent.
[[noreturn]] void endProgramAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

void fill(QWidget *panel, QPalette::ColorRole role)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

} // namespace

MainForm::MainForm(QWidget *parent, int transferTimeoutMs) : QMainWindow(parent)
{
    setWindowTitle(SoftConst::FrameCaption);
    setWindowIcon(programIcon());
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

    m_picture1 = new QWidget(client);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setFixedHeight(twips::toPixels(Picture1Height));
    fill(m_picture1, QPalette::WindowText);
    layout->addWidget(m_picture1);

    m_statusBar1 = new QFrame(client);
    m_statusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar1->setFrameShape(QFrame::Box);
    m_statusBar1->setFrameShadow(QFrame::Plain);
    m_statusBar1->setFixedHeight(twips::toPixels(StatusBar1Height));
    fill(m_statusBar1, QPalette::Button);
    layout->addWidget(m_statusBar1);

    setCentralWidget(client);

    m_inetout = new Inet(m_picture1, transferTimeoutMs);
    m_inetout->setObjectName(QStringLiteral("Inetout"));

    buildMenu();
}

MainForm::~MainForm()
{
    // Views and pages go before the browser profile.
    delete m_gundong;
    delete m_webForm;
}

void MainForm::buildMenu()
{
    using Handler = void (MainForm::*)();
    static const Handler handlers[] = {
        &MainForm::zhengce_Click, &MainForm::YuJin_Click,   &MainForm::ShiZhan_Click,
        &MainForm::CaoPan_Click,  &MainForm::LeiDa_Click,   &MainForm::LieGu1_Click,
        &MainForm::LieGu2_Click,  &MainForm::LeiGu_Click,   &MainForm::JieMi_Click,
        &MainForm::Zhanji_Click,  &MainForm::YouJian_Click, &MainForm::SheZhi_Click,
        &MainForm::BangZhu_Click,
    };
    const QList<CatalogueRow> &rows = PageCatalogue::menuRows();
    static_assert(std::size(handlers) == 13);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QAction *action = menuBar()->addAction(rows.at(i).caption);
        action->setObjectName(rows.at(i).item);
        connect(action, &QAction::triggered, this, handlers[i]);
    }
}

void MainForm::MDIForm_Load()
{
    const MutexResult mutex = CreateMutexA(SoftConst::AppTitle);
    if (mutex.lastError == ERROR_ALREADY_EXISTS) {
        MsgBoxInformation(QApplication::activeWindow(), SoftConst::MsgAlreadyRunning,
                          SoftConst::NoticeCaption);
        endProgramAtOnce();
    }

    // A copy at its sign-in window that warmed the profile lets go of it now.
    BrowserWarmUp::awaitOtherCopies();
    m_profile = BrowserProfile::acquire();
    m_webForm = new WebForm(m_profile);
    m_workArea->addSubWindow(m_webForm);
    m_webForm->setTimer1Interval(10000);

    const QSizeF screen = m_webForm->PlaceContentWindow();
    const CatalogueRow &start = PageCatalogue::startPage();
    m_webForm->WebBrowser()->Navigate(StampedAddress(start.path), start.headers);
    m_webForm->PlaceContentBrowser(screen);
    m_webForm->show();

    m_gundong = new BrowserView(m_profile->profile(), m_picture1);
    m_gundong->setObjectName(QStringLiteral("gundong"));
    m_gundong->setGeometry(twips::rect(0, 0, GundongDesignWidth, Picture1Height));
    const float screenWidth = static_cast<float>(twips::screenSize().width());
    m_gundong->resize(twips::toPixels(screenWidth), m_gundong->height());
    // A headline that the user opens belongs in the content view: 33 pixels hold no article.
    // The strip's own turning to its next page stays in the strip.
    // A strip whose page stopped loads itself again once before it shows the notice.
    m_gundong->browserPage()->setLinkTarget(m_webForm->WebBrowser()->page(),
                                            m_profile->userActions());
    m_gundong->browserPage()->setReloadsAfterStop(1);
    m_gundong->Navigate(StampedAddress(QStringLiteral("SmallNews.asp")));
}

void MainForm::MDIForm_Resize()
{
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized)))
        setWindowState(Qt::WindowMaximized);
}

void MainForm::MDIForm_Unload()
{
    // No heartbeat may start beneath the quit notice and hold up the closing.
    if (m_webForm)
        m_webForm->setTimer1Interval(0);
    SendQuitNotice(*m_inetout);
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
    // Its pages end with it: none may show a box or play on behind the user's back.
    for (BrowserView *view : {m_gundong, m_webForm ? m_webForm->WebBrowser() : nullptr}) {
        if (view)
            view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    }
    MDIForm_Unload();
    event->accept();
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        MDIForm_Resize();
}

void MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    MDIForm_Resize();
}

void MainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    MDIForm_Resize();
}

void MainForm::ShowCataloguePage(MenuItem item)
{
    if (m_webForm)
        m_webForm->ShowCataloguePage(item);
}

void MainForm::zhengce_Click()
{
    ShowCataloguePage(MenuItem::zhengce);
}
void MainForm::YuJin_Click()
{
    ShowCataloguePage(MenuItem::YuJin);
}
void MainForm::ShiZhan_Click()
{
    ShowCataloguePage(MenuItem::ShiZhan);
}
void MainForm::CaoPan_Click()
{
    ShowCataloguePage(MenuItem::CaoPan);
}
void MainForm::LeiDa_Click()
{
    ShowCataloguePage(MenuItem::LeiDa);
}
void MainForm::LieGu1_Click()
{
    ShowCataloguePage(MenuItem::LieGu1);
}
void MainForm::LieGu2_Click()
{
    ShowCataloguePage(MenuItem::LieGu2);
}
void MainForm::LeiGu_Click()
{
    ShowCataloguePage(MenuItem::LeiGu);
}
void MainForm::JieMi_Click()
{
    ShowCataloguePage(MenuItem::JieMi);
}
void MainForm::Zhanji_Click()
{
    ShowCataloguePage(MenuItem::Zhanji);
}
void MainForm::YouJian_Click()
{
    ShowCataloguePage(MenuItem::YouJian);
}
void MainForm::SheZhi_Click()
{
    ShowCataloguePage(MenuItem::SheZhi);
}
void MainForm::BangZhu_Click()
{
    ShowCataloguePage(MenuItem::BangZhu);
}

} // namespace kelvo
