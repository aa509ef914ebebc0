// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>

#include <functional>

namespace kelvo {

// A page that asks for box after box (alert() in a loop) would hold the program for ever: every
// page box is modal, and the frame's close box waits behind it. Once a page has asked for a box
// within a second of its last one's answer three times in a row, its further boxes are not
// shown (an alert as read, a confirm and a prompt as cancelled) until it loads another page.
class PageDialogGate
{
public:
    using Clock = std::function<qint64()>; // milliseconds, from any start

    explicit PageDialogGate(Clock clock);

    // Before a box: whether it may be shown. False from the box that makes a storm on.
    bool mayShow();
    // After the box was answered.
    void answered();
    // Another page loads: it starts with a clean slate.
    void reset();
    bool isShut() const { return m_shut; }

private:
    Clock m_clock;
    qint64 m_lastAnswer = -1;
    int m_quickInARow = 0;
    bool m_shut = false;
};

} // namespace kelvo
