// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace kelvo {

// Judges the raw head lines of a reply as curl hands them over (or as they lie in the socket,
// ReplyHold), one line at a time with its line end, for what curl itself lets pass: a reply
// that cannot be read whole and as sent (a line that is no header, control bytes in a value, a
// folded line, lengths that differ, an unasked protocol switch, a head past its size) is
// refused rather than read as a shorter body. curl reads the framing; this keeps the fields of
// the final reply.
class KELVO_CORE_EXPORT HeaderValidator
{
public:
    enum class Verdict
    {
        Continue,
        NotHttp,   // the first line is no HTTP/1.x status line
        Malformed, // a status line came, then something no reply may hold
        TooLarge,  // the announced body passes the limit
    };

    // Limits for the status lines and header lines together, and for one reply's header lines.
    static constexpr qsizetype HeadLimit = 64 * 1024;
    static constexpr int MaxHeaderLines = 200;

    explicit HeaderValidator(qint64 bodyLimit);

    // The next line, CR LF or a bare LF at its end. After a refusal every line is refused.
    Verdict line(QByteArrayView raw);

    // A status line was read: the peer speaks HTTP, whatever came afterwards.
    bool statusSeen() const { return m_statusSeen; }
    // The head of a final reply has ended; its body (if any) follows.
    bool complete() const { return m_step == Step::Body || m_step == Step::Trailers; }
    int statusCode() const { return m_statusCode; }
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // Every value of a header, by name without regard to case.
    QList<QByteArray> values(QByteArrayView name) const;
    // The rule that the refused line broke, for the log.
    const char *brokenRule() const { return m_brokenRule; }

private:
    enum class Step
    {
        StatusLine,
        Headers,
        Body,     // the head ended; lines now are trailer fields
        Trailers, // the empty line after the trailers came
        Refused,
    };

    Verdict statusLine(QByteArrayView line);
    Verdict headerLine(QByteArrayView line);
    Verdict endOfHead();
    Verdict trailerLine(QByteArrayView line);
    Verdict refuse(Verdict verdict, const char *rule);

    qint64 m_bodyLimit;
    Step m_step = Step::StatusLine;
    bool m_statusSeen = false;
    qsizetype m_headBytes = 0;
    int m_statusCode = 0;
    int m_trailerLines = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    const char *m_brokenRule = "";
    Verdict m_refusal = Verdict::Continue;
};

} // namespace kelvo
