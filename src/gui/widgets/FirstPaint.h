// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <functional>

class QObject;
class QWidget;

namespace kelvo {

// Runs step in the turn of the event loop after window's first paint, which has then reached
// the screen: the place for work a window does not need before the user sees it. Nothing runs
// when context goes first (or the window, if context is the window itself).
KELVO_GUI_EXPORT void afterFirstPaint(QWidget *window, QObject *context,
                                      std::function<void()> step);

} // namespace kelvo
