// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>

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

// A GPU or GL flag of the user's, but --disable-gpu: that one asks for no OpenGL at all.
bool asksForOpenGL(const QByteArray &flags)
{
    const QList<QByteArray> list = flags.split(' ');
    return std::any_of(list.begin(), list.end(), [](const QByteArray &flag) {
        return flag != "--disable-gpu" && (flag.contains("-gpu") || flag.contains("-gl"));
    });
}

} // namespace

bool browserDrawsInSoftware(QOpenGLContext *shareContext)
{
    // Qt Quick's backend is the user's, or a GPU flag other than --disable-gpu asks for the GPU
    // (Qt WebEngine turns it off under every Qt Quick backend but the default one).
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        (flags.contains("-gpu") && !flags.split(' ').contains("--disable-gpu")))
        return false;
    // No context at all: the browser draws in software whatever we say.
    return !shareContext || !shareContext->isValid() ||
           isSoftwareRasterizer(rendererOf(shareContext));
}

bool browserMayUseOpenGL(const QString &deviceFolder)
{
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if ((!backend.isEmpty() && backend != "software") || asksForOpenGL(flags) ||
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
