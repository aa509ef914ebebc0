// A copy of the program reduced to what the single-instance tests need, run as its own process.
//   lock [spawn]  take the name and report "held" or "refused <code>"; keep it until stdin
//          closes; with spawn, first start a long-lived child and report "held <its pid>"
//   frame  <service root>: run the main frame's load; boxes are reported on stdout as
//          "box <caption>|<text>|<icon>", a load that ran to its end as "loaded"
#include "forms/MainForm.h"
#include "platform/BrowserEnvironment.h"
#include "platform/MessageBox.h"
#include "platform/VbMutex.h"
#include "service/Addresses.h"
#include "service/SoftConst.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QTimer>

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

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "lock")
        return holdLock(argc > 2 && QByteArray(argv[2]) == "spawn");
    if (mode == "frame" && argc > 2)
        return runFrame(argc, argv);
    std::fputs("usage: kelvo-mutex-holder lock | frame <service root>\n", stderr);
    return 2;
}
