// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QColor>

namespace kelvo::skin {

// The skin kit's three adjustments: hue in degrees (-180..180), saturation and brightness in
// percent (-100..100). 0, 0, 0 leaves a colour exactly as it is.
struct KELVO_GUI_EXPORT SkinAdjustment
{
    int hue = 0;
    int saturation = 0;
    int brightness = 0;
    bool isValid() const;
    bool isIdentity() const { return hue == 0 && saturation == 0 && brightness == 0; }
};

KELVO_GUI_EXPORT QColor AdjustColour(const QColor &colour, const SkinAdjustment &adjustment);

} // namespace kelvo::skin
