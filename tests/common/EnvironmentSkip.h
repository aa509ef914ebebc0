// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace kelvo::test {

// Whether the test runs in the private desktop session of scripts/test-session.sh, which
// brings everything a test needs: a display with its window manager, the window tools, a
// session bus with an unlocked keyring.
bool insideTestSession();

// Skips the running test for want of something the test session brings; inside the session
// nothing may be missing, so there it fails the test instead.
void skipForEnvironment(const char *reason, const char *file, int line);

} // namespace kelvo::test

// For a skip whose reason is the environment: a display, the window manager or its tools, a
// keyring. A skip for what this machine is (its limits, its user, its devices) stays a QSKIP.
#define KELVO_SKIP_ENV(reason)                                                                     \
    do {                                                                                           \
        ::kelvo::test::skipForEnvironment(reason, __FILE__, __LINE__);                             \
        return;                                                                                    \
    } while (false)
