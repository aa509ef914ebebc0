// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"

#include <QByteArray>

#include <unistd.h>

namespace kelvo {

void prepareBrowserEnvironment()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kelvo
