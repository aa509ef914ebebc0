// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QString>

class QOpenGLContext;

namespace kelvo {

// Call in main() before QApplication exists. Qt WebEngine refuses to start as root unless its
// sandbox is off: it is switched off for root only, never for a normal user. Where the browser
// cannot use OpenGL beyond a software rasterizer (browserMayUseOpenGL()), the program opens no
// OpenGL and the browser draws in software. Only environment variables are set here, so the
// program does not need Qt WebEngine for it.
KELVO_GUI_EXPORT void prepareBrowserEnvironment();

// Whether OpenGL is switched off for this process (by prepareBrowserEnvironment() or the
// user): no context can be made.
KELVO_GUI_EXPORT bool openGLSwitchedOff();

// Once Qt WebEngine's shared OpenGL context exists, before the browser starts: where that
// context is a software rasterizer (a machine without a GPU, a virtual display), the browser
// and Qt Quick draw with their own software paths instead, which look the same and take a
// fraction of the memory. A choice the user made in the environment stands.
KELVO_GUI_EXPORT void chooseBrowserRendering(QOpenGLContext *shareContext);

// Whether the browser's OpenGL could be more than a software rasterizer: the machine has a
// graphics driver's device (DRI, NVIDIA's own) in deviceFolder, or the user chose a Qt Quick
// backend or Chromium flags of their own that may want OpenGL. Where it cannot, opening OpenGL
// would load Mesa and LLVM, some 30 MiB and a few milliseconds at start, only to draw in
// software.
KELVO_GUI_EXPORT bool browserMayUseOpenGL(const QString &deviceFolder = QStringLiteral("/dev"));

} // namespace kelvo
