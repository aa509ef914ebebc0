// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "LibsecretLog.h"

#include "seal/KeyringLog.h"

#include <glib.h>

namespace kelvo {

namespace {

void libsecretMessage(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        qCWarning(lcKeyring, "%s: %s", domain, message);
    else
        qCDebug(lcKeyring, "%s: %s", domain, message);
}

} // namespace

void routeLibsecretLog()
{
    [[maybe_unused]] static const bool routed = [] {
        const auto levels =
            GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char *domain : {"libsecret", "libgcrypt"})
            g_log_set_handler(domain, levels, libsecretMessage, nullptr);
        return true;
    }();
}

} // namespace kelvo
