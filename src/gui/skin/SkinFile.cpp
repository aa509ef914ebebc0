// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SkinFile.h"

#include <QStringDecoder>

#include <array>

namespace kelvo::skin {
namespace {

// Packs skin text into a 16-byte header followed by UTF-8 content, and unpacks it again. Reading
// goes from signature to header size, version, length, checksum and encoding, so no byte is read
// before the size is known to cover it, and text is returned only when all of these hold.
quint32 readLe(const unsigned char *p, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

quint32 Crc32(const QByteArray &bytes)
{
    // Built once, on the first call. Each entry holds the effect of eight single-bit steps for one
    // byte value, so the loop below takes a whole byte at a time.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

SkinFileContent ReadSkinFile(const unsigned char *data, qsizetype size)
{
    if (!data || size < 4 || data[0] != '.' || data[1] != 'S' || data[2] != 'H' || data[3] != 'E')
        return {SkinFileStatus::NotASkin, {}};
    if (size < SkinHeaderSize)
        return {SkinFileStatus::Damaged, {}};
    // Tested before the length and checksum, so a file of another version is reported as such even
    // if the rest of its layout differs.
    if (readLe(data + 4, 2) != SkinFileVersion)
        return {SkinFileStatus::UnknownVersion, {}};
    // The declared length must match exactly: a file of 100 bytes has to say 84.
    const quint32 length = readLe(data + 8, 4);
    // Trailing bytes count as damage as much as missing ones.
    if (readLe(data + 6, 2) != 0 || qsizetype(length) != size - SkinHeaderSize)
        return {SkinFileStatus::Damaged, {}};
    const QByteArray content(reinterpret_cast<const char *>(data + SkinHeaderSize), length);
    if (Crc32(content) != readLe(data + 12, 4))
        return {SkinFileStatus::Damaged, {}};
    // Stateless makes a character cut off at the end of the content an error instead of being held
    // back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(content);
    if (utf8.hasError())
        return {SkinFileStatus::Damaged, {}};
    return {SkinFileStatus::Ok, text};
}

// The fields must keep the order and widths that ReadSkinFile expects; 4 + 2 + 2 + 4 + 4 bytes
// make up SkinHeaderSize.
QByteArray WriteSkinFile(const QString &text)
{
    const QByteArray content = text.toUtf8();
    QByteArray out(".SHE");
    appendLe(out, SkinFileVersion, 2);
    appendLe(out, 0, 2);
    appendLe(out, quint32(content.size()), 4);
    appendLe(out, Crc32(content), 4);
    return out + content;
}

} // namespace kelvo::skin
