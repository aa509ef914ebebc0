// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The main frame module's entry: the one symbol it exports.
#include "AppContext.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserProfile.h"
#include "BrowserEnvironment.h"
#include "lock/SingleInstanceLock.h"
#include "mainframe/MainForm.h"
#include "MainFrameInterface.h"
#include "ModuleLog.h"
#include "service/Texts.h"
#include "widgets/FirstPaint.h"

#include <QEventLoopLocker>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

QT_BEGIN_NAMESPACE
// QtGui's shared context (private, exported), which the loader made before loading the module.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

using kelvo::AppContext;
using kelvo::BrowserEngine;
using kelvo::BrowserProfile;
using kelvo::lcModule;
using kelvo::MainForm;

// What the module made for the program: the browser engine, and the main frame once shown.
class MainFrameModule final : public kelvo::MainFrameModuleInterface
{
public:
    explicit MainFrameModule(AppContext &context) : m_context(context) {}
    ~MainFrameModule() override
    {
        // The frame, its views and pages go before the engine and its profile.
        delete m_frame;
    }

    void warmUp() override
    {
        // Where this copy may warm the persistent profile, the frame is made too, hidden, in
        // turns of its own so that typing never stalls: after "ok" it only starts its pages.
        if (!m_frame && engine().warmUp())
            QTimer::singleShot(0, &engine(), [this] { makeFrame(); });
    }
    kelvo::MainFrameShown showMainFrame() override
    {
        if (!m_frame)
            makeFrame();
        if (m_frame->isLoaded())
            return shown();
        // The name before the profile: a copy whose sign-in window warmed the profile lets go
        // of it once it sees the name held, and the frame's load (which finds the name taken
        // already) opens the profile after that. Another copy's name ends this one here, and
        // nothing of the profile is opened before the name is ours.
        if (m_frame->takeName() == MainForm::LoadResult::AnotherCopyRuns)
            return kelvo::MainFrameShown::AnotherCopyRuns;
        // While the other copy lets go, the sign-in window has closed and no window is on the
        // screen: the program waits for its frame instead of ending.
        auto waiting = std::make_shared<QEventLoopLocker>();
        engine().whenProfileReady(m_frame, [this, waiting] {
            // The name is this copy's: the load runs to its end, and starts the pages. The
            // frame shows once their requests have gone, while they load.
            if (m_frame->isLoaded())
                shown();
            else
                (void)m_frame->loadAndShow([this] {
                    // The hidden page goes once the frame has been drawn, not before.
                    kelvo::afterFirstPaint(m_frame, &engine(), [this] { endWarmUp(); });
                });
        });
        return kelvo::MainFrameShown::Shown;
    }

private:
    kelvo::MainFrameShown shown()
    {
        m_frame->show();
        endWarmUp();
        return kelvo::MainFrameShown::Shown;
    }

    // The frame holds the profile now.
    void endWarmUp() { engine().endWarmUp(); }

    BrowserEngine &engine()
    {
        if (!m_engine) {
            m_engine = std::make_unique<BrowserEngine>(m_context);
            // A frame made on a warm profile that another copy now needs goes with it.
            QObject::connect(m_engine.get(), &BrowserEngine::warmProfileLetGo, m_engine.get(),
                             [this] {
                                 if (m_frame && !m_frame->isLoaded())
                                     delete m_frame;
                             });
        }
        return *m_engine;
    }

    void makeFrame()
    {
        if (m_frame)
            return;
        m_frame = new MainForm(m_context, engine());
        m_frame->setAttribute(Qt::WA_DeleteOnClose);
        if (BrowserProfile *profile = engine().warmProfile())
            QTimer::singleShot(0, m_frame, [this, profile] {
                if (m_frame && !m_frame->isLoaded() && engine().warmProfile() == profile)
                    m_frame->prepare(*profile, true);
            });
    }

    AppContext &m_context;
    std::unique_ptr<BrowserEngine> m_engine;
    QPointer<MainForm> m_frame;
};

} // namespace

extern "C" Q_DECL_EXPORT kelvo::MainFrameModuleInterface *
kelvo_mainframe_entry(int version, kelvo::AppContext &context)
{
    if (version != kelvo::MainFrameInterfaceVersion) {
        qCWarning(lcModule) << "the program asks for interface version" << version
                            << "of the main frame module, which is built for version"
                            << kelvo::MainFrameInterfaceVersion;
        return nullptr;
    }
    // Before the browser's first object. Asked of Qt Quick, not put in the environment, which
    // every program that the desktop opens from here would inherit.
    if (kelvo::browserDrawsInSoftware(qt_gl_global_share_context())) {
        qCDebug(lcModule) << "the browser draws in software";
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return new MainFrameModule(context);
}
