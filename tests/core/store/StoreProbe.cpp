// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A program start of its own for each reading or writing of the remembered sign-in, as a
// second copy of the client would do it: no key is held from before.
//   kelvo-store-probe DIR read [TIMES]                  prints Uname, Upass, RemUser in hex
//   kelvo-store-probe DIR write UNAME UPASS REMUSER [TIMES]
#include "AppContext.h"
#include "service/BuildInfo.h"
#include "store/RememberedSignIn.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

using namespace kelvo;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    // The same folders as the test that started it.
    QStandardPaths::setTestModeEnabled(true);
    AppContext context(BuiltInServiceRoot(), args.at(1));
    if (args.at(2) == QLatin1String("read")) {
        const int times = args.value(3, QStringLiteral("1")).toInt();
        for (int i = 0; i < times; ++i) {
            const RememberedSignIn read = ReadRememberedSignIn(context);
            std::printf("%s %s %s\n", read.userName.toUtf8().toHex().constData(),
                        read.password.toUtf8().toHex().constData(),
                        read.rememberText.toUtf8().toHex().constData());
        }
        return 0;
    }
    if (args.at(2) == QLatin1String("write") && args.size() >= 6) {
        const int times = args.value(6, QStringLiteral("1")).toInt();
        for (int i = 0; i < times; ++i)
            WriteRememberedSignIn(context, args.at(3), args.at(4), args.at(5));
        return 0;
    }
    return 2;
}
