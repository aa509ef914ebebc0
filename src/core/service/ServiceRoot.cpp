// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ServiceRoot.h"

#include "BuildInfo.h"
#include "Texts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace kelvo {

namespace {

// The reason, for stderr and for the box.
struct FaultText
{
    const char *english;
    QString chinese;
};

FaultText faultText(ServiceRootFault fault)
{
    switch (fault) {
    case ServiceRootFault::Scheme:
        return {"must begin with http:// or https://", Texts::RootFaultScheme};
    case ServiceRootFault::NotAnAddress:
        return {"is not a valid address", Texts::RootFaultNotAnAddress};
    case ServiceRootFault::NoHost:
        return {"names no host", Texts::RootFaultNoHost};
    case ServiceRootFault::Query:
        return {"must not have a query (?...)", Texts::RootFaultQuery};
    case ServiceRootFault::Fragment:
        return {"must not have a fragment (#...)", Texts::RootFaultFragment};
    case ServiceRootFault::NoFinalSlash:
        return {"must end with /", Texts::RootFaultNoFinalSlash};
    case ServiceRootFault::None:
        break;
    }
    return {"", QString()};
}

} // namespace

ServiceRootFault FindServiceRootFault(const QString &root)
{
    if (!(root.startsWith(QLatin1String("http://")) || root.startsWith(QLatin1String("https://"))))
        return ServiceRootFault::Scheme;
    const QUrl url(root, QUrl::StrictMode);
    if (!url.isValid())
        return ServiceRootFault::NotAnAddress;
    if (url.host().isEmpty())
        return ServiceRootFault::NoHost;
    // Before the final "/": "http://h/?a=/" ends with one, yet it is the query that is wrong.
    if (url.hasQuery())
        return ServiceRootFault::Query;
    if (url.hasFragment())
        return ServiceRootFault::Fragment;
    if (!root.endsWith(QLatin1Char('/')))
        return ServiceRootFault::NoFinalSlash;
    return ServiceRootFault::None;
}

bool IsValidServiceRoot(const QString &root)
{
    return FindServiceRootFault(root) == ServiceRootFault::None;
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
            .arg(BuiltInServiceRoot(), confPath, rememberedFile));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption urlOption(QStringLiteral("service-url"),
                                       QStringLiteral("Root address of the service, ending in /."),
                                       QStringLiteral("URL"));
    parser.addOption(urlOption);

    if (!parser.parse(arguments)) {
        options.action = StartupOptions::Action::ExitError;
        options.output = parser.errorText() + QLatin1Char('\n');
        options.message = Texts::MsgBadOption.arg(parser.errorText());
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
        options.output = QStringLiteral("kelvo %1\n").arg(ProgramVersion());
        return options;
    }

    QString root = BuiltInServiceRoot();
    QString origin = QStringLiteral("the build default");
    QString originChinese = Texts::RootFromBuild;
    if (QFileInfo::exists(confPath)) {
        QSettings conf(confPath, QSettings::IniFormat);
        const QVariant value = conf.value(QStringLiteral("Service/BaseUrl"));
        if (value.isValid()) {
            root = value.toString();
            origin = confPath;
            originChinese = confPath;
        }
    }
    if (parser.isSet(urlOption)) {
        root = parser.value(urlOption);
        origin = QStringLiteral("--service-url");
        originChinese = Texts::RootFromOption;
    }
    const ServiceRootFault fault = FindServiceRootFault(root);
    if (fault != ServiceRootFault::None) {
        const FaultText reason = faultText(fault);
        options.action = StartupOptions::Action::ExitError;
        options.output = QStringLiteral("kelvo: the service root \"%1\" (from %2) %3\n")
                             .arg(root, origin, QLatin1String(reason.english));
        options.message = Texts::MsgBadServiceRoot.arg(root, originChinese, reason.chinese);
        options.exitCode = 2;
        return options;
    }
    options.serviceBaseUrl = root;
    return options;
}

} // namespace kelvo
