// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MainFrameLoader.h"

#include "MainFrameInterface.h"
#include "ModuleLog.h"
#include "widgets/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

QT_BEGIN_NAMESPACE
// QtGui's shared context (private, exported). Qt WebEngine takes it when its first object is
// made and crashes without it, so it must exist before the module is loaded.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace kelvo {

Q_LOGGING_CATEGORY(lcModule, "kelvo.module", QtWarningMsg)

void endProgramAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

MainFrameLoader::MainFrameLoader(AppContext &context, const QString &modulePath, QObject *parent)
    : QObject(parent), m_context(context), m_modulePath(modulePath)
{}

MainFrameLoader::~MainFrameLoader()
{
    // The frame, its pages and the browser profile go while the application still runs; the
    // module's code stays mapped until the process ends.
    m_module.reset();
}

QString MainFrameLoader::defaultModulePath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(KELVO_MAINFRAME_MODULE_NAME);
    QString beside = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QFileInfo(dir + QStringLiteral("/" KELVO_MAINFRAME_MODULE_DIR "/") + name)
        .absoluteFilePath();
}

void MainFrameLoader::ensureShareContext()
{
    if (qt_gl_global_share_context())
        return;
    // Owned by the application, as QGuiApplication owns the one it makes itself for
    // AA_ShareOpenGLContexts; where no OpenGL can be made, or none but a software one, the
    // browser draws in software but still wants the context set.
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!m_openGLOff)
        context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [context] {
        if (qt_gl_global_share_context() == context)
            qt_gl_set_global_share_context(nullptr);
    });
}

bool MainFrameLoader::load()
{
    if (m_module)
        return true;
    ensureShareContext();
    auto library = std::make_unique<QLibrary>(m_modulePath);
    // Everything the module needs is resolved now, so a mismatch fails here and not halfway
    // through the main frame's load.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        qCWarning(lcModule).noquote()
            << "the main frame module cannot be loaded:" << library->errorString();
        return false;
    }
    const auto entry =
        reinterpret_cast<KelvoMainFrameEntry>(library->resolve(KELVO_MAINFRAME_ENTRY));
    if (!entry) {
        qCWarning(lcModule).noquote() << "the main frame module" << library->fileName()
                                      << "has no entry" << KELVO_MAINFRAME_ENTRY;
        library->unload();
        return false;
    }
    std::unique_ptr<MainFrameModuleInterface> module(entry(MainFrameInterfaceVersion, m_context));
    if (!module) {
        qCWarning(lcModule).noquote()
            << "the main frame module" << library->fileName() << "refused interface version"
            << MainFrameInterfaceVersion << "(built for another version)";
        library->unload();
        return false;
    }
    qCDebug(lcModule).noquote() << "main frame module loaded from" << library->fileName();
    m_library = std::move(library);
    m_module = std::move(module);
    return true;
}

void MainFrameLoader::inNextTurn(void (MainFrameLoader::*step)())
{
    QTimer::singleShot(0, this, step);
}

void MainFrameLoader::warmUpContext()
{
    if (m_frameShown)
        return;
    ensureShareContext();
    inNextTurn(&MainFrameLoader::warmUpModule);
}

void MainFrameLoader::warmUpModule()
{
    if (!m_frameShown && load())
        inNextTurn(&MainFrameLoader::warmUpPage);
}

void MainFrameLoader::warmUpPage()
{
    if (!m_frameShown && m_module)
        m_module->warmUp();
}

void MainFrameLoader::warmUpAfterFirstPaint(QWidget *window)
{
    if (m_warmUpStarted || !window)
        return;
    m_warmUpStarted = true;
    afterFirstPaint(window, this, [this] { warmUpContext(); });
}

bool MainFrameLoader::showMainFrame()
{
    if (!load())
        return false;
    m_frameShown = true;
    if (m_module->showMainFrame() == MainFrameShown::AnotherCopyRuns)
        endSecondCopy();
    return true;
}

void MainFrameLoader::endSecondCopy()
{
    if (m_endProgram)
        m_endProgram();
    else
        endProgramAtOnce();
}

} // namespace kelvo
