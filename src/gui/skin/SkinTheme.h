// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include "SkinColour.h"

#include <QPalette>
#include <QString>

#include <optional>

// The content of a skin file, a UTF-8 text of three sections:
//
//   [colours]            named colours, "name = #rrggbb" (or #aarrggbb)
//   [palette]            "Role = name", or "Disabled.Role = name" for the disabled group;
//                        Role is a QPalette::ColorRole name; Window and Button are required
//   [style]              a Qt style sheet, where "@name@" stands for a named colour
//
// Lines starting with "#" in the first two sections are comments.
namespace kelvo::skin {

struct KELVO_GUI_EXPORT SkinTheme
{
    QPalette palette;
    QString styleSheet;
};

// Empty when the text is not a well-formed skin (unknown role or colour name, bad colour,
// missing section): a damaged skin changes nothing.
KELVO_GUI_EXPORT std::optional<SkinTheme> ParseSkinTheme(const QString &text,
                                                         const SkinAdjustment &adjustment);

} // namespace kelvo::skin
