#include "ClickArea.h"

namespace kelvo {

ClickArea::ClickArea(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
}

void ClickArea::paintEvent(QPaintEvent *) {}

} // namespace kelvo
