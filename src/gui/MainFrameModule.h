// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QString>

class QWidget;

namespace kelvo {

// The main frame and all of Qt WebEngine live in a module of their own, so the program starts
// without WebEngine's libraries and without the OpenGL context that WebEngine wants at start.
// The module is loaded while the user types at the sign-in window, or at the latest when the
// sign-in has succeeded.
namespace MainFrameModule {

// Once window has painted for the first time: the shared OpenGL context, the module, then a
// hidden page that starts the browser engine, each step in its own turn of the event loop.
KELVO_GUI_EXPORT void warmUpAfterFirstPaint(QWidget *window);

// Shows the main frame (its load runs first), loading the module now if the warm-up has not.
// False, with nothing shown, when the module cannot be loaded.
KELVO_GUI_EXPORT bool showMainFrame();

KELVO_GUI_EXPORT bool isLoaded();

// Beside the program in the build tree, the library folder of an installation otherwise.
KELVO_GUI_EXPORT QString modulePath();
KELVO_GUI_EXPORT void setModulePathForTesting(const QString &path);

} // namespace MainFrameModule
} // namespace kelvo
