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

constexpr char FlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// Chromium's level of fatal messages.
constexpr char FatalOnly[] = "--log-level=3";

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

ChromiumLogLevel::ChromiumLogLevel()
{
    if (lcBrowser().isDebugEnabled())
        return;
    m_set = true;
    m_userSet = qEnvironmentVariableIsSet(FlagsVariable);
    m_userFlags = qgetenv(FlagsVariable);
    QByteArray flags = FatalOnly;
    if (!m_userFlags.trimmed().isEmpty())
        flags += ' ' + m_userFlags;
    qputenv(FlagsVariable, flags);
}

ChromiumLogLevel::~ChromiumLogLevel()
{
    if (!m_set)
        return;
    if (m_userSet)
        qputenv(FlagsVariable, m_userFlags);
    else
        qunsetenv(FlagsVariable);
}

} // namespace kelvo
