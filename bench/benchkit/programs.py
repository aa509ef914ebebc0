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

    def __init__(self, command, env):
        self.port = devtools.free_port()
        self.env = dict(env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{self.port}")
        self.command = command
        self.process = None
        self.started_ms = None

    def start(self):
        self._out = open(os.devnull, "w")
        self.started_ms = time.time() * 1e3
        self.process = subprocess.Popen(self.command, env=self.env, stdout=self._out,
                                        stderr=self._out, start_new_session=True)

    @property
    def pid(self):
        return self.process.pid

    def wait_load(self, path, timeout=30.0):
        return devtools.wait_load(self.port, path, timeout)

    def pss_mib(self):
        return proctree.pss_mib(self.pid)

    def window(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.05)
        return None

    def stop(self):
        if not self.process or self.process.poll() is not None:
            return
        os.killpg(self.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        time.sleep(0.3)  # the helpers leave with their parent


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
        """Chooses the index-th item of the menu bar from the keyboard (Alt, Right…, Return)."""
        keys = ["alt"] + ["Right"] * index + ["Return"]
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], env=self.env, check=True)
