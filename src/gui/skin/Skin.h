// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "SkinTheme.h"

#include <QByteArrayView>

// Our skin kit. One call applies a skin held in memory to the whole program: from then on
// every window, open or opened later, appears in it. Applying again replaces the skin.
namespace kelvo {

enum class SkinResult
{
    Applied,
    NoApplication,  // no QApplication yet
    BadAdjustment,  // an adjustment out of range
    NotASkin,       // does not begin with ".SHE"
    UnknownVersion, // a skin file of a later version
    Damaged,        // length, checksum or content wrong
};

// data: a whole skin file (SkinFile.h). The adjustment shifts its colours: hue -180..180
// degrees, saturation and brightness -100..100 percent; none keeps the skin's own colours. On
// any error nothing changes and the program stays as it was (unskinned at first).
KELVO_GUI_EXPORT SkinResult applySkin(QByteArrayView data,
                                      const skin::SkinAdjustment &adjustment = {});

} // namespace kelvo
