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
    // The encoder drops a lone surrogate without a trace; it is a character that cannot be
    // held, so it becomes '?' like any other.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QLatin1Char('?');
    }
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(clean);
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
