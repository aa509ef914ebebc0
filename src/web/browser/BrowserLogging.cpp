// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserLogging.h"

#include <QUrl>

#include <mutex>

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

namespace {

QtMessageHandler nextHandler = nullptr;

// Called from the browser's threads as well as from ours.
void dropEngineNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && !lcBrowser().isDebugEnabled() && context.category &&
        qstrcmp(context.category, "default") == 0 &&
        message.trimmed() == QLatin1String("No suitable graphics backend found"))
        return;
    nextHandler(type, context, message);
}

} // namespace

void quietBrowserStart()
{
    // Our own messages have categories of their own; "default" carries nothing of ours.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "default.info=false"));
    static std::once_flag installed;
    std::call_once(installed, [] { nextHandler = qInstallMessageHandler(dropEngineNoise); });
}

} // namespace kelvo
