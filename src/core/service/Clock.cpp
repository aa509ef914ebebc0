// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Clock.h"

namespace kelvo::Clock {
namespace {

std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}

} // namespace

QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void setSourceForTesting(std::function<QDateTime()> s)
{
    source() = std::move(s);
}

} // namespace kelvo::Clock
