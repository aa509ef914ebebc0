// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ClickArea.h"

namespace kelvo {

ClickArea::ClickArea(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
}

void ClickArea::paintEvent(QPaintEvent *) {}

} // namespace kelvo
