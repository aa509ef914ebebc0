// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// bench_xprobe: measures the client from outside, through the X server: the first map and
// paint of a program's window, a timed click or keys, the gaps between repaints, a log of a
// running program's windows shown and first painted, and where the menu bar's items lie (from
// the highlight that hovering draws). Prints key=value lines for bench/run-all.
#include "XWatch.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

using namespace kelvo::bench;

namespace {

int usage()
{
    std::fputs("usage: bench_xprobe firstpaint TIMEOUT_S -- COMMAND [ARG...]\n"
               "       bench_xprobe click PID X Y          (window coordinates)\n"
               "       bench_xprobe keys KEYSYM...         (to the focused window, 40 ms apart)\n"
               "       bench_xprobe gaps PID SECONDS\n"
               "       bench_xprobe windows PID SECONDS\n"
               "       bench_xprobe pagepaint PID SECONDS X,Y,W,H changed|detailed MINWxMINH\n"
               "       bench_xprobe menuscan PID ROW_Y ROW_BOTTOM\n",
               stderr);
    return 2;
}

void endGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Time from just before the program is started to the first map of one of its windows and to
// the first drawing into one of them.
int firstPaint(double timeout, char **command)
{
    XWatch watch;
    if (!watch.open())
        return std::fputs("bench_xprobe: no X display with DAMAGE\n", stderr), 1;
    const double start = monotonicSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    setpgid(pid, pid);
    watch.setOwners({pid});
    double painted = 0, mapped = 0;
    const double deadline = start + timeout;
    // In short slices: a window that paints without a reported map is waited for only so long.
    while (!(painted > 0 && mapped > 0) && monotonicSeconds() < deadline &&
           !(painted > 0 && monotonicSeconds() > painted + 2.0)) {
        watch.run(
            std::min(deadline, monotonicSeconds() + 0.1),
            [&](const XWatch::Damage &d) {
                if (painted == 0)
                    painted = d.at;
                return mapped == 0;
            },
            [&](const XWatch::Mapping &m) {
                if (m.mapped && mapped == 0)
                    mapped = m.at;
                return painted == 0;
            });
    }
    endGroup(pid);
    if (painted == 0)
        return std::fputs("bench_xprobe: no paint before the time-out\n", stderr), 1;
    std::printf("paint_ms=%.3f\n", (painted - start) * 1e3);
    // A window painted before its map was reported is still shown by then.
    if (mapped != 0)
        std::printf("map_ms=%.3f\n", (mapped - start) * 1e3);
    return 0;
}

int click(pid_t pid, int x, int y)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    Rect area;
    if (!watch.largestWindow(pid, &area))
        return std::fputs("bench_xprobe: the program shows no window\n", stderr), 1;
    const double epochBefore = epochMilliseconds();
    const double monoBefore = monotonicSeconds();
    const double at = watch.click(area.x + x, area.y + y);
    std::printf("click_epoch_ms=%.3f\n", epochBefore + (at - monoBefore) * 1e3);
    return 0;
}

// Repaints of the program's windows over a span: the largest gap between two of them.
int gaps(pid_t pid, double seconds)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    watch.setOwners({pid});
    const double start = monotonicSeconds();
    std::vector<double> frames;
    watch.run(start + seconds, [&](const XWatch::Damage &d) {
        // Rectangles of one repaint arrive together; count a repaint once.
        if (frames.empty() || d.at - frames.back() > 0.002)
            frames.push_back(d.at);
        return true;
    });
    if (frames.size() < 2)
        return std::fputs("bench_xprobe: fewer than two repaints\n", stderr), 1;
    std::vector<double> gapsMs;
    double worstAt = 0, worst = 0;
    // The span's edges count as well: a program that froze at the end has a gap there.
    gapsMs.push_back((frames.front() - start) * 1e3);
    for (size_t i = 1; i < frames.size(); ++i) {
        const double gap = (frames[i] - frames[i - 1]) * 1e3;
        gapsMs.push_back(gap);
        if (gap > worst) {
            worst = gap;
            worstAt = frames[i - 1] - start;
        }
    }
    gapsMs.push_back((start + seconds - frames.back()) * 1e3);
    const double edge = std::max(gapsMs.front(), gapsMs.back());
    if (edge > worst)
        worst = edge;
    std::sort(gapsMs.begin(), gapsMs.end());
    std::printf("repaints=%zu\nmax_gap_ms=%.1f\nworst_at_s=%.1f\np99_gap_ms=%.1f\n", frames.size(),
                worst, worstAt, gapsMs[gapsMs.size() * 99 / 100]);
    return 0;
}

// Every map and unmap of the program's windows and the first paint of each, as they happen,
// until the time is up or the probe is ended (each line is flushed).
int windows(pid_t pid, double seconds)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    watch.setOwners({pid});
    const double epochOffset = epochMilliseconds() - monotonicSeconds() * 1e3;
    std::set<Window> painted;
    // A map line gives the window's size, a paint line the first damaged rectangle's.
    const auto line = [&](const char *what, double at, Window window, const Rect &area) {
        std::printf("%s epoch_ms=%.3f window=0x%lx size=%dx%d\n", what, epochOffset + at * 1e3,
                    window, area.width, area.height);
        std::fflush(stdout);
    };
    watch.run(
        monotonicSeconds() + seconds,
        [&](const XWatch::Damage &d) {
            if (painted.insert(d.window).second)
                line("paint", d.at, d.window, d.area);
            return true;
        },
        [&](const XWatch::Mapping &m) {
            line(m.mapped ? "map" : "unmap", m.at, m.window, m.area);
            if (!m.mapped)
                painted.erase(m.window); // shown again, it paints anew
            return true;
        });
    return 0;
}

// The first drawing that puts a page into an area of the program's main window, as the screen
// shows it: the window is the largest mapped one of at least the minimum size, or the first to
// draw at that size if none is shown yet; the area is in its coordinates. After each drawing into
// the window the area is read back. It holds a page once it holds three colours or more (text: an
// empty view or work area is one colour or two) and, with "changed", once it also differs from what
// it showed when the probe began (or at the window's first drawing): a page replacing another.
// Prints "ready" once watching, then the drawing's time.
int pagePaint(pid_t pid, double seconds, const Rect &area, bool changed, int minWidth,
              int minHeight)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    watch.setOwners({pid});
    const double epochOffset = epochMilliseconds() - monotonicSeconds() * 1e3;
    Rect shown;
    Window window = watch.largestWindow(pid, &shown);
    if (window && (shown.width < minWidth || shown.height < minHeight))
        window = 0;
    std::vector<unsigned long> before, now;
    if (window && !watch.grab(window, area, &before))
        window = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    double found = 0;
    const auto holdsPage = [&] {
        if (changed && now == before)
            return false;
        std::set<unsigned long> colours;
        for (const unsigned long pixel : now) {
            colours.insert(pixel);
            if (colours.size() >= 3)
                return true;
        }
        return false;
    };
    watch.run(monotonicSeconds() + seconds, [&](const XWatch::Damage &d) {
        if (!window) {
            // Shown maximized, a window may be mapped small first: its size when it draws.
            XWindowAttributes a{};
            if (XGetWindowAttributes(watch.display(), d.window, &a) && a.width >= minWidth &&
                a.height >= minHeight)
                window = d.window;
        }
        if (d.window != window || !watch.grab(window, area, &now))
            return true;
        if (changed && before.empty()) {
            before = now; // the window's first drawing is what the page replaces
            return true;
        }
        if (!holdsPage())
            return true;
        found = d.at;
        return false;
    });
    if (found == 0)
        return std::fputs("bench_xprobe: no page drawn before the time-out\n", stderr), 1;
    std::printf("paint_epoch_ms=%.3f\n", epochOffset + found * 1e3);
    return 0;
}

// Presses the keys one after another, as a hand would; the time of the last press.
int keys(char **names, int count)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    const double epochOffset = epochMilliseconds() - monotonicSeconds() * 1e3;
    double last = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            usleep(40000);
        last = watch.pressKey(names[i]);
        if (last == 0)
            return std::fprintf(stderr, "bench_xprobe: no key %s\n", names[i]), 1;
    }
    std::printf("press_epoch_ms=%.3f\n", epochOffset + last * 1e3);
    return 0;
}

// Hovering draws the highlight of the item under the pointer; its rectangles give the items.
int menuScan(pid_t pid, int rowY, int rowBottom)
{
    XWatch watch;
    if (!watch.open())
        return 1;
    Rect area;
    if (!watch.largestWindow(pid, &area))
        return std::fputs("bench_xprobe: the program shows no window\n", stderr), 1;
    watch.setOwners({pid});
    std::set<std::tuple<int, int, int, int>> seen;
    for (int x = 1; x < area.width; x += 4) {
        watch.movePointer(area.x + x, area.y + rowY);
        watch.run(monotonicSeconds() + 0.03, [&](const XWatch::Damage &d) {
            if (d.area.y + d.area.height <= rowBottom && d.area.width < area.width / 2)
                seen.insert({d.area.x, d.area.y, d.area.width, d.area.height});
            return true;
        });
    }
    watch.movePointer(area.x + area.width / 2, area.y + area.height / 2);
    // Keep the outermost rectangles: an item's highlight may also be drawn in parts.
    std::vector<std::tuple<int, int, int, int>> items;
    for (const auto &r : seen) {
        const auto [x, y, w, h] = r;
        bool inside = false;
        for (const auto &o : seen) {
            const auto [ox, oy, ow, oh] = o;
            if (o != r && ox <= x && oy <= y && ox + ow >= x + w && oy + oh >= y + h)
                inside = true;
        }
        if (!inside)
            items.push_back(r);
    }
    for (const auto &[x, y, w, h] : items)
        std::printf("item=%d,%d,%d,%d\n", x, y, w, h);
    return items.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const char *what = argv[1];
    if (!std::strcmp(what, "firstpaint") && argc >= 5 && !std::strcmp(argv[3], "--"))
        return firstPaint(std::atof(argv[2]), argv + 4);
    if (!std::strcmp(what, "click") && argc == 5)
        return click(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (!std::strcmp(what, "keys") && argc >= 3)
        return keys(argv + 2, argc - 2);
    if (!std::strcmp(what, "windows") && argc == 4)
        return windows(std::atoi(argv[2]), std::atof(argv[3]));
    if (!std::strcmp(what, "pagepaint") && argc == 7) {
        Rect area;
        int minWidth = 0, minHeight = 0;
        if (std::sscanf(argv[4], "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height) != 4 ||
            std::sscanf(argv[6], "%dx%d", &minWidth, &minHeight) != 2 ||
            (std::strcmp(argv[5], "changed") != 0 && std::strcmp(argv[5], "detailed") != 0))
            return usage();
        return pagePaint(std::atoi(argv[2]), std::atof(argv[3]), area,
                         !std::strcmp(argv[5], "changed"), minWidth, minHeight);
    }
    if (!std::strcmp(what, "gaps") && argc == 4)
        return gaps(std::atoi(argv[2]), std::atof(argv[3]));
    if (!std::strcmp(what, "menuscan") && argc == 5)
        return menuScan(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    return usage();
}
