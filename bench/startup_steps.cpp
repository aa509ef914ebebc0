// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// What the client does before the sign-in window's first paint that its yardstick (its picture
// and two line edits, bench_bare_signin) does not: each step of main's start, in main's order,
// timed on its own in a fresh process (each is a first-time cost). One run prints one line of
// name=ms pairs; bench/run-all runs it again and again and takes the medians. The libraries'
// loading is bench_startup_link's. Run in the benchmark's environment (a screen, a private
// home); nothing is shown and nothing is sent.
#include "AppContext.h"
#include "BrowserEnvironment.h"
#include "lock/SingleInstanceLock.h"
#include "MainFrameLoader.h"
#include "ProcessLimits.h"
#include "service/ServiceRoot.h"
#include "service/Texts.h"
#include "signin/Login.h"
#include "signin/SignInFlow.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinTheme.h"
#include "store/RememberedSignIn.h"
#include "widgets/FirstPaint.h"
#include "widgets/ProgramIcon.h"
#include "widgets/QtTranslations.h"
#include "widgets/ScreenMessages.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>

#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::vector<std::pair<std::string, double>> g_steps;

void step(const char *name, const std::function<void()> &work)
{
    const double start = nowMs();
    work();
    g_steps.emplace_back(name, nowMs() - start);
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace kelvo;
    step("core_limit", [] { DisableCoreFiles(); });
    std::unique_ptr<AppContext> context;
    step("options", [&] {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
        context = std::make_unique<AppContext>(QString(), QCoreApplication::applicationDirPath());
        (void)ParseStartupOptions({QStringLiteral("kelvo")}, QCoreApplication::applicationDirPath(),
                                  RememberedSignInFile(*context));
    });
    std::unique_ptr<OpenGLSwitch> openGL;
    step("browser_environment", [&] {
        prepareBrowserEnvironment();
        openGL = std::make_unique<OpenGLSwitch>();
    });
    // The yardstick makes its application too: not a step of ours.
    QApplication app(argc, argv);
    step("qt_catalogues", [&] { installQtTranslations(app); });
    step("opengl_switch", [&] { openGL->applicationStarted(); });
    step("message_presenter",
         [&] { context->setMessagePresenter(std::make_unique<ScreenMessages>()); });
    step("sodium_init", [] {
        if (sodium_init() < 0)
            std::fprintf(stderr, "sodium_init failed\n");
    });
    // The font database is filled at the first use of a font, the yardstick's too.
    step("fonts_database", [] { (void)QFontDatabase::families(); });
    step("fonts_lookup", [] {
        for (const char *name : {"宋体", "SimSun", "NSimSun"})
            (void)QFontDatabase::hasFamily(QString::fromUtf8(name));
    });
    step("fonts_bold_face", [] {
        QFont font(QStringLiteral("WenQuanYi Zen Hei"));
        font.setPointSize(9);
        font.setBold(true);
        (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("****√"));
    });
    QByteArray skin;
    step("skin_read_parse", [&] {
        QFile file(QStringLiteral(":/CUSTOM/101"));
        if (file.open(QIODevice::ReadOnly))
            skin = file.readAll();
        const skin::SkinFileContent content = skin::ReadSkinFile(
            reinterpret_cast<const unsigned char *>(skin.constData()), skin.size());
        (void)skin::ParseSkinTheme(content.text, {});
    });
    step("settings_read", [&] { (void)ReadRememberedSignIn(*context); });
    step("lock_look", [] { (void)SingleInstanceLock().isHeldElsewhere(Texts::AppTitle); });
    std::unique_ptr<MainFrameLoader> loader;
    std::unique_ptr<SignInFlow> flow;
    step("loader_and_flow", [&] {
        loader = std::make_unique<MainFrameLoader>(*context, MainFrameLoader::defaultModulePath());
        flow = std::make_unique<SignInFlow>(*context, *loader);
    });
    // The window, then its load: the skin applied (its style sheet waits for the first paint),
    // the remembered values.
    std::unique_ptr<Login> login;
    step("signin_window", [&] { login = std::make_unique<Login>(*context, *loader); });
    step("signin_load", [&] { login->load(); });
    // Set by the window lazily; its images are decoded when the window is made on the screen.
    step("icon", [] {
        const QIcon icon = programWindowIcon();
        for (const QSize &size : icon.availableSizes())
            (void)icon.pixmap(size);
    });
    step("warm_up_start", [&] {
        afterFirstPaint(login.get(), login.get(), [] {});
        loader->warmUpAfterFirstPaint(login.get());
    });
    // After the first paint (not before it): the skin's style sheet over every widget.
    step("skin_style_sheet_after_paint", [&] {
        const skin::SkinFileContent content = skin::ReadSkinFile(
            reinterpret_cast<const unsigned char *>(skin.constData()), skin.size());
        if (const auto theme = skin::ParseSkinTheme(content.text, {}))
            app.setStyleSheet(theme->styleSheet);
        login->ensurePolished();
    });
    std::string line;
    for (const auto &[name, ms] : g_steps)
        line += name + "=" + std::to_string(ms) + " ";
    std::printf("%s\n", line.c_str());
    // Nothing of the warm-up runs: the window was never shown.
    login.reset();
    flow.reset();
    loader.reset();
    return 0;
}
