// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>

#include <functional>

namespace kelvo {

// A page that asks for box after box (alert() in a loop, or an alert before each reload of
// itself) would hold the program for ever: every page box holds its window. Once a view's pages
// have asked for a box within a second of the last one's answer three times in a row, the view's
// further boxes are not shown (an alert as read, a confirm and a prompt as cancelled) until the
// user chooses a page for the view: the gate belongs to the view, so whatever its pages load by
// themselves (a reload, an address, a step in their history) does not open it again.
class PageDialogGate
{
public:
    using Clock = std::function<qint64()>; // milliseconds, from any start

    explicit PageDialogGate(Clock clock);

    // Before a box: whether it may be shown. False from the box that makes a storm on.
    bool mayShow();
    // After the box was answered.
    void answered();
    // The user chose a page for the view (a menu choice): it starts with a clean slate.
    void reset();
    bool isShut() const { return m_shut; }

private:
    Clock m_clock;
    qint64 m_lastAnswer = -1;
    int m_quickInARow = 0;
    bool m_shut = false;
};

} // namespace kelvo
