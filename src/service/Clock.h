// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDateTime>

#include <functional>

namespace kelvo::Clock {

// The local date and time now; tests may replace the source.
QDateTime now();
void setSourceForTesting(std::function<QDateTime()> source); // empty: the system clock

} // namespace kelvo::Clock
