// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <X11/extensions/Xdamage.h>
#include <X11/Xlib.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <vector>

namespace kelvo::bench {

// Seconds on the monotonic clock, and milliseconds since the epoch (the clock that pages
// report their load times in).
double monotonicSeconds();
double epochMilliseconds();

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Watches the X server for drawing into the windows of chosen processes: every window that
// exists or appears is given a damage record, and each damage report is handed on with the
// window, its owner (from _NET_WM_PID) and the rectangle, stamped when it arrived.
class XWatch
{
public:
    struct Damage
    {
        double at = 0; // monotonicSeconds()
        Window window = 0;
        pid_t pid = 0;
        Rect area;
    };

    bool open();
    ~XWatch();

    Display *display() const { return m_display; }
    // Pids whose windows count; an empty set counts none.
    void setOwners(std::vector<pid_t> pids) { m_owners = std::move(pids); }
    // A window of a counted owner mapped (shown) or unmapped, stamped when it was reported.
    struct Mapping
    {
        double at = 0; // monotonicSeconds()
        Window window = 0;
        pid_t pid = 0;
        bool mapped = true;
        Rect area; // the window's size (x, y are 0)
    };

    // Waits for events until `until` (monotonic seconds) or until onDamage returns false.
    void run(double until, const std::function<bool(const Damage &)> &onDamage);
    // The same, and hands on mapping reports too; either handler ends the wait with false.
    void run(double until, const std::function<bool(const Damage &)> &onDamage,
             const std::function<bool(const Mapping &)> &onMapping);
    // The largest mapped window owned by pid, in root coordinates; 0 when none.
    Window largestWindow(pid_t pid, Rect *rootArea);
    // Presses and releases mouse button 1 at a root position; returns monotonicSeconds() of
    // the press.
    double click(int rootX, int rootY);
    void movePointer(int rootX, int rootY);
    // The pixels of an area of a window (32 bits each); false when it cannot be read.
    bool grab(Window window, const Rect &area, std::vector<unsigned long> *pixels);
    // Presses and releases the key of a keysym name ("Alt_L", "Right", "Return"); returns
    // monotonicSeconds() of the press, or 0 for a name the keyboard lacks.
    double pressKey(const char *keysymName);

private:
    void track(Window window);
    void trackTree(Window window, int depth);
    pid_t ownerOf(Window window);
    bool counts(pid_t pid) const;

    Display *m_display = nullptr;
    int m_damageEvent = 0;
    int m_damageError = 0;
    Atom m_pidAtom = 0;
    std::map<Window, Damage> m_tracked; // window -> last known owner (area unused)
    std::map<Window, ::Damage> m_records;
    std::map<Window, bool> m_mapped; // last reported state
    std::vector<pid_t> m_owners;
};

} // namespace kelvo::bench
