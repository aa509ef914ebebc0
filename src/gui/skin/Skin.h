// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "SkinTheme.h"

#include <QByteArrayView>

class QWidget;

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
// With paintFirst, the skin's style sheet waits until that window has painted once: the
// palette and style come at once, and a window that no rule of the sheet styles is drawn
// without waiting for the sheet to be parsed and every widget to be polished by it.
KELVO_GUI_EXPORT SkinResult applySkin(QByteArrayView data,
                                      const skin::SkinAdjustment &adjustment = {},
                                      QWidget *paintFirst = nullptr);

} // namespace kelvo
