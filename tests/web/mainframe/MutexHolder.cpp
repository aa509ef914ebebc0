// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A copy of the program reduced to what the single-instance and closing tests need, run as its
// own process.
//   lock [spawn]  take the name and report "held" or "refused <code>"; keep it until stdin
//          closes; with spawn, first start a long-lived child and report "held <its pid>"
//   frame  <service root>: run the main frame's load; boxes are reported on stdout as
//          "box <caption>|<text>|<icon>", a load that ran to its end as "loaded"
//   run  <service root> <quit notice time-out ms>: the program after its sign-in, with the
//          caller's HOME and XDG folders: the main frame until it is closed, then the end.
//          Reports "window <X window id>" once the frame is on the screen.
#include "BrowserEnvironment.h"
#include "lock/VbMutex.h"
#include "mainframe/MainForm.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "service/SoftConst.h"
#include "TestEnvironment.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int holdLock(bool spawn)
{
    const kelvo::MutexResult result = kelvo::CreateMutexA(kelvo::SoftConst::AppTitle);
    if (result.lastError != 0) {
        say(QStringLiteral("refused %1").arg(result.lastError));
        return 1;
    }
    if (!spawn) {
        say(QStringLiteral("held"));
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        say(QStringLiteral("held %1").arg(child));
    }
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

int runFrame(int argc, char **argv)
{
    kelvo::test::prepareEnvironment();
    kelvo::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    kelvo::setServiceBaseUrl(QString::fromLocal8Bit(argv[2]));
    kelvo::MessageBoxSeam::setHandler([](const kelvo::MessageBoxCall &call) {
        say(QStringLiteral("box %1|%2|%3").arg(call.caption, call.text).arg(int(call.icon)));
    });
    auto *form = new kelvo::MainForm;
    form->runLoad();
    say(QStringLiteral("loaded"));
    delete form;
    return 0;
}

int runProgram(int argc, char **argv)
{
    kelvo::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    kelvo::setServiceBaseUrl(QString::fromLocal8Bit(argv[2]));
    kelvo::setSignedInUser(QStringLiteral("kelvo01"));
    // As FormRef makes it, with the caller's time-out for the quit notice.
    auto *form = new kelvo::MainForm(nullptr, QByteArray(argv[3]).toInt());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->runLoad();
    form->show();
    auto *onScreen = new QTimer(&app);
    QObject::connect(onScreen, &QTimer::timeout, [form, onScreen] {
        if (!form->windowHandle() || !form->windowHandle()->isExposed())
            return;
        onScreen->stop();
        say(QStringLiteral("window %1").arg(form->winId()));
    });
    onScreen->start(20);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "lock")
        return holdLock(argc > 2 && QByteArray(argv[2]) == "spawn");
    if (mode == "frame" && argc > 2)
        return runFrame(argc, argv);
    if (mode == "run" && argc > 3)
        return runProgram(argc, argv);
    std::fputs("usage: kelvo-mutex-holder lock | frame <service root> | run <service root> <ms>\n",
               stderr);
    return 2;
}
