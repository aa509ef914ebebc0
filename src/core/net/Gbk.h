// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QString>

namespace kelvo::gbk {

// Code page 936 bytes of a text. A character the code page cannot hold, or holds only as
// some other character, becomes '?': one '?' per character (a surrogate pair is one character).
KELVO_CORE_EXPORT QByteArray encode(const QString &text);

// Text of code page 936 bytes. A byte sequence that is not GBK (0x80 aside, 0xFF, a lead byte
// with a bad or missing trail byte) becomes U+FFFD; nothing is dropped or held back.
KELVO_CORE_EXPORT QString decode(const QByteArray &bytes);

// Whether bytes[index] is the lead byte of a two-byte character whose trail byte follows.
KELVO_CORE_EXPORT bool isDoubleByteAt(const QByteArray &bytes, qsizetype index);

} // namespace kelvo::gbk
