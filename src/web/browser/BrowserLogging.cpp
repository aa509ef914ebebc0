// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserLogging.h"

#include <QUrl>

namespace kelvo {

Q_LOGGING_CATEGORY(lcBrowser, "kelvo.browser", QtWarningMsg)

QString loggedAddress(const QUrl &url)
{
    // A page of our own (a notice) is its whole text: its kind says enough.
    if (url.scheme() == QLatin1String("data"))
        return QStringLiteral("data:…");
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toDisplayString();
}

void quietBrowserStart()
{
    // Our own messages have categories of their own; "default" carries nothing of ours.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "default.info=false"));
}

} // namespace kelvo
