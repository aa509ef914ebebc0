// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The yardstick for the sign-in window: what it draws and nothing else. A window of its size
// showing the same picture at 0,0, unscaled, and two empty line edits where its text boxes
// are (1200,3800 and 1200,4210 twips, 1935 x 300, at 15 twips a pixel).
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(const QString &picture) : m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PictureWindow window(QString::fromLocal8Bit(argv[1])); // the sign-in window's JPEG
    window.setWindowTitle(QStringLiteral("bare sign-in"));
    window.setFixedSize(574, 361);
    auto *userName = new QLineEdit(&window);
    userName->setGeometry(80, 253, 129, 20);
    auto *password = new QLineEdit(&window);
    password->setGeometry(80, 281, 129, 20);
    window.show();
    return app.exec();
}
