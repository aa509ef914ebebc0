// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kelvo::gbk {
namespace {

bool isLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}
bool isTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

} // namespace

QByteArray encode(const QString &text)
{
    // The encoder drops some characters without a trace (soft hyphen, zero-width and
    // direction marks, variation selectors, lone surrogates) and maps others one way only.
    // Each character is kept only when its bytes decode back to it; any other becomes '?'.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            ++i;
            continue;
        }
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QStringView character = QStringView(text).sliced(i, length);
        i += length;
        if (c.isSurrogate() && length == 1) {
            out += '?';
            continue;
        }
        const QByteArray bytes = encoder.encode(character);
        // Judged by our own decoding, which reads 0xFF (the codec's U+F8F5) as malformed.
        const bool held = !encoder.hasError() && !bytes.isEmpty() && decode(bytes) == character;
        if (encoder.hasError())
            encoder.resetState();
        out += held ? bytes : QByteArray(1, '?');
    }
    return out;
}

bool isDoubleByteAt(const QByteArray &bytes, qsizetype index)
{
    if (index < 0 || index + 1 >= bytes.size())
        return false;
    return isLead(static_cast<unsigned char>(bytes[index])) &&
           isTrail(static_cast<unsigned char>(bytes[index + 1]));
}

QString decode(const QByteArray &bytes)
{
    // The ICU decoder maps 0xFF to a private-use character and silently holds back a lone
    // lead byte at the end, so malformed bytes are found here and decoded as U+FFFD.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QString out;
    out.reserve(bytes.size());
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += decoder.decode(QByteArrayView(bytes).sliced(runStart, end - runStart));
    };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80 || c == 0x80) {
            ++i;
        } else if (isDoubleByteAt(bytes, i)) {
            i += 2;
        } else {
            flush(i);
            out += QChar(QChar::ReplacementCharacter);
            ++i;
            runStart = i;
        }
    }
    flush(i);
    return out;
}

} // namespace kelvo::gbk
