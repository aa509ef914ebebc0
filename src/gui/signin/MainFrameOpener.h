// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace kelvo {

// What the sign-in window asks of the main frame: to show it once the service has said "ok"
// (its load runs first, and ends a second copy of the program there), and to end a second copy
// that the window itself refused before its sign-in went out.
class MainFrameOpener
{
public:
    virtual ~MainFrameOpener() = default;
    // False, with nothing shown, when the main frame cannot be had (its module is missing or of
    // another version).
    virtual bool showMainFrame() = 0;
    // Another copy runs its main frame and the box that says so has been shown: the program
    // ends at once, with no window's unload handling and nothing more sent.
    virtual void endSecondCopy() = 0;
};

} // namespace kelvo
