// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageDialogGate.h"

#include "BrowserLogging.h"

namespace kelvo {

namespace {

constexpr qint64 QuickMs = 1000;
constexpr int QuickBoxesAllowed = 2; // beyond the first box

} // namespace

PageDialogGate::PageDialogGate(Clock clock) : m_clock(std::move(clock)) {}

bool PageDialogGate::mayShow()
{
    if (m_shut)
        return false;
    const bool quick = m_lastAnswer >= 0 && m_clock() - m_lastAnswer < QuickMs;
    m_quickInARow = quick ? m_quickInARow + 1 : 0;
    if (m_quickInARow > QuickBoxesAllowed) {
        m_shut = true;
        qCWarning(lcBrowser) << "a page asks for one box after another: the view's further "
                                "boxes are not shown until the user chooses a page";
        return false;
    }
    return true;
}

void PageDialogGate::answered()
{
    m_lastAnswer = m_clock();
}

void PageDialogGate::reset()
{
    m_lastAnswer = -1;
    m_quickInARow = 0;
    m_shut = false;
}

} // namespace kelvo
