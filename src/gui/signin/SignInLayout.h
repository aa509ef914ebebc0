// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include "widgets/Twips.h"

#include <QRect>
#include <QSize>

// Design geometry of the sign-in and sign-up windows in twips. The background pictures are
// drawn to these same rectangles, so a control always sits on its painted field.
namespace kelvo::layout {

struct KELVO_GUI_EXPORT TwipsRect
{
    int left;
    int top;
    int width;
    int height;
    QRect pixels() const { return twips::rect(left, top, width, height); }
};

inline QSize pixelSize(int widthTwips, int heightTwips)
{
    return {twips::toPixels(widthTwips), twips::toPixels(heightTwips)};
}

namespace login {
constexpr int ClientWidth = 8610;
constexpr int ClientHeight = 5415;
constexpr QSize PictureSize(574, 344);
constexpr TwipsRect Uname{1200, 3800, 1935, 300};
constexpr TwipsRect Upass{1200, 4210, 1935, 300};
constexpr TwipsRect RemUser{480, 4750, 180, 180};
constexpr TwipsRect LoginBtn{3240, 3840, 975, 615};
constexpr TwipsRect RegBtn{4680, 3840, 3375, 735};
} // namespace login

namespace reguser {
constexpr int ClientWidth = 5490;
constexpr int ClientHeight = 6270;
constexpr QSize PictureSize(368, 420);
constexpr TwipsRect Uname{1440, 2400, 1935, 300};
constexpr TwipsRect Upass{1440, 2880, 1935, 300};
constexpr TwipsRect CfgPass{1440, 3360, 1935, 300};
constexpr TwipsRect UInfo{1440, 3840, 1935, 300};
constexpr TwipsRect BtnReg{2040, 5160, 1455, 615};
constexpr TwipsRect BackLogin{3720, 5400, 1095, 375};
} // namespace reguser

} // namespace kelvo::layout
