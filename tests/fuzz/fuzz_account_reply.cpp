// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes as the body of a sign-in or sign-up reply, decoded from code
// page 936 and classified as the windows do it.
#include "FuzzCheck.h"

#include "net/Gbk.h"
#include "service/AccountRequests.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

using kelvo::AccountReply;
using kelvo::AccountRequestKind;
using kelvo::fuzz::check;

namespace {

void checkDecoded(const QByteArray &bytes, const QString &text)
{
    // Every byte is kept: one character for each byte or byte pair, none held back.
    check(text.size() <= bytes.size() && text.size() * 2 >= bytes.size(),
          "decode gives one character per byte or byte pair");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        check(!c.isSurrogate(), "decode never yields an unpaired surrogate");
    }
    // Bytes below 0x40 are never the second half of a pair: each one stays itself, so blanks
    // (and the line breaks that are not trimmed) reach the classification unchanged.
    int low[0x40] = {};
    for (const char b : bytes)
        if (static_cast<unsigned char>(b) < 0x40)
            ++low[static_cast<unsigned char>(b)];
    for (const QChar c : text)
        if (c.unicode() < 0x40)
            --low[c.unicode()];
    for (const int n : low)
        check(n == 0, "decode keeps every byte below 0x40 as that character");

    bool ascii = true;
    for (const char b : bytes)
        ascii = ascii && static_cast<unsigned char>(b) < 0x80;
    if (ascii)
        check(text == QString::fromLatin1(bytes), "ASCII decodes to itself");
    // What was read as text is written back as the same text (the remembered file does this).
    if (!text.contains(QChar(QChar::ReplacementCharacter)))
        check(kelvo::gbk::decode(kelvo::gbk::encode(text)) == text,
              "decoded text survives encoding and decoding again");
}

void checkClassified(const QString &body, AccountRequestKind kind)
{
    const AccountReply reply = kelvo::ClassifyAccountReply(body, kind);
    check(reply == AccountReply::Ok || reply == AccountReply::Closed ||
              reply == AccountReply::ServerError || reply == AccountReply::Rejected,
          "a body is Ok, Closed, ServerError or Rejected");

    const QString trimmed = kelvo::TrimBlanks(body);
    check(!trimmed.startsWith(QLatin1Char(' ')) && !trimmed.endsWith(QLatin1Char(' ')),
          "trimming leaves no blank at either end");
    check(body.contains(trimmed), "trimming only takes from the ends");
    const qsizetype characters = trimmed.toUcs4().size();
    check((reply == AccountReply::ServerError) == (characters > 2),
          "ServerError exactly when the trimmed text has more than 2 characters");
    check((reply == AccountReply::Ok) == (trimmed == QLatin1String("ok")),
          "Ok exactly for the text ok");
    check((reply == AccountReply::Closed) ==
              (kind == AccountRequestKind::SignUpKind && trimmed == QLatin1String("pp")),
          "Closed exactly for pp to a sign-up");
    check(kelvo::ClassifyAccountReply(QStringLiteral("  ") + body + QLatin1Char(' '), kind) ==
              reply,
          "blanks around a body change nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString body = kelvo::gbk::decode(bytes);
    checkDecoded(bytes, body);
    checkClassified(body, AccountRequestKind::SignInKind);
    checkClassified(body, AccountRequestKind::SignUpKind);

    const AccountReply signIn = kelvo::ClassifyAccountReply(body, AccountRequestKind::SignInKind);
    const AccountReply signUp = kelvo::ClassifyAccountReply(body, AccountRequestKind::SignUpKind);
    check(signIn == signUp || kelvo::TrimBlanks(body) == QLatin1String("pp"),
          "the two kinds differ only for pp");
    return 0;
}
