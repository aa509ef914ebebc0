// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The yardstick for the main frame: a bare two-view frame. A maximized main window with an MDI
// area holding one view (the start page) and a 33-pixel strip below it holding a second view
// (the news strip), each loading its page at once, nothing else. Needs the same sandbox
// setting as the client when run as root.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("bare frame"));
    auto *client = new QWidget(&frame);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *area = new QMdiArea(client);
    layout->addWidget(area, 1);
    auto *strip = new QWidget(client);
    strip->setFixedHeight(33);
    layout->addWidget(strip);
    frame.setCentralWidget(client);

    // The same sizes as the client's: the screen's width, its height less 140 pixels; the
    // strip as wide as the screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    auto *content = new QWebEngineView;
    auto *window = area->addSubWindow(content, Qt::FramelessWindowHint);
    window->setGeometry(0, 0, screen.width(), screen.height() - 140);
    auto *news = new QWebEngineView(strip);
    news->setGeometry(0, 0, screen.width(), 33);

    content->load(QUrl(QString::fromLocal8Bit(argv[1])));
    news->load(QUrl(QString::fromLocal8Bit(argv[2])));
    window->show();
    frame.showMaximized();
    const int code = app.exec();
    delete news; // views before the profile goes
    delete window;
    return code;
}
