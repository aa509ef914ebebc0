// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any user name, password, contact or stamp text as query values of a
// service address, composed and percent-encoded as the requests send them.
#include "FuzzCheck.h"

#include "AppContext.h"
#include "net/Gbk.h"
#include "service/Addresses.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

using kelvo::QueryPair;
using kelvo::fuzz::check;

namespace {

// The target picks an entry with an index from 0 to 15, so a change in the number of paths must
// change that range too. The paths are compared with the composed address as they stand, so they
// hold nothing that would need percent-encoding.
const char *const Paths[] = {"soft.asp",     "quit.asp",     "SmallNews.asp",  "zaobao.asp",
                             "helps.asp",    "kelvo.asp",    "youzijiemi.asp", "leida.asp",
                             "lieguxun.asp", "newliegu.asp", "newliegu2.asp",  "shezhi.asp",
                             "shizhan.asp",  "email.asp",    "liegu.asp",      "zhanji.asp"};
const char *const Keys[] = {"do", "uname", "upass", "uinfo", "t"};
// Paths are appended directly, so the root has to end in its slash, and the later path check
// expects that slash to be its whole path.
const QString Root = QStringLiteral("http://127.0.0.1:8936/");

bool unreserved(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

// The value of one upper-case hexadecimal digit, or -1 for any other character, which the caller
// turns into a broken invariant.
int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1; // lower-case digits are not ours
}

// A value as the windows can hold it: typed text, text read back from code page 936, or any
// UTF-16 units at all (lone surrogates included).
QString valueFrom(FuzzedDataProvider &input)
{
    const int form = input.ConsumeIntegralInRange(0, 2);
    const std::string raw = input.ConsumeRandomLengthString(64);
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    switch (form) {
    case 0:
        return QString::fromUtf8(bytes);
    case 1:
        return kelvo::gbk::decode(bytes);
    default:
        // Two bytes make one UTF-16 unit and an odd last byte is dropped: 5 bytes give 2 units.
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    }
}

// Undoes the percent-encoding with its own small decoder, so a mistake in EncodeQueryValue cannot
// hide behind a matching one here.
void checkEncoded(const QString &value, const QString &encoded)
{
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        check(c.unicode() < 0x80, "an encoded value is pure ASCII");
        if (c == QLatin1Char('%')) {
            // With i at 0, "%41" has size 3 and passes, while "%4" stops here before the reads
            // below run past the end.
            check(i + 2 < encoded.size(), "a percent sign is followed by two digits");
            const int high = hexDigit(encoded.at(i + 1));
            const int low = hexDigit(encoded.at(i + 2));
            check(high >= 0 && low >= 0, "a percent sign is followed by two upper-case digits");
            const auto byte = static_cast<unsigned char>(high * 16 + low);
            // Keeps the spelling unique: "%41" is 4 * 16 + 1 = 65, the letter A, which has to
            // appear as itself.
            check(!unreserved(byte), "an unreserved byte stands for itself");
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            check(unreserved(static_cast<unsigned char>(c.unicode())),
                  "only unreserved characters stand for themselves");
            decoded += static_cast<char>(c.unicode());
        }
    }
    // Bytes are compared, not text, so the check also holds for values that the code page cannot
    // give back unchanged.
    check(decoded == kelvo::gbk::encode(value),
          "the encoding decodes to the value's code page 936 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built on the first input and shared by all later ones, so it has to stay constant for a run
    // to be repeatable.
    static const kelvo::AppContext context(Root, QString());
    FuzzedDataProvider input(data, size);
    // Once the input is used up, the provider returns the lower bound, so even an empty input is
    // valid: the first path and no pairs.
    const QString path = QLatin1String(Paths[input.ConsumeIntegralInRange<size_t>(0, 15)]);
    QList<QueryPair> query;
    const int pairs = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < pairs; ++i) {
        const QString key = QLatin1String(Keys[input.ConsumeIntegralInRange<size_t>(0, 4)]);
        query.append({key, valueFrom(input)});
    }

    // Each value is proved on its own first, which lets the address check below use
    // EncodeQueryValue as its reference.
    for (const QueryPair &pair : query)
        checkEncoded(pair.value, kelvo::EncodeQueryValue(pair.value));

    const QString address = kelvo::ServiceAddress(context, path, query);
    check(address.startsWith(Root + path), "the address begins with the root and the path");
    const QString rest = address.mid(Root.size() + path.size());
    check(rest.isEmpty() == query.isEmpty(), "a query follows exactly when there are pairs");
    if (!query.isEmpty()) {
        check(rest.startsWith(QLatin1Char('?')), "the query begins with ?");
        const QStringList parts = rest.mid(1).split(QLatin1Char('&'));
        // A raw & inside a value would give one part too many.
        check(parts.size() == query.size(), "no value adds or removes a pair");
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QStringList sides = parts[i].split(QLatin1Char('='));
            // Splitting keeps empty parts, so an empty value still gives two sides: "t=" becomes
            // "t" and "".
            check(sides.size() == 2, "each pair has exactly one =");
            check(sides[0] == query[i].key, "the keys stay in their order");
            check(sides[1] == kelvo::EncodeQueryValue(query[i].value),
                  "each pair carries its own value");
        }
    }

    // What goes on the wire is what was composed: the transfer control parses it strictly.
    const QUrl url(address, QUrl::StrictMode);
    check(url.isValid(), "the address is a valid URL");
    check(url.host() == QLatin1String("127.0.0.1") && url.path() == QLatin1Char('/') + path,
          "the address names the service and the path");
    // QUrl may normalise what it parses, so a valid URL alone would not show that the escapes
    // survive unchanged.
    check(url.toString(QUrl::FullyEncoded) == address, "the URL is sent as composed");
    return 0;
}
