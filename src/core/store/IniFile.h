// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelvo {

// INI files in code page 936, read and written as the sign-in store expects of them: names
// matched without regard to case, values without blanks at their ends and without one pair of
// enclosing quotation marks, a write touching nothing but its own key.
namespace ini {

// The value of key in section of an INI file's bytes, or defaultValue when the section or the
// key is missing, cut to its first maxBytes bytes without splitting a two-byte character.
KELVO_CORE_EXPORT QByteArray readValue(const QByteArray &content, const QByteArray &section,
                                       const QByteArray &key, const QByteArray &defaultValue,
                                       qsizetype maxBytes);

// The file's bytes with key in section set to value; every other line stays byte for byte.
// A missing section is appended. New lines take the file's own line ending (CRLF when it has
// none). Names and values that would break the line structure (CR, LF, NUL; '=' or ']' in a
// name; an empty name) give false and leave content untouched.
KELVO_CORE_EXPORT bool writeValue(QByteArray &content, const QByteArray &section,
                                  const QByteArray &key, const QByteArray &value);

} // namespace ini

// One INI file on disk, read and replaced only as a regular file of the user's own.
class KELVO_CORE_EXPORT IniFile
{
public:
    // A settings file larger than this is no settings file: it is neither read nor replaced.
    static constexpr qsizetype MaxSize = 1024 * 1024;

    explicit IniFile(const QString &path) : m_path(path) {}
    const QString &path() const { return m_path; }

    // The file's bytes; empty when it is missing, unreadable, or not a regular file.
    QByteArray read() const;
    // ini::readValue of the file; a missing or unreadable file reads as defaultValue.
    QByteArray value(const QByteArray &section, const QByteArray &key,
                     const QByteArray &defaultValue, qsizetype maxBytes) const;

    // Reads the file, lets change edit its bytes, and replaces the file with them (written
    // beside it, flushed, then renamed over it, readable by its owner only), all under the
    // file's lock so that a read-change-replace of another process never interleaves. False
    // when change refuses or the file could not be replaced; the file is then as it was.
    bool update(const std::function<bool(QByteArray &)> &change);
    // One key, as update() does it.
    bool setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    QString m_path;
};

} // namespace kelvo
