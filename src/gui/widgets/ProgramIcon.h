// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QIcon>

namespace kelvo {

// The one icon of the sign-in, sign-up and main windows, in every size the desktop asks for.
KELVO_GUI_EXPORT QIcon programIcon();

} // namespace kelvo
