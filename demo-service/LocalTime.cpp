// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "LocalTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kelvo::demo {
namespace {

struct Moment
{
    std::tm local{};
    int millis = 0;
};

Moment now()
{
    const auto point = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
    Moment moment;
    localtime_r(&seconds, &moment.local);
    moment.millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count() %
        1000);
    if (moment.millis < 0)
        moment.millis += 1000;
    return moment;
}

} // namespace

std::string isoLocalNow()
{
    const Moment m = now();
    const long offset = m.local.tm_gmtoff;
    // Offsets stay within a day; the clamp only keeps the text bounded.
    const int absOffset = static_cast<int>((offset < 0 ? -offset : offset) % 86400);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  m.local.tm_year + 1900, m.local.tm_mon + 1, m.local.tm_mday, m.local.tm_hour,
                  m.local.tm_min, m.local.tm_sec, m.millis, offset < 0 ? '-' : '+',
                  absOffset / 3600, absOffset % 3600 / 60);
    return text;
}

std::string displayLocalNow()
{
    const Moment m = now();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &m.local);
    return text;
}

} // namespace kelvo::demo
