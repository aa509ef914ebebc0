#include "Accounts.h"
#include "Database.h"
#include "Gbk.h"
#include "Options.h"
#include "RequestLog.h"
#include "Service.h"
#include "Sessions.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sodium.h>
#include <thread>
#include <unistd.h>

using namespace kelvo::demo;

namespace {

constexpr const char *Program = "kelvo-demo-service";
constexpr std::size_t MinimumPasswordLength = 6;

int fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return 1;
}

// The demo account's password comes from the environment only, never the command line.
bool demoPasswordFromEnvironment(std::string *password, std::string *problem)
{
    const char *value = std::getenv("KELVO_DEMO_PASSWORD");
    if (!value || !*value) {
        *problem = "--demo-user 需要环境变量 KELVO_DEMO_PASSWORD（至少 6 个字符），但它未设置";
        return false;
    }
    const std::optional<std::size_t> length = utf8Length(value);
    if (!length || *length < MinimumPasswordLength) {
        *problem = "环境变量 KELVO_DEMO_PASSWORD 太短或不是 UTF-8 文本：至少需要 6 个字符";
        return false;
    }
    *password = value;
    return true;
}

bool demoUserUsable(const std::string &name, std::string *problem)
{
    if (!utf8Length(name) || !fitsGbk(name)) {
        *problem = "--demo-user 的用户名必须是可用 GBK 表示的 UTF-8 文本";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const OptionsOutcome parsed = parseOptions(argc, argv);
    if (parsed.kind == OptionsOutcome::Kind::Help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.kind == OptionsOutcome::Kind::Invalid) {
        std::fprintf(stderr, "%s: %s\n%s", Program, parsed.message.c_str(), usageText().c_str());
        return 2;
    }
    const Options &options = parsed.options;

    std::string demoPassword;
    std::string problem;
    if (options.demoUser && (!demoUserUsable(*options.demoUser, &problem) ||
                             !demoPasswordFromEnvironment(&demoPassword, &problem)))
        return fail(problem);

    if (sodium_init() < 0)
        return fail("libsodium 初始化失败");

    // Signals are taken by sigwait() below; every thread started from here on blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    const std::unique_ptr<Database> database = Database::open(options.database, &error);
    if (!database)
        return fail("无法打开数据库 " + options.database + "：" + error);
    Accounts accounts(*database);
    if (options.demoUser) {
        const bool seeded = accounts.seed(*options.demoUser, demoPassword, "演示账户");
        sodium_memzero(demoPassword.data(), demoPassword.size());
        if (!seeded)
            return fail("无法创建演示账户 " + *options.demoUser);
    }

    Sessions sessions;
    RequestLog log(stderr);
    Service service(accounts, sessions, log, options.signupClosed);
    httplib::Server &server = service.server();

    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(options.host);
    else if (!server.bind_to_port(options.host, port))
        port = -1;
    if (port <= 0)
        return fail("无法在 " + options.host + ":" + std::to_string(options.port) + " 上监听");

    std::printf("listening http://%s:%d/\n", options.host.c_str(), port);
    std::fflush(stdout);

    std::atomic<bool> stopping = false;
    std::atomic<bool> listenFailed = false;
    std::thread listener([&] {
        server.listen_after_bind();
        if (!stopping) {
            // Ended by itself, not by a stop: wake the main thread.
            listenFailed = true;
            kill(getpid(), SIGTERM);
        }
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    stopping = true;
    server.stop();
    listener.join();
    if (listenFailed)
        return fail("监听意外结束");
    return 0;
}
