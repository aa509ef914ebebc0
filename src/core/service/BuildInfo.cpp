// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BuildInfo.h"

#include "kelvo_build_info.h"

namespace kelvo {

QString ProgramVersion()
{
    return QStringLiteral(KELVO_VERSION);
}

QString BuiltInServiceRoot()
{
    return QStringLiteral(KELVO_SERVICE_BASE_URL);
}

} // namespace kelvo
