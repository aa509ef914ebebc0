// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ToggleLabel.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace kelvo {
namespace {

class AccessibleToggle : public QAccessibleWidget
{
public:
    explicit AccessibleToggle(ToggleLabel *label) : QAccessibleWidget(label, QAccessible::CheckBox)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<ToggleLabel *>(widget())->showsMark();
        return s;
    }
};

QAccessibleInterface *toggleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("kelvo::ToggleLabel") && object && object->isWidgetType())
        return new AccessibleToggle(static_cast<ToggleLabel *>(object));
    return nullptr;
}

} // namespace

ToggleLabel::ToggleLabel(const QString &accessibleName, const QString &mark, QWidget *parent)
    : QLabel(parent), m_mark(mark)
{
    static const bool factoryInstalled = (QAccessible::installFactory(toggleFactory), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
}

void ToggleLabel::setCaption(const QString &caption)
{
    const bool wasTicked = showsMark();
    setText(caption);
    if (wasTicked != showsMark()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void ToggleLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ToggleLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void ToggleLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt's default takes the second press for a new one, and its release would toggle back.
    event->accept();
}

} // namespace kelvo
