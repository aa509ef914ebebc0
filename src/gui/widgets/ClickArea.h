// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QAbstractButton>

namespace kelvo {

// A transparent area of a window picture that reports clicks. The button the user sees is
// painted in the picture; this only takes the mouse. No keyboard access, but screen readers
// see a button by its accessible name. A double-click is one click, as the second press of a
// double-click is no click of its own: a sign-in or sign-up goes out once.
class KELVO_GUI_EXPORT ClickArea : public QAbstractButton
{
    Q_OBJECT
public:
    ClickArea(const QString &accessibleName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace kelvo
