// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <utility>

#include <unistd.h>

namespace kelvo {

namespace {

constexpr char SandboxSwitch[] = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr char FlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// Chromium's level of fatal messages.
constexpr char FatalOnly[] = "--log-level=3";
// Set by Qt WebEngine itself as it starts; it stays, as Qt leaves it.
constexpr char MesaCompression[] = "force_s3tc_enable";

// What the user's environment held before the program's switches went in. The environment is
// the process's own, so this record is as well.
struct UsersEnvironment
{
    bool sandboxSwitchOurs = false;
    bool flagsOurs = false;
    bool flagsSet = false;
    QByteArray flags;
};
UsersEnvironment usersEnvironment;

} // namespace

void prepareBrowserEnvironment()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(SandboxSwitch)) {
        qputenv(SandboxSwitch, "1");
        usersEnvironment.sandboxSwitchOurs = true;
    }
    // The browser's category as the rules (QT_LOGGING_RULES, qtlogging.ini) set it.
    const QLoggingCategory browser("kelvo.browser", QtWarningMsg);
    if (!usersEnvironment.flagsOurs && !browser.isDebugEnabled()) {
        usersEnvironment.flagsOurs = true;
        usersEnvironment.flagsSet = qEnvironmentVariableIsSet(FlagsVariable);
        usersEnvironment.flags = qgetenv(FlagsVariable);
        QByteArray flags = FatalOnly;
        if (!usersEnvironment.flags.trimmed().isEmpty())
            flags += ' ' + usersEnvironment.flags;
        qputenv(FlagsVariable, flags);
    }
    if (!qEnvironmentVariableIsSet(MesaCompression))
        qputenv(MesaCompression, "true");
}

void browserEngineStarted()
{
    if (std::exchange(usersEnvironment.sandboxSwitchOurs, false))
        qunsetenv(SandboxSwitch);
    if (std::exchange(usersEnvironment.flagsOurs, false)) {
        // The user's value was there before: it changes back in place.
        if (usersEnvironment.flagsSet)
            qputenv(FlagsVariable, usersEnvironment.flags);
        else
            qunsetenv(FlagsVariable);
    }
}

namespace {

// The renderers of Mesa's software drivers and of Chromium's own.
bool isSoftwareRasterizer(const QByteArray &renderer)
{
    const QByteArray name = renderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

QByteArray rendererOf(QOpenGLContext *context)
{
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface))
        return {};
    const auto *name =
        reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context->doneCurrent();
    return renderer;
}

// The user's QTWEBENGINE_CHROMIUM_FLAGS, read the one way both decisions use: a flag that
// names an OpenGL (--use-gl=…) asks for OpenGL whatever else stands there; a GPU flag
// (--ignore-gpu-blocklist, --enable-gpu-rasterization) asks for it unless --disable-gpu turns
// the GPU off, which Chromium puts above every other GPU flag.
bool userFlagsAskForOpenGL()
{
    bool gpuOff = false;
    bool gpu = false;
    bool gl = false;
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified().split(' ');
    for (const QByteArray &flag : flags) {
        const qsizetype equals = flag.indexOf('=');
        const QByteArray name = equals < 0 ? flag : flag.left(equals);
        if (name == "--disable-gpu")
            gpuOff = true;
        else if (name.contains("-gl"))
            gl = true;
        else if (name.contains("-gpu"))
            gpu = true;
    }
    return gl || (gpu && !gpuOff);
}

} // namespace

bool browserDrawsInSoftware(QOpenGLContext *shareContext)
{
    // Qt Quick's backend is the user's, or the user's flags ask for OpenGL (Qt WebEngine turns
    // it off under every Qt Quick backend but the default one).
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || userFlagsAskForOpenGL())
        return false;
    // No context at all: the browser draws in software whatever we say.
    return !shareContext || !shareContext->isValid() ||
           isSoftwareRasterizer(rendererOf(shareContext));
}

bool browserMayUseOpenGL(const QString &deviceFolder)
{
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if ((!backend.isEmpty() && backend != "software") || userFlagsAskForOpenGL() ||
        !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        return true;
    if (QFileInfo::exists(deviceFolder + QStringLiteral("/nvidiactl")))
        return true;
    const QDir dri(deviceFolder + QStringLiteral("/dri"));
    return !dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")},
                          QDir::Files | QDir::System)
                .isEmpty();
}

OpenGLSwitch::OpenGLSwitch() : m_off(!browserMayUseOpenGL())
{
    if (m_off)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void OpenGLSwitch::applicationStarted()
{
    if (!m_off)
        return;
    // The window system plugin settles its OpenGL integration when first asked; it is asked
    // now, while the switch still stands.
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv("QT_XCB_GL_INTEGRATION");
}

} // namespace kelvo
