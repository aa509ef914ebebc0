// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProgramIcon.h"

namespace kelvo {

QIcon programIcon()
{
    static const QIcon icon = [] {
        QIcon built;
        for (int size : {16, 32, 48, 64, 128, 256})
            built.addFile(QStringLiteral(":/icons/kelvo-%1.png").arg(size), QSize(size, size));
        return built;
    }();
    return icon;
}

} // namespace kelvo
