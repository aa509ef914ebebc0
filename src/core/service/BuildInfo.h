// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

namespace kelvo {

// The program's version, as --version prints it after "kelvo ".
KELVO_CORE_EXPORT QString ProgramVersion();
// The service root this build was configured with (KELVO_SERVICE_BASE_URL), before kelvo.conf
// and --service-url.
KELVO_CORE_EXPORT QString BuiltInServiceRoot();

} // namespace kelvo
