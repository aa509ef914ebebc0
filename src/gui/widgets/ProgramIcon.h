// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QIcon>

namespace kelvo {

// The one icon of the program, in every size the desktop asks for.
KELVO_GUI_EXPORT QIcon programIcon();

// The same icon at the sizes a window shows it (title bar, task bar, window switcher): 16, 32
// and 48. Every size a window carries goes to the window manager when the window is shown.
KELVO_GUI_EXPORT QIcon programWindowIcon();

} // namespace kelvo
