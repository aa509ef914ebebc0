// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>

namespace kelvo {

// The switches the program gives the browser: the content view and the news strip show pages
// of one site, so one renderer serves both ("--process-per-site") where the browser would
// start one for each view.
inline constexpr char BrowserSwitches[] = "--process-per-site";

// Starts the browser, once per process, with our switches before a user's own
// (QTWEBENGINE_CHROMIUM_FLAGS), which stand. The browser reads its switches once, from the
// environment, when its first object is made; afterwards the environment is as the user left
// it, so programs opened from here inherit nothing of ours. Call before the browser's first
// object; later, the browser runs as it was started.
void startBrowser();

// What the browser is started with, given the user's own switches (empty for none).
QByteArray browserSwitches(const QByteArray &usersOwn);

} // namespace kelvo
