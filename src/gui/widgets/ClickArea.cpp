// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ClickArea.h"

#include <QMouseEvent>

namespace kelvo {

ClickArea::ClickArea(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
}

void ClickArea::paintEvent(QPaintEvent *) {}

void ClickArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt's default takes the second press for a new one; its release would click again.
    event->accept();
}

} // namespace kelvo
