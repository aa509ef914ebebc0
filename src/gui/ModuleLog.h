// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QLoggingCategory>

namespace kelvo {

// "kelvo.module": the main frame's module, as the loader opens it and as it runs. One category
// for both sides, so that one rule turns both on.
KELVO_GUI_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcModule)

} // namespace kelvo
