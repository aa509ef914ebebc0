// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QIcon>

namespace kelvo {

// The one icon of the sign-in, sign-up and main windows, in every size the desktop asks for.
QIcon programIcon();

} // namespace kelvo
