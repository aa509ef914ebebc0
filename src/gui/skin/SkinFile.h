// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QByteArray>
#include <QString>

// The container of a skin: the four bytes ".SHE", a format version, the length and CRC-32 of
// the content, then the content itself (UTF-8 skin text, see SkinTheme.h).
//
//   offset  size  field
//   0       4     ".SHE"
//   4       2     version, little-endian (SkinFileVersion)
//   6       2     reserved, 0
//   8       4     content length in bytes, little-endian
//   12      4     CRC-32 (IEEE 802.3) of the content, little-endian
//   16      n     content
namespace kelvo::skin {

constexpr quint16 SkinFileVersion = 1;
constexpr int SkinHeaderSize = 16;

enum class SkinFileStatus
{
    Ok,
    NotASkin,
    UnknownVersion,
    Damaged
};

struct KELVO_GUI_EXPORT SkinFileContent
{
    SkinFileStatus status = SkinFileStatus::NotASkin;
    QString text;
};

KELVO_GUI_EXPORT SkinFileContent ReadSkinFile(const unsigned char *data, qsizetype size);
KELVO_GUI_EXPORT QByteArray WriteSkinFile(const QString &text);
KELVO_GUI_EXPORT quint32 Crc32(const QByteArray &bytes);

} // namespace kelvo::skin
