// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes as what a peer sends back, read by the transfer control's reply
// parser whole and again in pieces; both readings must agree, and a body that is reported
// whole must be what the framing announced.
#include "FuzzCheck.h"

#include "net/HttpReplyParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using kelvo::HttpReplyParser;
using kelvo::fuzz::check;

namespace {

constexpr qint64 Limit = 4096;

HttpReplyParser readWhole(const QByteArray &bytes)
{
    HttpReplyParser parser(Limit);
    parser.feed(bytes);
    parser.endOfStream();
    return parser;
}

// The same bytes as a peer might deliver them: in pieces whose sizes come from the input.
HttpReplyParser readInPieces(const QByteArray &bytes, unsigned seed)
{
    HttpReplyParser parser(Limit);
    qsizetype at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype piece = 1 + qsizetype((seed >> 16) % 7);
        parser.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        at += piece;
    }
    parser.endOfStream();
    return parser;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const HttpReplyParser whole = readWhole(bytes);
    const HttpReplyParser pieces = readInPieces(bytes, seed);
    check(whole.finished() && pieces.finished(), "the end of the stream ends every reading");
    check(whole.state() == pieces.state(), "pieces and whole read alike");
    check(whole.body() == pieces.body(), "pieces and whole give the same body");
    check(whole.body().size() <= Limit, "a body never passes the limit");
    if (whole.state() != HttpReplyParser::State::Done)
        check(whole.body().isEmpty(), "only a whole reply has a body");
    if (whole.state() == HttpReplyParser::State::Done) {
        check(whole.statusCode() >= 200 && whole.statusCode() <= 999,
              "a whole reply has a final status");
        const QList<QByteArray> lengths = whole.values("Content-Length");
        if (whole.values("Transfer-Encoding").isEmpty() && !lengths.isEmpty() &&
            whole.statusCode() != 204 && whole.statusCode() != 304)
            check(whole.body().size() ==
                      lengths.constFirst().split(',').constFirst().trimmed().toLongLong(),
                  "a body with a length is exactly that long");
        for (const auto &[name, value] : whole.headers()) {
            check(!name.isEmpty() && !name.contains(':') && !name.contains(' '),
                  "header names are tokens");
            for (const char c : value)
                check(static_cast<unsigned char>(c) >= 0x20 || c == '\t',
                      "values hold no control bytes");
        }
    }
    if (whole.state() == HttpReplyParser::State::NotHttp)
        check(!whole.answered(), "a peer that is no HTTP gave no status line");
    return 0;
}
