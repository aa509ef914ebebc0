// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QRect>
#include <QSizeF>

namespace kelvo::twips {

constexpr double PerPixel = 15.0; // at 96 DPI; Qt's device-independent pixels carry other scales

inline int toPixels(double twips)
{
    return qRound(twips / PerPixel);
}
inline QRect rect(double left, double top, double width, double height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}
// The whole primary screen in twips, as single-precision values.
KELVO_GUI_EXPORT QSizeF screenSize();

} // namespace kelvo::twips
