// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"
#include "MainFrameModule.h"
#include "service/Addresses.h"
#include "service/ServiceRoot.h"
#include "signin/FormRef.h"
#include "signin/Login.h"
#include "store/RememberedSignIn.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    using namespace kelvo;
    StartupOptions options;
    {
        // Settings are read before any window (and without a display, for --help).
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
        options =
            ParseStartupOptions(QCoreApplication::arguments(),
                                QCoreApplication::applicationDirPath(), RememberedSignInFile());
    }
    if (options.action != StartupOptions::Action::Run) {
        std::fputs(options.output.toLocal8Bit().constData(),
                   options.action == StartupOptions::Action::ExitSuccess ? stdout : stderr);
        return options.exitCode;
    }
    setServiceBaseUrl(options.serviceBaseUrl);

    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));
    Login &login = FormRef<Login>::get();
    MainFrameModule::warmUpAfterFirstPaint(&login);
    login.show();
    return app.exec();
}
