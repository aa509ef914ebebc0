// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

namespace kelvo {

// Call in main() before QApplication exists. Qt WebEngine refuses to start as root unless its
// sandbox is off: it is switched off for root only, never for a normal user. Only environment
// variables are set here, so the program does not need Qt WebEngine for it.
KELVO_GUI_EXPORT void prepareBrowserEnvironment();

} // namespace kelvo
