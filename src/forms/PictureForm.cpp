#include "PictureForm.h"

#include "resources/ProgramIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace kelvo {

PictureForm::PictureForm(const QString &picture, const QSize &clientSize, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_picture(picture)
{
    m_picture.setDevicePixelRatio(1.0); // one picture pixel to one window pixel, never scaled
    setFixedSize(clientSize);
    setWindowIcon(programIcon());
    setAutoFillBackground(true);
}

void PictureForm::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.left() + (area.width() - width()) / 2,
                 area.top() + (area.height() - height()) / 2);
        }
    }
    QWidget::setVisible(visible);
}

void PictureForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace kelvo
