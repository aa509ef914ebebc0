// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#pragma once

#include <QImage>

namespace art {

// The program icon at one size: a gold K over a rising line on a deep blue tile.
QImage programIcon(int size);

} // namespace art
