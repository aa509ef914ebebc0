// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QString>

class QOpenGLContext;

namespace kelvo {

// Call in main() before QApplication exists, while the program has one thread. Every variable
// the browser's start writes is put in the environment here: glibc's setenv of a variable not
// yet there can move the environment and crash a getenv of another thread (libcurl's loading,
// GLib's bus worker, the browser's own), while changing or taking one away cannot.
// - Qt WebEngine refuses to start as root unless its sandbox is off: it is switched off for
//   root only, never for a normal user, and a switch the user set stands.
// - Chromium logs only its fatal errors unless kelvo.browser.debug is on; the user's own
//   QTWEBENGINE_CHROMIUM_FLAGS follow, so a --log-level of theirs wins.
// - force_s3tc_enable, which Qt WebEngine sets for Mesa as it starts.
// Only environment variables are set here, so the program does not need Qt WebEngine for it.
KELVO_GUI_EXPORT void prepareBrowserEnvironment();

// Once the browser engine has started: it has read its switches and hands them on to its helper
// processes on their command lines, so the ones prepareBrowserEnvironment set leave the
// environment (taken away, or the user's value again), which programs opened from here
// (xdg-open and what it starts) inherit.
KELVO_GUI_EXPORT void browserEngineStarted();

// Once Qt WebEngine's shared OpenGL context exists, before the browser starts: whether the
// browser and Qt Quick are to draw with their own software paths, which look the same and take a
// fraction of the memory. So they do where that context is a software rasterizer (a machine
// without a GPU, a virtual display) or was never made, unless the user chose otherwise in the
// environment (QT_QUICK_BACKEND, or QTWEBENGINE_CHROMIUM_FLAGS that ask for OpenGL, as
// browserMayUseOpenGL reads them). It changes
// nothing: the caller asks Qt Quick for its software backend, which Qt WebEngine follows.
KELVO_GUI_EXPORT bool browserDrawsInSoftware(QOpenGLContext *shareContext);

// Whether the browser's OpenGL could be more than a software rasterizer: the machine has a
// graphics driver's device (DRI, NVIDIA's own) in deviceFolder, or the user chose a Qt Quick
// backend, a GL integration of their own or Chromium flags that ask for OpenGL: one that names
// an OpenGL (--use-gl=…), or a GPU flag while --disable-gpu does not turn the GPU off.
KELVO_GUI_EXPORT bool browserMayUseOpenGL(const QString &deviceFolder = QStringLiteral("/dev"));

// Made in main() before QApplication: where the browser may use no OpenGL but a software
// rasterizer, Qt's OpenGL is switched off for this process, since opening it loads Mesa and LLVM
// (some 30 MiB, and milliseconds at start) only to draw in software. The switch stands in the
// environment only until the application has started, so programs opened from here (a mail
// program for an address in a page) keep the user's.
class KELVO_GUI_EXPORT OpenGLSwitch
{
public:
    OpenGLSwitch();
    // Once QApplication exists.
    void applicationStarted();
    bool isOff() const { return m_off; }

private:
    bool m_off = false;
};

} // namespace kelvo
