// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <unistd.h>

namespace kelvo {

void prepareBrowserEnvironment()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    if (!software)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool userTurnedGpuOff = flags.split(' ').contains("--disable-gpu");
    // Any other GPU flag of the user's asks for the GPU, and Qt WebEngine turns the GPU off under
    // every Qt Quick backend but its default: the backend is left alone as well.
    if (flags.contains("-gpu") && !userTurnedGpuOff)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (!userTurnedGpuOff) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace kelvo
