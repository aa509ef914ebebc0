// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RequestLog.h"

#include "LocalTime.h"
#include "Query.h"

namespace kelvo::demo {
namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool plain(unsigned char c)
{
    return c > 0x20 && c < 0x7F;
}

void appendTarget(std::string &line, std::string_view target)
{
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (plain(c)) {
            line += ch;
        } else {
            line += '%';
            line += Hex[c >> 4];
            line += Hex[c & 0x0F];
        }
    }
}

void appendUserAgent(std::string &line, std::string_view userAgent)
{
    for (const char ch : userAgent) {
        const auto c = static_cast<unsigned char>(ch);
        if ((plain(c) || c == ' ') && c != '\\' && c != '"') {
            line += ch;
        } else {
            line += "\\x";
            line += Hex[c >> 4];
            line += Hex[c & 0x0F];
        }
    }
}

} // namespace

std::string RequestLog::formatLine(std::string_view time, std::string_view method,
                                   std::string_view target, std::string_view userAgent,
                                   bool sessionCookie)
{
    const Target parts = splitTarget(target);
    std::string line;
    line.reserve(time.size() + target.size() + userAgent.size() + 32);
    line += time;
    line += ' ';
    appendTarget(line, method);
    line += ' ';
    appendTarget(line, parts.path);
    if (parts.hasQuery) {
        line += '?';
        appendTarget(line, maskPasswords(parts.query));
    }
    line += " ua=\"";
    appendUserAgent(line, userAgent);
    line += "\" cookie=";
    line += sessionCookie ? "yes" : "no";
    line += '\n';
    return line;
}

void RequestLog::write(std::string_view method, std::string_view target, std::string_view userAgent,
                       bool sessionCookie)
{
    const std::string line = formatLine(isoLocalNow(), method, target, userAgent, sessionCookie);
    std::lock_guard lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

} // namespace kelvo::demo
