// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "IniFile.h"

#include "net/Gbk.h"
#include "RegularFile.h"

#include <QList>

namespace kelvo {
namespace ini {
namespace {

struct Line
{
    qsizetype start = 0;
    qsizetype length = 0; // without its line ending
    qsizetype next = 0;   // start of the following line
};

QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype lf = content.indexOf('\n', pos);
        Line line;
        line.start = pos;
        if (lf < 0) {
            line.length = content.size() - pos;
            line.next = content.size();
        } else {
            line.length = lf - pos;
            if (line.length > 0 && content[lf - 1] == '\r')
                --line.length;
            line.next = lf + 1;
        }
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

QByteArray lineEnding(const QByteArray &content)
{
    const qsizetype lf = content.indexOf('\n');
    if (lf > 0 && content[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    if (lf >= 0)
        return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Blank and quotation bytes lie below the range of GBK trail bytes, so trimming bytes never
// cuts into a character.
QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (isAscii(a) && isAscii(b))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return gbk::decode(a.toByteArray())
               .compare(gbk::decode(b.toByteArray()), Qt::CaseInsensitive) == 0;
}

// ']' can be the trail byte of a GBK character, so the header is scanned character by character.
qsizetype closingBracket(const QByteArray &bytes, qsizetype from)
{
    qsizetype i = from;
    while (i < bytes.size()) {
        if (gbk::isDoubleByteAt(bytes, i)) {
            i += 2;
            continue;
        }
        if (bytes[i] == ']')
            return i;
        ++i;
    }
    return -1;
}

enum class LineKind
{
    Other,
    Section,
    Key
};

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section or key name, trimmed
    QByteArrayView value; // key value, trimmed
};

ParsedLine parseLine(const QByteArray &content, const Line &line)
{
    ParsedLine parsed;
    const QByteArrayView text = trimmed(QByteArrayView(content).sliced(line.start, line.length));
    if (text.isEmpty() || text[0] == ';')
        return parsed;
    if (text[0] == '[') {
        const QByteArray header = text.toByteArray();
        const qsizetype close = closingBracket(header, 1);
        if (close < 0)
            return parsed;
        parsed.kind = LineKind::Section;
        parsed.name = trimmed(text.sliced(1, close - 1));
        return parsed;
    }
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = trimmed(text.first(eq));
    parsed.value = trimmed(text.sliced(eq + 1));
    return parsed;
}

QByteArrayView withoutQuotes(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

QByteArray cutTo(QByteArrayView value, qsizetype maxBytes)
{
    const qsizetype limit = maxBytes;
    if (limit <= 0)
        return {};
    if (value.size() <= limit)
        return value.toByteArray();
    const QByteArray bytes = value.first(limit + 1).toByteArray();
    qsizetype end = 0;
    while (end < limit) {
        const qsizetype step = gbk::isDoubleByteAt(bytes, end) ? 2 : 1;
        if (end + step > limit)
            break;
        end += step;
    }
    return bytes.first(end);
}

bool hasLineBreakOrNul(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool isValidSectionName(QByteArrayView name)
{
    return !name.isEmpty() && trimmed(name).size() == name.size() && !hasLineBreakOrNul(name) &&
           closingBracket(name.toByteArray(), 0) < 0;
}

bool isValidKeyName(QByteArrayView name)
{
    return !name.isEmpty() && trimmed(name).size() == name.size() && !hasLineBreakOrNul(name) &&
           !name.contains('=') && name.front() != ';' && name.front() != '[';
}

} // namespace

QByteArray readValue(const QByteArray &content, const QByteArray &section, const QByteArray &key,
                     const QByteArray &defaultValue, qsizetype maxBytes)
{
    bool inSection = false;
    for (const Line &line : splitLines(content)) {
        const ParsedLine parsed = parseLine(content, line);
        if (parsed.kind == LineKind::Section) {
            // The first section of that name is the one read and written.
            if (inSection)
                break;
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            return cutTo(withoutQuotes(parsed.value), maxBytes);
        }
    }
    return cutTo(defaultValue, maxBytes);
}

bool writeValue(QByteArray &content, const QByteArray &section, const QByteArray &key,
                const QByteArray &value)
{
    if (!isValidSectionName(section) || !isValidKeyName(key) || hasLineBreakOrNul(value))
        return false;
    const QByteArray eol = lineEnding(content);
    const QList<Line> lines = splitLines(content);

    qsizetype header = -1;
    qsizetype lastInSection = -1; // the header or the section's last key line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parseLine(content, lines[i]);
        if (parsed.kind == LineKind::Section) {
            if (header >= 0)
                break;
            if (sameName(parsed.name, section)) {
                header = i;
                lastInSection = i;
            }
        } else if (header >= 0 && parsed.kind == LineKind::Key) {
            if (sameName(parsed.name, key)) {
                // The key keeps its spelling in the file; only its line changes.
                const QByteArray replacement = parsed.name.toByteArray() + '=' + value;
                content.replace(lines[i].start, lines[i].length, replacement);
                return true;
            }
            lastInSection = i;
        }
    }

    const QByteArray keyLine = key + '=' + value;
    if (header < 0) {
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += eol;
        content += '[' + section + ']' + eol + keyLine + eol;
        return true;
    }
    const Line &after = lines[lastInSection];
    if (after.next == after.start + after.length)
        content.insert(after.next, eol + keyLine); // the file's last line, without an ending
    else
        content.insert(after.next, keyLine + eol);
    return true;
}

} // namespace ini

QByteArray IniFile::read() const
{
    // No lock: a writer replaces the file whole with one rename, so any reading sees the
    // file of one write, and the sign-in window never waits here.
    return regularfile::read(m_path, MaxSize).bytes;
}

QByteArray IniFile::value(const QByteArray &section, const QByteArray &key,
                          const QByteArray &defaultValue, qsizetype maxBytes) const
{
    return ini::readValue(read(), section, key, defaultValue, maxBytes);
}

bool IniFile::update(const std::function<bool(QByteArray &)> &change)
{
    const regularfile::Lock lock(m_path);
    // Another copy is writing and does not finish: its values stay rather than being mixed
    // with ours.
    if (lock.wasContended())
        return false;
    regularfile::Contents old = regularfile::read(m_path, MaxSize);
    // A file that cannot be read whole must not be replaced by a part of it. Anything that
    // is not a file (a link, a FIFO) counts as no file and is replaced; what it points to
    // is never touched.
    if (old.found == regularfile::Found::Unreadable)
        return false;
    QByteArray content = old.bytes;
    if (!change(content))
        return false;
    return regularfile::replace(m_path, content);
}

bool IniFile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    return update(
        [&](QByteArray &content) { return ini::writeValue(content, section, key, value); });
}

} // namespace kelvo
