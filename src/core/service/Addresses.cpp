// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Addresses.h"

#include "AppContext.h"
#include "net/Gbk.h"

namespace kelvo {
namespace {

// The long time form without its time-zone part: "t" goes, with the blanks, brackets and
// comma that held it. CLDR's day period "B", which Qt would print as a letter, reads as "AP".
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c == QLatin1Char('\'')) {
            out += c;
            continue;
        }
        if (c == QLatin1Char('t'))
            continue;
        if (c == QLatin1Char('B')) {
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('B'))
                ++i;
            out += QStringLiteral("AP");
            continue;
        }
        out += c;
    }
    for (const QString &empty :
         {QStringLiteral("[]"), QStringLiteral("()"), QStringLiteral("（）")})
        out.remove(empty);
    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    // The comma that set the zone apart at either end goes with it ("h:mm:ss a, zzzz").
    const auto separator = [](QChar c) {
        return c.isSpace() || c == QLatin1Char(',');
    };
    while (!out.isEmpty() && separator(out.back()))
        out.chop(1);
    while (!out.isEmpty() && separator(out.front()))
        out.remove(0, 1);
    return out;
}

} // namespace

QString RequestStampAt(const QDateTime &moment, const QLocale &locale)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString day = locale.toString(date, QLocale::ShortFormat);
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return day;
    const QTime whole(time.hour(), time.minute(), time.second());
    return day + QLatin1Char(' ') + locale.toString(whole, longTimeFormatWithoutZone(locale));
}

QString RequestStamp(const AppContext &context)
{
    return RequestStampAt(context.now(), QLocale::system());
}

QString EncodeQueryValue(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = gbk::encode(value);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0x0F]);
        }
    }
    return out;
}

QString ServiceAddress(const AppContext &context, const QString &path,
                       const QList<QueryPair> &query)
{
    QString address = context.serviceRoot() + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        address += i == 0 ? QLatin1Char('?') : QLatin1Char('&');
        address += query[i].key + QLatin1Char('=') + EncodeQueryValue(query[i].value);
    }
    return address;
}

QString StampedAddress(const AppContext &context, const QString &path)
{
    return ServiceAddress(context, path, {{QStringLiteral("t"), RequestStamp(context)}});
}

} // namespace kelvo
