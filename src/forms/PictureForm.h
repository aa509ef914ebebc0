#pragma once

#include <QPixmap>
#include <QWidget>

namespace kelvo {

// A top-level window of fixed size with a background picture drawn unscaled from its top-left
// corner: fixed single border, close box but no minimize or maximize box, the program icon,
// and centred on the screen every time it is shown.
class PictureForm : public QWidget
{
    Q_OBJECT
public:
    PictureForm(const QString &picture, const QSize &clientSize, QWidget *parent = nullptr);

    const QPixmap &picture() const { return m_picture; }
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

} // namespace kelvo
