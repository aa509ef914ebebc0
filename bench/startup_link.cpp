// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The client's libraries beyond Qt Widgets, loaded one group after the other in a fresh process
// that links Qt Widgets only (as the yardstick does), each timed: what the dynamic linker does
// for the client at its start (mapping, relocations, constructors) and the yardstick never
// does. Arguments: the library files in the order to load them, each as NAME=PATH. One run
// prints one line of name=ms pairs.
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <string>

#include <dlfcn.h>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt Widgets, and what it brings, is loaded at this program's start as at the yardstick's.
    if (!QWidget::staticMetaObject.className())
        return 3;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        if (equals == std::string::npos)
            return 2;
        const double start = nowMs();
        // Bound lazily, as the dynamic linker binds the program's own libraries at its start.
        if (!dlopen(argument.substr(equals + 1).c_str(), RTLD_LAZY | RTLD_GLOBAL)) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        line += argument.substr(0, equals) + "=" + std::to_string(nowMs() - start) + " ";
    }
    std::printf("%s\n", line.c_str());
    return 0;
}
