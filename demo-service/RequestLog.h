// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvo::demo {

// One line a request:
//   <ISO-8601 local time> GET /<path>[?<raw query>] ua="<User-Agent>" cookie=<yes|no>
// The target is written as received except that every upass value reads "***"; bytes that could
// break the line (controls, bytes from 0x80 up) are written as %XX in the target and \xXX in the
// user agent.
class RequestLog
{
public:
    explicit RequestLog(std::FILE *out) : m_out(out) {}

    static std::string formatLine(std::string_view time, std::string_view method,
                                  std::string_view target, std::string_view userAgent,
                                  bool sessionCookie);

    void write(std::string_view method, std::string_view target, std::string_view userAgent,
               bool sessionCookie);

private:
    std::FILE *m_out;
    std::mutex m_mutex;
};

} // namespace kelvo::demo
