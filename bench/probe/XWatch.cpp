// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "XWatch.h"

#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <ctime>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace kelvo::bench {
namespace {

// Windows vanish between the report that names them and our request: ignore those errors.
int ignoreErrors(Display *, XErrorEvent *)
{
    // Xlib's default handler ends the process on such an error; returning lets the run go on. The
    // value returned is ignored.
    return 0;
}

} // namespace

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double epochMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool XWatch::open()
{
    // The order matters. The error handler is in place before any window is touched, and creation
    // events are selected on the root before the existing tree is walked, so a window created
    // during the walk is still reported. One that is met both ways is dropped by track().
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    XSetErrorHandler(ignoreErrors);
    // The server assigns the extension's event numbers at run time; run() adds m_damageEvent to
    // XDamageNotify to recognise a report.
    if (!XDamageQueryExtension(m_display, &m_damageEvent, &m_damageError))
        return false;
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, SubstructureNotifyMask);
    trackTree(root, 0);
    XSync(m_display, False);
    return true;
}

XWatch::~XWatch()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Called with the root at depth 0, this reaches three levels: the root's children, theirs, and one
// more. Windows created later under a tracked window are reported by the events that track()
// selects.
void XWatch::trackTree(Window window, int depth)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        track(children[i]);
        // The window manager's frames hold the program's windows one level down.
        if (depth < 2)
            trackTree(children[i], depth + 1);
    }
    if (children)
        XFree(children);
}

void XWatch::track(Window window)
{
    // A second damage record on the same window would report each drawing twice.
    if (m_records.count(window))
        return;
    // Raw rectangles report each drawing as it happens, with no need to subtract the damage before
    // the next report.
    m_records[window] = XDamageCreate(m_display, window, XDamageReportRawRectangles);
    // Reparenting by the window manager reports new frames under the root as well; the
    // window's own structure events say when it is shown, wherever it was reparented to.
    XSelectInput(m_display, window, SubstructureNotifyMask | StructureNotifyMask);
}

pid_t XWatch::ownerOf(Window window)
{
    auto known = m_tracked.find(window);
    if (known != m_tracked.end())
        return known->second.pid;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char *data = nullptr;
    pid_t pid = 0;
    // Xlib hands over 32-bit property items as unsigned long, which is 8 bytes on 64-bit Linux,
    // hence the cast below. A missing property, or one of another type or format, leaves pid at 0.
    if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &rest, &data) == Success &&
        data && items == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    // A window without the property yet may get it before it first draws: only cache owners.
    if (pid)
        m_tracked[window].pid = pid;
    return pid;
}

bool XWatch::counts(pid_t pid) const
{
    // 0 means that the owner is unknown, and it never counts.
    return pid && std::find(m_owners.begin(), m_owners.end(), pid) != m_owners.end();
}

void XWatch::run(double until, const std::function<bool(const Damage &)> &onDamage)
{
    run(until, onDamage, [](const Mapping &) { return true; });
}

void XWatch::run(double until, const std::function<bool(const Damage &)> &onDamage,
                 const std::function<bool(const Mapping &)> &onMapping)
{
    const int fd = ConnectionNumber(m_display);
    for (;;) {
        // Xlib's own queue is emptied before the poll below, since events already read from the
        // socket would not wake it. Events left when a handler returns false stay queued for the
        // next run().
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify) {
                track(event.xcreatewindow.window);
            } else if (event.type == MapNotify || event.type == UnmapNotify) {
                // Reported to the window itself and to its parent: a change of state once.
                const bool mapped = event.type == MapNotify;
                const Window window = mapped ? event.xmap.window : event.xunmap.window;
                const double at = monotonicSeconds();
                const auto known = m_mapped.find(window);
                if (known != m_mapped.end() && known->second == mapped)
                    continue;
                // Remembered for windows of other owners as well, before the owner is looked up.
                m_mapped[window] = mapped;
                const pid_t pid = ownerOf(window);
                if (!counts(pid))
                    continue;
                Mapping mapping{at, window, pid, mapped, {}};
                XWindowAttributes a{};
                // If the window has gone in the meantime, the report still goes out, with an empty
                // area.
                if (XGetWindowAttributes(m_display, window, &a))
                    mapping.area = {0, 0, a.width, a.height};
                if (!onMapping(mapping))
                    return;
            } else if (event.type == m_damageEvent + XDamageNotify) {
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(event);
                const pid_t pid = ownerOf(d.drawable);
                if (!counts(pid))
                    continue;
                Damage damage{monotonicSeconds(),
                              d.drawable,
                              pid,
                              {d.area.x, d.area.y, d.area.width, d.area.height}};
                if (!onDamage(damage))
                    return;
            }
        }
        // Checked only once the queue is empty, so events already waiting are handed on even when
        // the time is up.
        const double left = until - monotonicSeconds();
        if (left <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        // With 0.4 ms left the cast gives 0, and poll would return at once and spin; waiting at
        // least 1 ms avoids that. Its result isn't needed, as the loop looks at the queue and the
        // clock again either way.
        poll(&p, 1, std::max(1, static_cast<int>(left * 1000)));
    }
}

Window XWatch::largestWindow(pid_t pid, Rect *rootArea)
{
    // rootArea is written only when a window is found. A parent is looked at before its children
    // and only a larger area replaces the best, so of two equal sizes, one inside the other, the
    // outer wins.
    Window best = 0;
    long bestArea = 0;
    const std::function<void(Window, int)> visit = [&](Window window, int depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (ownerOf(children[i]) == pid && XGetWindowAttributes(m_display, children[i], &a) &&
                a.map_state == IsViewable && long(a.width) * a.height > bestArea) {
                bestArea = long(a.width) * a.height;
                best = children[i];
                int x = 0, y = 0;
                Window child = 0;
                // The attributes give a position relative to the parent, often a window manager's
                // frame, so the origin is translated to the root.
                XTranslateCoordinates(m_display, children[i], root, 0, 0, &x, &y, &child);
                *rootArea = {x, y, a.width, a.height};
            }
            if (depth < 2)
                visit(children[i], depth + 1);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(m_display), 0);
    return best;
}

void XWatch::movePointer(int rootX, int rootY)
{
    // Screen -1 means the one the pointer is on. The flush sends the request now; otherwise it
    // could sit in Xlib's buffer.
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    XFlush(m_display);
}

bool XWatch::grab(Window window, const Rect &area, std::vector<unsigned long> *pixels)
{
    // The server refuses an area that reaches outside the window, or a window that isn't viewable.
    // The result is then null and pixels is left as it was.
    XImage *image =
        XGetImage(m_display, window, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    // Stored row by row: in an area 100 wide, the pixel at x 3, y 2 has index 203.
    pixels->resize(size_t(area.width) * area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            (*pixels)[size_t(y) * area.width + x] = XGetPixel(image, x, y);
    XDestroyImage(image);
    return true;
}

double XWatch::pressKey(const char *keysymName)
{
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
    if (!code)
        return 0;
    // Taken before the requests are sent, so the time measured from it includes their way to the
    // server.
    const double at = monotonicSeconds();
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XFlush(m_display);
    return at;
}

double XWatch::click(int rootX, int rootY)
{
    movePointer(rootX, rootY);
    // Waits until the server has handled the motion, so that the pause below starts with the
    // pointer in place. The pause lies before the time stamp and isn't measured.
    XSync(m_display, False);
    usleep(60000); // let the program see the pointer arrive, as a hand would
    const double at = monotonicSeconds();
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
    return at;
}

} // namespace kelvo::bench
