// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QLabel>

namespace kelvo {

// A label that reports clicks, used as a tick box: screen readers see a check box that is
// ticked while the label shows the given mark. A double-click is one click.
class KELVO_GUI_EXPORT ToggleLabel : public QLabel
{
    Q_OBJECT
public:
    ToggleLabel(const QString &accessibleName, const QString &mark, QWidget *parent);

    bool showsMark() const { return text() == m_mark; }
    // setText that also tells screen readers when the tick comes or goes.
    void setCaption(const QString &caption);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_mark;
    bool m_pressed = false;
};

} // namespace kelvo
