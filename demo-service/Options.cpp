// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Options.h"

#include <charconv>
#include <string_view>

namespace kelvo::demo {
namespace {

OptionsOutcome invalid(std::string message)
{
    OptionsOutcome outcome;
    outcome.kind = OptionsOutcome::Kind::Invalid;
    outcome.message = std::move(message);
    return outcome;
}

std::optional<int> parseNumber(std::string_view text, int lowest, int highest)
{
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest)
        return std::nullopt;
    return number;
}

} // namespace

OptionsOutcome parseOptions(int argc, const char *const *argv)
{
    OptionsOutcome outcome;
    Options &options = outcome.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            outcome.kind = OptionsOutcome::Kind::Help;
            return outcome;
        }
        if (arg == "--signup-closed") {
            options.signupClosed = true;
            continue;
        }
        const bool takesValue = arg == "--host" || arg == "--port" || arg == "--db" ||
                                arg == "--demo-user" || arg == "--session-idle";
        if (!takesValue)
            return invalid("未知参数：" + std::string(arg));
        if (i + 1 >= argc)
            return invalid(std::string(arg) + " 缺少取值");
        const std::string_view value = argv[++i];
        if (arg == "--host") {
            if (value.empty())
                return invalid("--host 不能为空");
            options.host = value;
        } else if (arg == "--port") {
            const std::optional<int> port = parseNumber(value, 0, 65535);
            if (!port)
                return invalid("--port 需要 0 到 65535 之间的整数：" + std::string(value));
            options.port = *port;
        } else if (arg == "--db") {
            if (value.empty())
                return invalid("--db 不能为空");
            options.database = value;
        } else if (arg == "--session-idle") {
            const std::optional<int> seconds = parseNumber(value, 1, 86400);
            if (!seconds)
                return invalid("--session-idle 需要 1 到 86400 之间的秒数：" + std::string(value));
            options.sessionIdle = std::chrono::seconds(*seconds);
        } else {
            if (value.empty())
                return invalid("--demo-user 不能为空");
            options.demoUser = std::string(value);
        }
    }
    return outcome;
}

std::string usageText()
{
    return "用法：kelvo-demo-service [--host 127.0.0.1] [--port N] [--db FILE] [--signup-closed]\n"
           "                          [--demo-user NAME] [--session-idle SECONDS] [--help]\n"
           "Kelvo 订阅服务的本地演示替身（HTTP，GBK）。\n"
           "  --host ADDR       监听地址，默认 127.0.0.1\n"
           "  --port N          监听端口，默认 8936；0 表示任选空闲端口\n"
           "  --db FILE         SQLite 数据库文件，不存在时创建；默认 ./kelvo-demo.sqlite\n"
           "  --signup-closed   关闭注册：注册请求一律回复 pp\n"
           "  --demo-user NAME  创建或重置演示账户，密码取自环境变量 KELVO_DEMO_PASSWORD；\n"
           "                    用户名和密码须能在登录窗口输入：6 到 12 个字符，首尾无空格，\n"
           "                    不含控制字符\n"
           "  --session-idle SECONDS\n"
           "                    会话在这么久没有心跳后结束，默认 180 秒\n"
           "  --help            显示本说明\n"
           "启动后在标准输出打印一行 \"listening "
           "http://HOST:PORT/\"；每个请求在标准错误输出一行日志。\n";
}

} // namespace kelvo::demo
