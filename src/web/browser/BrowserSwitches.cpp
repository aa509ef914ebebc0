// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserSwitches.h"

#include <QWebEngineProfile>

namespace kelvo {
namespace {

constexpr char SwitchesVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

} // namespace

QByteArray browserSwitches(const QByteArray &usersOwn)
{
    const QByteArray own = usersOwn.trimmed();
    return own.isEmpty() ? QByteArray(BrowserSwitches) : BrowserSwitches + QByteArray(" ") + own;
}

void startBrowser()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    const bool userSet = qEnvironmentVariableIsSet(SwitchesVariable);
    const QByteArray usersOwn = qgetenv(SwitchesVariable);
    qputenv(SwitchesVariable, browserSwitches(usersOwn));
    {
        // The browser's first object starts it; this one keeps nothing.
        QWebEngineProfile start;
    }
    if (userSet)
        qputenv(SwitchesVariable, usersOwn);
    else
        qunsetenv(SwitchesVariable);
}

} // namespace kelvo
