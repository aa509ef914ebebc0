// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

// Our skin kit. One call attaches a skin held in memory to the whole program: from then on
// every window, open or opened later, appears in it. Attaching again replaces the skin.
namespace kelvo {

enum SkinHResult
{
    SkinHOk = 0,
    SkinHNoApplication = 1, // no QApplication yet
    SkinHBadArgument = 2,   // no data, negative size or an adjustment out of range
    SkinHNotASkin = 3,      // does not begin with ".SHE"
    SkinHUnknownVersion = 4,
    SkinHDamaged = 5, // length, checksum or content wrong
};

// data/size: a whole skin file (SkinFile.h). password: our skins are not sealed, so it is
// not used; nullptr and "" are both fine. hue: -180..180 degrees; saturation and
// brightness: -100..100 percent; 0, 0, 0 keeps the skin's own colours. On any error nothing
// changes and the program stays as it was (unskinned at first).
KELVO_GUI_EXPORT int SkinH_Attach_Res(const unsigned char *data, int size, const char *password,
                                      int hue, int saturation, int brightness);

} // namespace kelvo
