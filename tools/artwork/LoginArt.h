// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#pragma once

#include <QImage>

namespace art {

// The sign-in window's background, 574 x 344 px: banner, dark band with the two fields,
// the sign-in face, the sign-up panel and the words beside the remember toggle; `scale` device
// pixels to each of them.
QImage loginPicture(qreal scale = 1.0);

} // namespace art
