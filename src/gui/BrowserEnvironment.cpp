// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <unistd.h>

namespace kelvo {

namespace {

void drawInSoftware()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace

void prepareBrowserEnvironment()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Without a graphics device OpenGL is a software rasterizer at best: the program then
    // opens no OpenGL at all (Qt's window system plugin would load Mesa and LLVM at start).
    if (!browserMayUseOpenGL()) {
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        drawInSoftware();
    }
}

bool openGLSwitchedOff()
{
    return qgetenv("QT_XCB_GL_INTEGRATION") == "none";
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
    const QByteArray renderer(name ? name : "");
    context->doneCurrent();
    return renderer;
}

} // namespace

void chooseBrowserRendering(QOpenGLContext *shareContext)
{
    // No context at all: the browser draws in software whatever we say.
    const bool software =
        !shareContext || !shareContext->isValid() || isSoftwareRasterizer(rendererOf(shareContext));
    if (software)
        drawInSoftware();
}

bool browserMayUseOpenGL(const QString &deviceFolder)
{
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if ((!backend.isEmpty() && backend != "software") || flags.contains("-gpu") ||
        flags.contains("-gl"))
        return true;
    if (QFileInfo::exists(deviceFolder + QStringLiteral("/nvidiactl")))
        return true;
    const QDir dri(deviceFolder + QStringLiteral("/dri"));
    return !dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")},
                          QDir::Files | QDir::System)
                .isEmpty();
}

} // namespace kelvo
