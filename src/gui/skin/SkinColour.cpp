// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SkinColour.h"

#include <algorithm>

namespace kelvo::skin {

// Checks that an adjustment is in range and shifts single colours by it in HSL space, keeping
// their alpha. AdjustColour does no range check itself, so callers test isValid first.
bool SkinAdjustment::isValid() const
{
    return hue >= -180 && hue <= 180 && saturation >= -100 && saturation <= 100 &&
           brightness >= -100 && brightness <= 100;
}

QColor AdjustColour(const QColor &colour, const SkinAdjustment &a)
{
    if (a.isIdentity() || !colour.isValid())
        return colour;
    const QColor hsl = colour.toHsl();
    int h = hsl.hslHue(); // -1 for greys, which have no hue to turn
    // The remainder can be negative in C++, hence the second step: hue 10 turned by -30 gives -20,
    // then 340.
    if (h >= 0)
        h = ((h + a.hue) % 360 + 360) % 360;
    const int s = std::clamp(hsl.hslSaturation() * (100 + a.saturation) / 100, 0, 255);
    int l = hsl.lightness();
    // Positive brightness moves towards white, negative towards black: lightness 100 becomes 177
    // at +50 and 50 at -50.
    l = a.brightness >= 0 ? l + (255 - l) * a.brightness / 100 : l * (100 + a.brightness) / 100;
    return QColor::fromHsl(h, s, std::clamp(l, 0, 255), colour.alpha()).toRgb();
}

} // namespace kelvo::skin
