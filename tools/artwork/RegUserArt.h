// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#pragma once

#include <QImage>

namespace art {

// The sign-up window's background, 368 x 420 px: banner, heading, four labels, red hints
// and note, the sign-up face and the words back to sign-in; `scale` device pixels to each of them.
QImage regUserPicture(qreal scale = 1.0);

} // namespace art
