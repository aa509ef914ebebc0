// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace kelvo {

// What the sign-in window asks for once the service has said "ok": the main frame, whose load
// runs first (and ends a second copy of the program there). False, with nothing shown, when
// the main frame cannot be had (its module is missing or of another version).
class MainFrameOpener
{
public:
    virtual ~MainFrameOpener() = default;
    virtual bool showMainFrame() = 0;
};

} // namespace kelvo
