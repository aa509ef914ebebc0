// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ServiceRoot.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace kelvo {

bool IsValidServiceRoot(const QString &root)
{
    if (!(root.startsWith(QLatin1String("http://")) || root.startsWith(QLatin1String("https://"))))
        return false;
    if (!root.endsWith(QLatin1Char('/')))
        return false;
    const QUrl url(root, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

StartupOptions ParseStartupOptions(const QStringList &arguments, const QString &programDir,
                                   const QString &rememberedFile)
{
    StartupOptions options;
    const QString confPath = QDir(programDir).filePath(QStringLiteral("kelvo.conf"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kelvo锐析系统 desktop client.\n\n"
                       "Settings:\n"
                       "  service root    build default %1,\n"
                       "                  then [Service] BaseUrl= in %2,\n"
                       "                  then --service-url (the later wins)\n"
                       "  remembered sign-in  %3")
            .arg(QStringLiteral(KELVO_SERVICE_BASE_URL), confPath, rememberedFile));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption urlOption(QStringLiteral("service-url"),
                                       QStringLiteral("Root address of the service, ending in /."),
                                       QStringLiteral("URL"));
    parser.addOption(urlOption);

    if (!parser.parse(arguments)) {
        options.action = StartupOptions::Action::ExitError;
        options.output = parser.errorText() + QLatin1Char('\n');
        options.exitCode = 2;
        return options;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        options.action = StartupOptions::Action::ExitSuccess;
        options.output = parser.helpText();
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.action = StartupOptions::Action::ExitSuccess;
        options.output = QStringLiteral("kelvo %1\n").arg(QStringLiteral(KELVO_VERSION));
        return options;
    }

    QString root = QStringLiteral(KELVO_SERVICE_BASE_URL);
    QString origin = QStringLiteral("the build default");
    if (QFileInfo::exists(confPath)) {
        QSettings conf(confPath, QSettings::IniFormat);
        const QVariant value = conf.value(QStringLiteral("Service/BaseUrl"));
        if (value.isValid()) {
            root = value.toString();
            origin = confPath;
        }
    }
    if (parser.isSet(urlOption)) {
        root = parser.value(urlOption);
        origin = QStringLiteral("--service-url");
    }
    if (!IsValidServiceRoot(root)) {
        options.action = StartupOptions::Action::ExitError;
        options.output = QStringLiteral("kelvo: the service root \"%1\" (from %2) must begin with "
                                        "http:// or https:// and end with /\n")
                             .arg(root, origin);
        options.exitCode = 2;
        return options;
    }
    options.serviceBaseUrl = root;
    return options;
}

} // namespace kelvo
