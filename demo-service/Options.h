// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kelvo::demo {

struct Options
{
    std::string host = "127.0.0.1";
    int port = 8936; // 0: any free port
    std::string database = "kelvo-demo.sqlite";
    bool signupClosed = false;
    std::optional<std::string> demoUser;
    std::chrono::seconds sessionIdle{180}; // a session ends after this long without a heartbeat
};

struct OptionsOutcome
{
    enum class Kind
    {
        Run,
        Help,
        Invalid
    };
    Kind kind = Kind::Run;
    Options options;
    std::string message; // why the command line is invalid
};

// A later occurrence of an option wins over an earlier one.
OptionsOutcome parseOptions(int argc, const char *const *argv);
std::string usageText();

} // namespace kelvo::demo
