// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProgramIcon.h"

namespace kelvo {

namespace {

QIcon iconOfSizes(std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addFile(QStringLiteral(":/icons/kelvo-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon programIcon()
{
    return iconOfSizes({16, 32, 48, 64, 128, 256});
}

QIcon programWindowIcon()
{
    return iconOfSizes({16, 32, 48});
}

} // namespace kelvo
