// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Private-profile (INI) files in code page 936, read and written as the sign-in store expects
// of them: names matched without regard to case, values without blanks at their ends and
// without one pair of enclosing quotation marks, a write touching nothing but its own key.
namespace kelvo {

namespace profile {

// The value of key in section of an INI file's bytes, or defaultValue when the section or the
// key is missing, cut to room - 1 bytes (room counts the terminating NUL) without splitting a
// two-byte character. room below 1 gives the empty value.
KELVO_CORE_EXPORT QByteArray readValue(const QByteArray &content, const QByteArray &section,
                                       const QByteArray &key, const QByteArray &defaultValue,
                                       qsizetype room);

// The file's bytes with key in section set to value; every other line stays byte for byte.
// A missing section is appended. New lines take the file's own line ending (CRLF when it has
// none). Names and values that would break the line structure (CR, LF, NUL; '=' or ']' in a
// name; an empty name) give false and leave out untouched.
KELVO_CORE_EXPORT bool writeValue(QByteArray &content, const QByteArray &section,
                                  const QByteArray &key, const QByteArray &value);

} // namespace profile

// A settings file larger than this is no settings file: it is neither read nor replaced.
constexpr qsizetype MaxProfileSize = 1024 * 1024;

// The bytes of the file at path; empty when it is missing, unreadable, or not a regular file.
KELVO_CORE_EXPORT QByteArray readPrivateProfile(const QString &path);

// Reads the file at path, lets change edit its bytes, and replaces the file with them, all
// under the file's lock so that a read-change-replace of another process never interleaves.
// False when change refuses or the file could not be replaced; the file is then as it was.
KELVO_CORE_EXPORT bool updatePrivateProfile(const QString &path,
                                            const std::function<bool(QByteArray &)> &change);

// GetPrivateProfileStringA: the value read from the file at path; a missing or unreadable file
// reads as defaultValue.
KELVO_CORE_EXPORT QByteArray GetPrivateProfileString(const QByteArray &section,
                                                     const QByteArray &key,
                                                     const QByteArray &defaultValue, qsizetype room,
                                                     const QString &path);

// WritePrivateProfileStringA: replaces the file at path as a whole (written beside it, flushed,
// then renamed over it), readable by its owner only. False when nothing was changed.
KELVO_CORE_EXPORT bool WritePrivateProfileString(const QByteArray &section, const QByteArray &key,
                                                 const QByteArray &value, const QString &path);

} // namespace kelvo
