// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A copy of the program reduced to what the single-instance and closing tests need, run as its
// own process.
//   lock [spawn]  take the name and report "held", or "refused elsewhere" when another copy
//          holds it ("refused failed" when no lock can be had); keep it until stdin closes;
//          with spawn, first start a long-lived child and report "held <its pid>"
//   frame  <service root>: run the main frame's load; boxes are reported on stdout as
//          "box <caption>|<text>|<icon>" (a QMessageBox::Icon), a load that ran to its end as
//          "loaded"
//   run  <service root> <quit notice time-out ms>: the program after its sign-in, with the
//          caller's HOME and XDG folders: the main frame until it is closed, then the end.
//          Reports "window <X window id>" once the frame is on the screen, or "refused" before
//          it ends at once where another copy runs its main frame.
#include "AppContext.h"
#include "browser/BrowserEngine.h"
#include "BrowserEnvironment.h"
#include "lock/SingleInstanceLock.h"
#include "mainframe/MainForm.h"
#include "MainFrameLoader.h"
#include "MessagePresenter.h"
#include "service/Texts.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "widgets/ScreenMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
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

// Every box on stdout, answered as the default button would be: the refused frame's box comes
// just before the process ends.
class SpokenMessages final : public kelvo::MessagePresenter
{
public:
    void message(QWidget *, const QString &text) override
    {
        sayBox(kelvo::Texts::AppTitle, text, QMessageBox::NoIcon);
    }
    void information(QWidget *, const QString &text, const QString &caption) override
    {
        sayBox(caption, text, QMessageBox::Information);
    }
    bool question(QWidget *, const QString &text, const QString &, const QString &) override
    {
        sayBox(kelvo::Texts::AppTitle, text, QMessageBox::NoIcon);
        return false;
    }
    QString savePath(QWidget *, const QString &, const QString &) override { return QString(); }

private:
    static void sayBox(const QString &caption, const QString &text, QMessageBox::Icon icon)
    {
        say(QStringLiteral("box %1|%2|%3").arg(caption, text).arg(int(icon)));
    }
};

int holdLock(bool spawn)
{
    kelvo::SingleInstanceLock lock;
    switch (lock.take(kelvo::Texts::AppTitle)) {
    case kelvo::SingleInstanceLock::Result::Taken:
        break;
    case kelvo::SingleInstanceLock::Result::HeldElsewhere:
        say(QStringLiteral("refused elsewhere"));
        return 1;
    case kelvo::SingleInstanceLock::Result::Failed:
        say(QStringLiteral("refused failed"));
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
    kelvo::test::TestContext context(QString::fromLocal8Bit(argv[2]));
    context.setMessagePresenter(std::make_unique<SpokenMessages>());
    kelvo::BrowserEngine engine(context);
    auto *form = new kelvo::MainForm(context, engine);
    // As the program's loader: a refused load ends the copy there.
    if (form->load() == kelvo::MainForm::LoadResult::AnotherCopyRuns)
        kelvo::endProgramAtOnce();
    say(QStringLiteral("loaded"));
    delete form;
    return 0;
}

int runProgram(int argc, char **argv)
{
    kelvo::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    kelvo::AppContext context(QString::fromLocal8Bit(argv[2]),
                              QCoreApplication::applicationDirPath());
    context.setMessagePresenter(std::make_unique<kelvo::ScreenMessages>());
    context.setSignedInUser(QStringLiteral("kelvo01"));
    kelvo::BrowserEngine engine(context);
    // As the main frame module makes it, with the caller's time-out for the quit notice.
    QPointer<kelvo::MainForm> form =
        new kelvo::MainForm(context, engine, nullptr, QByteArray(argv[3]).toInt());
    form->setAttribute(Qt::WA_DeleteOnClose);
    // As the module's showMainFrame(): the name first, then the load once the profile is free.
    if (context.singleInstanceLock().take(kelvo::Texts::AppTitle) ==
            kelvo::SingleInstanceLock::Result::HeldElsewhere &&
        form->load() == kelvo::MainForm::LoadResult::AnotherCopyRuns) {
        say(QStringLiteral("refused"));
        kelvo::endProgramAtOnce();
    }
    engine.whenProfileReady(form, [form] {
        if (form->load() == kelvo::MainForm::LoadResult::Loaded)
            form->show();
    });
    auto *onScreen = new QTimer(&app);
    QObject::connect(onScreen, &QTimer::timeout, [form, onScreen] {
        if (!form || !form->windowHandle() || !form->windowHandle()->isExposed())
            return;
        onScreen->stop();
        say(QStringLiteral("window %1").arg(form->winId()));
    });
    onScreen->start(20);
    const int code = app.exec();
    delete form; // its views and pages go before the engine
    return code;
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
