// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

class QOpenGLContext;

namespace kelvo {

// Call in main() before QApplication exists. Qt WebEngine refuses to start as root unless its
// sandbox is off: it is switched off for root only, never for a normal user. Only environment
// variables are set here, so the program does not need Qt WebEngine for it.
KELVO_GUI_EXPORT void prepareBrowserEnvironment();

// Once Qt WebEngine's shared OpenGL context exists, before the browser starts: whether the
// browser and Qt Quick are to draw with their own software paths, which look the same and take a
// fraction of the memory. So they do where that context is a software rasterizer (a machine
// without a GPU, a virtual display), unless the user chose otherwise in the environment
// (QT_QUICK_BACKEND, or a GPU flag in QTWEBENGINE_CHROMIUM_FLAGS). It changes nothing: the
// caller asks Qt Quick for its software backend, which Qt WebEngine follows.
KELVO_GUI_EXPORT bool browserDrawsInSoftware(QOpenGLContext *shareContext);

} // namespace kelvo
