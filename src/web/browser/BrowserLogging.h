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

} // namespace kelvo
