// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace kelvo {

// Reads one HTTP/1.x reply as it arrives, strictly: a reply that cannot be read whole and as
// sent (a header line that is no header, a chunk size that is no number, conflicting lengths)
// is Malformed rather than read as a shorter body. Interim 1xx replies are skipped.
class KELVO_CORE_EXPORT HttpReplyParser
{
public:
    enum class State
    {
        StatusLine, // waiting for (the rest of) the status line
        Headers,
        Body,
        Done,      // the whole reply has arrived
        NotHttp,   // the peer's first bytes are no HTTP status line
        Malformed, // a status line came, then something no reply may hold
        TooLarge,  // the body passed the limit; the rest is not read
        Truncated, // the peer closed before the announced body was complete
    };

    // Limits for the status line and headers together, and for the body.
    static constexpr qsizetype HeaderLimit = 64 * 1024;

    explicit HttpReplyParser(qint64 bodyLimit);

    // The next bytes from the peer. Bytes after the end of the reply are ignored.
    void feed(QByteArrayView bytes);
    // The peer closed the connection.
    void endOfStream();

    State state() const { return m_state; }
    bool finished() const
    {
        return m_state != State::StatusLine && m_state != State::Headers && m_state != State::Body;
    }
    // A status line was read (the peer speaks HTTP), whatever happened afterwards.
    bool answered() const { return m_statusCode != 0; }
    int statusCode() const { return m_statusCode; }
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // Every value of a header, by name without regard to case.
    QList<QByteArray> values(QByteArrayView name) const;
    const QByteArray &body() const { return m_body; }

private:
    enum class Framing
    {
        Length,
        Chunked,
        UntilClose
    };
    enum class ChunkStep
    {
        Size,
        Data,
        DataEnd,
        Trailer
    };

    void parse();
    bool takeLine(QByteArray &line);
    void readStatusLine(const QByteArray &line);
    void readHeaderLine(const QByteArray &line);
    void startBody();
    void readBody();
    void readChunked();
    // Moves what is pending of the m_remaining bytes still announced into the body; false when
    // that ended the body (its limit).
    bool takeCounted();
    void append(QByteArrayView bytes);
    void fail(State state);

    qint64 m_bodyLimit;
    State m_state = State::StatusLine;
    QByteArray m_pending; // bytes received but not yet parsed
    qsizetype m_headerBytes = 0;
    int m_statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    Framing m_framing = Framing::UntilClose;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk
    ChunkStep m_chunkStep = ChunkStep::Size;
};

} // namespace kelvo
