// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

class QUrl;

namespace kelvo {

// The browser's own messages: warnings for what it drops (a certificate refused, a page that
// could not be reached, a renderer that stopped, a proxy that asked), debug for outcomes.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser) // "kelvo.browser"

// An address as the log shows it: scheme, host, port and path only. The query (a stamp, a user
// name), the fragment and any user info stay out.
QString loggedAddress(const QUrl &url);

// Before the browser starts: Qt WebEngine's report of its start (its OpenGL and its switches,
// "qt.webenginecontext" at info level) and its note that the sandbox is off (as root, an info
// message of Qt's "default" category) stay silent. They are default rules of the program: a
// user's QT_LOGGING_RULES or QT_LOGGING_CONF comes after them and turns them on again, as in
// QT_LOGGING_RULES="qt.webenginecontext.info=true" or "default.info=true". These are the
// program's only rules set through Qt's API. Its warning that it found no OpenGL to draw with
// ("No suitable graphics backend found", a warning of "default" at every start on a machine
// without one, where the browser draws in software as it should) shows only while
// kelvo.browser.debug is on.
void quietBrowserStart();

// While it lives, the switches that the browser engine reads from QTWEBENGINE_CHROMIUM_FLAGS as
// it starts keep Chromium's own log lines (its errors among them, in every one of its processes)
// to fatal ones, unless kelvo.browser.debug is on: then Chromium logs as it does by default. The
// user's own flags follow, so a --log-level of theirs wins. When it goes, the variable is the
// user's again, so that no program started from here inherits the program's switch.
class ChromiumLogLevel
{
public:
    ChromiumLogLevel();
    ~ChromiumLogLevel();
    ChromiumLogLevel(const ChromiumLogLevel &) = delete;
    ChromiumLogLevel &operator=(const ChromiumLogLevel &) = delete;

private:
    bool m_set = false;
    bool m_userSet = false;
    QByteArray m_userFlags;
};

} // namespace kelvo
