// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MainFrameModule.h"

#include "MainFrameInterface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QTimer>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
// QtGui's shared context (private, exported). Qt WebEngine takes it when its first object is
// made and crashes without it, so it must exist before the module is loaded.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace kelvo::MainFrameModule {
namespace {

struct Loaded
{
    std::unique_ptr<QLibrary> library;
    std::unique_ptr<MainFrameModuleInterface> module;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

QString &pathForTesting()
{
    static QString path;
    return path;
}

QOpenGLContext *s_shareContext = nullptr;
bool s_frameShown = false;

void releaseShareContext()
{
    // Runs after Qt WebEngine's own clean-up, which was registered later.
    if (s_shareContext && qt_gl_global_share_context() == s_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete s_shareContext;
    s_shareContext = nullptr;
}

void ensureShareContext()
{
    if (qt_gl_global_share_context())
        return;
    s_shareContext = new QOpenGLContext;
    s_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // As QGuiApplication does for AA_ShareOpenGLContexts: where no OpenGL can be made, the
    // browser draws in software but still wants the context set.
    s_shareContext->create();
    qt_gl_set_global_share_context(s_shareContext);
    qAddPostRoutine(releaseShareContext);
}

bool load()
{
    Loaded &state = loaded();
    if (state.module)
        return true;
    ensureShareContext();
    auto library = std::make_unique<QLibrary>(modulePath());
    // Everything the module needs is resolved now, so a mismatch fails here and not halfway
    // through the main frame's load.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load())
        return false;
    const auto entry =
        reinterpret_cast<KelvoMainFrameEntry>(library->resolve(KELVO_MAINFRAME_ENTRY));
    std::unique_ptr<MainFrameModuleInterface> module(entry ? entry(MainFrameInterfaceVersion)
                                                           : nullptr);
    if (!module) {
        library->unload();
        return false;
    }
    state = {std::move(library), std::move(module)};
    return true;
}

void inNextTurn(void (*step)())
{
    QTimer::singleShot(0, QCoreApplication::instance(), step);
}

void warmUpPage()
{
    if (!s_frameShown && loaded().module)
        loaded().module->warmUp();
}

void warmUpModule()
{
    if (!s_frameShown && load())
        inNextTurn(warmUpPage);
}

void warmUpContext()
{
    if (s_frameShown)
        return;
    ensureShareContext();
    inNextTurn(warmUpModule);
}

class FirstPaintWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The next turn comes after this paint has reached the screen.
            inNextTurn(warmUpContext);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void warmUpAfterFirstPaint(QWidget *window)
{
    static bool started = false;
    if (started || !window)
        return;
    started = true;
    window->installEventFilter(new FirstPaintWatch(QCoreApplication::instance()));
}

bool showMainFrame()
{
    if (!load())
        return false;
    s_frameShown = true;
    loaded().module->showMainFrame();
    return true;
}

bool isLoaded()
{
    return loaded().module != nullptr;
}

QString modulePath()
{
    if (!pathForTesting().isEmpty())
        return pathForTesting();
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(KELVO_MAINFRAME_MODULE_NAME);
    const QString beside = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QFileInfo(dir + QStringLiteral("/" KELVO_MAINFRAME_MODULE_DIR "/") + name)
        .absoluteFilePath();
}

void setModulePathForTesting(const QString &path)
{
    pathForTesting() = path;
}

} // namespace kelvo::MainFrameModule
