// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AppContext.h"
#include "BrowserEnvironment.h"
#include "MainFrameLoader.h"
#include "net/NetworkSession.h"
#include "ProcessLimits.h"
#include "service/BuildInfo.h"
#include "service/ServiceRoot.h"
#include "signin/Login.h"
#include "signin/SignInFlow.h"
#include "store/RememberedSignIn.h"
#include "widgets/FirstPaint.h"
#include "widgets/QtTranslations.h"
#include "widgets/ScreenMessages.h"

#include <QApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// A program started from a desktop launcher has no terminal to show stderr: what keeps it from
// starting is said in a box as well, where a display is there to show one.
bool stderrIsSeen()
{
    return isatty(STDERR_FILENO) == 1;
}

bool displayIsThere()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void showStartupProblem(int &argc, char **argv, kelvo::AppContext &context, const QString &text)
{
    QApplication app(argc, argv);
    kelvo::installQtTranslations(app);
    context.setMessagePresenter(std::make_unique<kelvo::ScreenMessages>());
    context.messages().message(nullptr, text);
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace kelvo;
    DisableCoreFiles(); // before anything holds a password
    std::unique_ptr<AppContext> context;
    StartupOptions options;
    {
        // Settings are read before any window (and without a display, for --help).
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
        context = std::make_unique<AppContext>(QString(), QCoreApplication::applicationDirPath());
        options = ParseStartupOptions(QCoreApplication::arguments(),
                                      QCoreApplication::applicationDirPath(),
                                      RememberedSignInFile(*context));
    }
    if (options.action != StartupOptions::Action::Run) {
        std::fputs(options.output.toLocal8Bit().constData(),
                   options.action == StartupOptions::Action::ExitSuccess ? stdout : stderr);
        if (options.action == StartupOptions::Action::ExitError && !options.message.isEmpty() &&
            !stderrIsSeen() && displayIsThere())
            showStartupProblem(argc, argv, *context, options.message);
        return options.exitCode;
    }
    context->setServiceRoot(options.serviceBaseUrl);

    prepareBrowserEnvironment();
    OpenGLSwitch openGL;
    QApplication app(argc, argv);
    installQtTranslations(app);
    openGL.applicationStarted();
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setApplicationVersion(ProgramVersion());
    context->setMessagePresenter(std::make_unique<ScreenMessages>());

    // Windows before the main frame's module, the module before the application.
    MainFrameLoader mainFrame(*context, MainFrameLoader::defaultModulePath());
    mainFrame.setOpenGLSwitchedOff(openGL.isOff());
    SignInFlow flow(*context, mainFrame);
    Login &login = flow.login();
    // libcurl opens beside the warm-up, after the window is drawn and long before a click.
    afterFirstPaint(&login, &login, [&network = context->network()] { network.prepare(); });
    mainFrame.warmUpAfterFirstPaint(&login);
    login.show();
    return app.exec();
}
