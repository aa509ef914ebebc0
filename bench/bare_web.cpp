// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The yardstick for page switches: the least a Qt WebEngine program does to show pages in a
// maximized view. Loads the address it is given, then each address read as a line on stdin.
// Needs the same sandbox setting as the client when run as root.
#include <QApplication>
#include <QSocketNotifier>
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

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, view, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false); // no more addresses; the view stays
            return;
        }
        pending.append(chunk, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                view->load(QUrl(QString::fromLocal8Bit(line)));
        }
    });
    const int code = app.exec();
    delete view; // before the profile goes
    return code;
}
