// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "HttpReplyParser.h"

namespace kelvo {
namespace {

constexpr int MaxHeaderLines = 200;
constexpr qsizetype MaxChunkSizeDigits = 15;
constexpr qsizetype MaxChunkLine = 4096;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isTokenChar(char c)
{
    static constexpr QByteArrayView others = "!#$%&'*+-.^_`|~";
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || others.contains(c);
}

// Visible characters, blanks, tabs and bytes above 0x7F: what a header value or a reason
// phrase may hold. Control bytes may not.
bool isFieldText(QByteArrayView text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

QByteArray trimmedBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

// A decimal length; -1 when the text is none.
qint64 lengthOf(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

HttpReplyParser::HttpReplyParser(qint64 bodyLimit) : m_bodyLimit(bodyLimit) {}

QList<QByteArray> HttpReplyParser::values(QByteArrayView name) const
{
    QList<QByteArray> out;
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            out.append(value);
    }
    return out;
}

void HttpReplyParser::feed(QByteArrayView bytes)
{
    if (finished())
        return;
    m_pending.append(bytes);
    parse();
}

void HttpReplyParser::endOfStream()
{
    if (finished())
        return;
    parse();
    if (finished())
        return;
    if (m_state == State::StatusLine && m_statusCode == 0) {
        // Some bytes that never made a status line, or none at all.
        fail(State::NotHttp);
    } else if (m_state == State::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
    } else {
        fail(State::Truncated);
    }
}

void HttpReplyParser::fail(State state)
{
    m_state = state;
    m_pending.clear();
    m_body.clear();
}

bool HttpReplyParser::takeLine(QByteArray &line)
{
    // The status line and headers share one budget; a chunk's line has one of its own.
    const bool inHead = m_state == State::StatusLine || m_state == State::Headers;
    const qsizetype room = inHead ? HeaderLimit - m_headerBytes : MaxChunkLine;
    const qsizetype end = m_pending.indexOf('\n');
    if ((end < 0 && m_pending.size() > room) || end + 1 > room) {
        fail(m_statusCode ? State::Malformed : State::NotHttp);
        return false;
    }
    if (end < 0)
        return false;
    if (inHead)
        m_headerBytes += end + 1;
    // CR LF ends a line; a bare LF is read as one too, as most peers do.
    qsizetype length = end;
    if (length > 0 && m_pending.at(length - 1) == '\r')
        --length;
    line = m_pending.left(length);
    m_pending.remove(0, end + 1);
    return true;
}

void HttpReplyParser::parse()
{
    QByteArray line;
    while (!finished()) {
        if (m_state == State::StatusLine) {
            // A peer that does not start like HTTP is not made to wait for a line end.
            const QByteArrayView start =
                QByteArrayView(m_pending).first(std::min<qsizetype>(m_pending.size(), 5));
            if (!QByteArrayView("HTTP/").startsWith(start)) {
                fail(m_statusCode ? State::Malformed : State::NotHttp);
                return;
            }
            if (!takeLine(line))
                return;
            readStatusLine(line);
        } else if (m_state == State::Headers) {
            if (!takeLine(line))
                return;
            readHeaderLine(line);
        } else {
            readBody();
            return;
        }
    }
}

void HttpReplyParser::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK": the version, a blank, three digits, then a blank and any reason.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) &&
                        line[8] == ' ' && isDigit(line[9]) && isDigit(line[10]) &&
                        isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
    if (!shaped || !isFieldText(line)) {
        fail(m_statusCode ? State::Malformed : State::NotHttp);
        return;
    }
    m_statusCode = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (m_statusCode < 100) {
        fail(State::Malformed);
        return;
    }
    m_headers.clear();
    m_state = State::Headers;
}

void HttpReplyParser::readHeaderLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        startBody();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // No name, a name that is no token (binary bytes, blanks), a folded line, control bytes.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)) ||
        !isFieldText(QByteArrayView(line).sliced(colon + 1)) ||
        m_headers.size() >= MaxHeaderLines) {
        fail(State::Malformed);
        return;
    }
    m_headers.append({line.left(colon), trimmedBlanks(QByteArrayView(line).sliced(colon + 1))});
}

void HttpReplyParser::startBody()
{
    // Interim replies (100 Continue and the like) are followed by the real one.
    if (m_statusCode >= 100 && m_statusCode < 200) {
        if (m_statusCode == 101) {
            fail(State::Malformed); // nobody asked to switch protocols
            return;
        }
        m_statusCode = 0;
        m_state = State::StatusLine;
        return;
    }
    m_state = State::Body;
    if (m_statusCode == 204 || m_statusCode == 304) {
        m_state = State::Done;
        return;
    }
    const QList<QByteArray> codings = values("Transfer-Encoding");
    if (!codings.isEmpty()) {
        const QList<QByteArray> last = codings.constLast().split(',');
        m_framing = trimmedBlanks(last.constLast()).compare("chunked", Qt::CaseInsensitive) == 0
                        ? Framing::Chunked
                        : Framing::UntilClose;
        m_chunkStep = ChunkStep::Size;
        return;
    }
    const QList<QByteArray> lengths = values("Content-Length");
    if (lengths.isEmpty()) {
        m_framing = Framing::UntilClose;
        return;
    }
    // Several lengths must agree ("2, 2" counts as 2); any that differ or are no number make
    // the body unreadable.
    qint64 length = -1;
    for (const QByteArray &value : lengths) {
        for (const QByteArray &part : value.split(',')) {
            const qint64 each = lengthOf(trimmedBlanks(part));
            if (each < 0 || (length >= 0 && each != length)) {
                fail(State::Malformed);
                return;
            }
            length = each;
        }
    }
    if (length > m_bodyLimit) {
        fail(State::TooLarge);
        return;
    }
    m_framing = Framing::Length;
    m_remaining = length;
    if (m_remaining == 0)
        m_state = State::Done;
}

void HttpReplyParser::append(QByteArrayView bytes)
{
    if (m_body.size() + bytes.size() > m_bodyLimit) {
        fail(State::TooLarge);
        return;
    }
    m_body.append(bytes);
}

void HttpReplyParser::readBody()
{
    switch (m_framing) {
    case Framing::UntilClose:
        append(m_pending);
        if (m_state == State::Body)
            m_pending.clear();
        return;
    case Framing::Length:
        if (takeCounted() && m_remaining == 0) {
            m_state = State::Done;
            m_pending.clear();
        }
        return;
    case Framing::Chunked:
        readChunked();
        return;
    }
}

bool HttpReplyParser::takeCounted()
{
    const qsizetype take = std::min<qint64>(m_remaining, m_pending.size());
    append(QByteArrayView(m_pending).first(take));
    if (m_state != State::Body)
        return false;
    m_pending.remove(0, take);
    m_remaining -= take;
    return true;
}

void HttpReplyParser::readChunked()
{
    while (m_state == State::Body) {
        if (m_chunkStep == ChunkStep::Data) {
            if (!takeCounted() || m_remaining > 0)
                return;
            m_chunkStep = ChunkStep::DataEnd;
            continue;
        }
        QByteArray line;
        if (!takeLine(line))
            return;
        if (m_chunkStep == ChunkStep::DataEnd) {
            // The data of a chunk ends exactly where its size said.
            if (!line.isEmpty()) {
                fail(State::Malformed);
                return;
            }
            m_chunkStep = ChunkStep::Size;
        } else if (m_chunkStep == ChunkStep::Size) {
            const qsizetype extension = line.indexOf(';');
            QByteArray digits =
                trimmedBlanks(QByteArrayView(line).first(extension < 0 ? line.size() : extension));
            // Leading zeros are legal and say nothing about the size.
            qsizetype zeros = 0;
            while (zeros + 1 < digits.size() && digits.at(zeros) == '0')
                ++zeros;
            digits.remove(0, zeros);
            if (digits.isEmpty() || digits.size() > MaxChunkSizeDigits || !isFieldText(line)) {
                fail(State::Malformed);
                return;
            }
            qint64 size = 0;
            for (const char c : digits) {
                const int digit = hexValue(c);
                if (digit < 0) {
                    fail(State::Malformed);
                    return;
                }
                size = size * 16 + digit;
            }
            if (m_body.size() + size > m_bodyLimit) {
                fail(State::TooLarge);
                return;
            }
            m_remaining = size;
            m_chunkStep = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        } else {
            // Trailer fields until the empty line that ends the reply.
            if (line.isEmpty()) {
                m_state = State::Done;
                m_pending.clear();
                return;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)) || !isFieldText(line)) {
                fail(State::Malformed);
                return;
            }
        }
    }
}

} // namespace kelvo
