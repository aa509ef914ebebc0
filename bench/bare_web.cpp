// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The yardstick for the main frame: the least a Qt WebEngine program does to load one page in
// a maximized view. Needs the same sandbox setting as the client when run as root.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto *view = new QWebEngineView;
    view->setWindowTitle(QStringLiteral("bare web"));
    view->load(QUrl(QString::fromLocal8Bit(argv[1])));
    view->showMaximized();
    const int code = app.exec();
    delete view; // before the profile goes
    return code;
}
