// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QDateTime>

#include <functional>

namespace kelvo::Clock {

// The local date and time now; tests may replace the source.
KELVO_CORE_EXPORT QDateTime now();
KELVO_CORE_EXPORT void
setSourceForTesting(std::function<QDateTime()> source); // empty: the system clock

} // namespace kelvo::Clock
