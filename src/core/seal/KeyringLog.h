// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QLoggingCategory>

namespace kelvo {

// The keyring's outcomes (debug) and every failure the seal works around (warning). Never a
// key, a seal or a password.
KELVO_CORE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKeyring)

} // namespace kelvo
