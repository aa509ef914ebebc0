// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace kelvo::demo {

// Now, local time, ISO 8601 with milliseconds and offset: "2024-05-01T09:30:00.123+08:00".
std::string isoLocalNow();

// Now, local time, as pages show it: "2024-05-01 09:30:00".
std::string displayLocalNow();

} // namespace kelvo::demo
