# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The client and the yardstick programs, started and driven from outside."""
import os
import signal
import subprocess
import time

from . import demo, devtools, proctree


def probe(probe_exe, env, *args, timeout=120):
    """Runs bench_xprobe and returns its key=value lines as a dict (None when it failed)."""
    done = subprocess.run([probe_exe, *map(str, args)], env=env, capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode != 0:
        return None
    return dict(line.split("=", 1) for line in done.stdout.split() if "=" in line)


class Program:
    """A program in its own process group, with remote debugging on a port of its own."""

    def __init__(self, command, env, stdin=False):
        self.port = devtools.free_port()
        self.env = dict(env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{self.port}")
        self.command = command
        self.process = None
        self.started_ms = None
        self._stdin = stdin

    def start(self):
        self._out = open(os.devnull, "w")
        stdin = subprocess.PIPE if self._stdin else subprocess.DEVNULL
        self.started_ms = time.time() * 1e3
        self.process = subprocess.Popen(self.command, env=self.env, stdin=stdin,
                                        stdout=self._out, stderr=self._out,
                                        start_new_session=True)

    @property
    def pid(self):
        return self.process.pid

    def wait_load(self, path, timeout=30.0):
        return devtools.wait_load(self.port, path, timeout)

    def first_paint(self, path, after_ms=0.0, timeout=30.0):
        """Epoch ms of the first contentful paint of a document of `path` begun after after_ms."""
        return devtools.first_paint(self.port, path, after_ms, timeout)

    def navigate(self, url):
        """For a program that reads addresses on stdin: sends one; returns its epoch ms."""
        line = (url + "\n").encode()
        at = time.time() * 1e3
        self.process.stdin.write(line)
        self.process.stdin.flush()
        return at

    def pss_mib(self):
        return proctree.pss_mib(self.pid)

    def uss_mib(self):
        return proctree.uss_mib(self.pid)

    def pss_by_kind(self):
        return proctree.pss_by_kind(self.pid)

    def activate(self):
        """Raises and focuses the program's largest window, as a click on it would."""
        window = self.window()
        if window:
            subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self.env,
                           capture_output=True, timeout=10)
        return window

    def window(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.05)
        return None

    def watch_page(self, probe_exe, changed, seconds=30):
        """Starts watching the screen for a page drawn into this program's main window."""
        return PagePaint(probe_exe, self.env, self.pid, changed, seconds)

    def watch_windows(self, probe_exe, seconds=60):
        """Starts bench_xprobe's log of this program's windows (map, unmap, first paint)."""
        return WindowLog(probe_exe, self.env, self.pid, seconds)

    def stop(self):
        if not self.process or self.process.poll() is not None:
            return
        if self.process.stdin:
            self.process.stdin.close()
        os.killpg(self.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        time.sleep(0.3)  # the helpers leave with their parent


# Where a page shows in the main window or view (window coordinates): a band over the page's
# title and the line under it, which every page of the service has and none shares; and the
# least size of that window (the sign-in window is smaller).
PAGE_AREA = "0,100,600,120"
MAIN_WINDOW = "1000x600"


class PagePaint:
    """bench_xprobe pagepaint: the first drawing that shows a page in the program's main
    window, as the screen shows it. changed=False: a first page (the area holds text);
    changed=True: a page replacing the one shown when the watch began."""

    def __init__(self, probe_exe, env, pid, changed, seconds=30):
        self._process = subprocess.Popen(
            [probe_exe, "pagepaint", str(pid), str(seconds), PAGE_AREA,
             "changed" if changed else "detailed", MAIN_WINDOW], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._process.stdout.readline()  # "ready": watching from now on

    def result(self, timeout=40):
        """Epoch ms of that drawing, or None."""
        try:
            out = self._process.communicate(timeout=timeout)[0]
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.communicate()
            return None
        found = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return float(found["paint_epoch_ms"]) if "paint_epoch_ms" in found else None

    def cancel(self):
        """Stops watching; None, as no drawing was taken."""
        if self._process.poll() is None:
            self._process.kill()
        self._process.communicate()
        return None


class WindowLog:
    """bench_xprobe windows PID: every map, unmap and first paint of the program's windows."""

    def __init__(self, probe_exe, env, pid, seconds):
        self._process = subprocess.Popen([probe_exe, "windows", str(pid), str(seconds)], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True)
        time.sleep(0.1)  # connected and watching before anything happens

    def stop(self):
        """Ends the log; a list of dicts: what (map, unmap, paint), epoch_ms, window, size."""
        if self._process.poll() is None:
            self._process.terminate()
        out = self._process.communicate(timeout=10)[0]
        events = []
        for line in out.splitlines():
            what, *fields = line.split()
            event = dict(field.split("=", 1) for field in fields if "=" in field)
            event["what"] = what
            event["epoch_ms"] = float(event["epoch_ms"])
            width, height = event.get("size", "0x0").split("x")
            event["width"], event["height"] = int(width), int(height)
            events.append(event)
        return events


# The sign-in area's centre in the sign-in window, in pixels: twips (3240 + 975/2, 3840 + 615/2)
# at 15 twips a pixel.
LOGIN_BTN = (248, 276)


class Client(Program):
    def __init__(self, executable, service_url, env, probe_exe):
        super().__init__([executable, "--service-url", service_url], env)
        self.probe_exe = probe_exe

    def sign_in(self, think_s=3.0):
        """Types the demo account and clicks the sign-in area think_s after the window showed.

        Returns the click's epoch milliseconds, or None."""
        if not self.window():
            return None
        shown = time.monotonic()
        for keys in (["type", "--delay", "30", demo.USER], ["key", "Tab"],
                     ["type", "--delay", "30", demo.PASSWORD]):
            subprocess.run(["xdotool", *keys], env=self.env, check=True)
        time.sleep(max(0.0, think_s - (time.monotonic() - shown)))
        clicked = probe(self.probe_exe, self.env, "click", self.pid, *LOGIN_BTN)
        return float(clicked["click_epoch_ms"]) if clicked else None

    def choose_menu_item(self, index):
        """Chooses the index-th item of the menu bar from the keyboard (Alt, Right…, Return),
        40 ms between keys; returns the epoch ms of the Return's press (None if it failed)."""
        keys = ["Alt_L"] + ["Right"] * index + ["Return"]
        pressed = probe(self.probe_exe, self.env, "keys", *keys)
        return float(pressed["press_epoch_ms"]) if pressed else None
