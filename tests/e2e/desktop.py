# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""A private X display with a window manager, the accessibility bus, and the hands and eyes of
a person in front of it: the mouse, the keyboard and screenshots."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from desktop_session import DesktopSession  # noqa: E402
from failure import Failure  # noqa: E402


class Desktop:
    """A display of its own (so no other test's window can take the focus) with openbox on it,
    from the project's desktop session, and the session's accessibility bus."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.a11y_address = None
        self._session = None

    @property
    def display(self):
        return self._session.display if self._session else None

    def start(self, width=1280, height=1024):
        # The test runs in the test command's session already: its home and bus are private.
        self._session = DesktopSession(self.scratch, size=f"{width}x{height}", private_home=False)
        try:
            self._session.start()
        except RuntimeError as error:
            raise Failure(str(error))
        self.a11y_address = self._start_accessibility_bus()

    @staticmethod
    def _start_accessibility_bus():
        # Qt only watches for the bus; asking the session bus for its address starts it.
        reply = subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            capture_output=True, text=True, timeout=20)
        for line in reply.stdout.splitlines():
            line = line.strip()
            if line.startswith('string "'):
                return line[len('string "'):-1]
        raise Failure(f"no accessibility bus: {reply.stderr.strip()}")

    def env(self, extra=None):
        return self._session.env(**(extra or {}))

    def stop(self):
        if self._session:
            self._session.stop()

    def _run(self, args, check=True):
        result = subprocess.run(args, env=self.env(), capture_output=True, timeout=20)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result

    # Windows, as the window manager lists them.
    def windows(self):
        """(id, pid, title) of every managed window."""
        out = self._run(["wmctrl", "-l", "-p"], check=False).stdout.decode("utf-8", "replace")
        found = []
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) >= 4:
                found.append((parts[0], int(parts[2]), parts[4] if len(parts) > 4 else ""))
        return found

    def window_of(self, pid, title):
        for window_id, window_pid, window_title in self.windows():
            if window_pid == pid and window_title == title:
                return window_id
        return None

    def window_state(self, window_id):
        out = self._run(["xprop", "-id", window_id, "_NET_WM_STATE"], check=False)
        return out.stdout.decode(errors="replace")

    def close_window(self, window_id):
        """The close box, as the window manager delivers it: Qt gets a close event."""
        self._run(["wmctrl", "-i", "-c", window_id])

    # Mouse and keyboard.
    def click(self, x, y):
        self._run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])

    def type_text(self, text):
        if not text.isascii():
            raise Failure("xdotool drops characters beyond ASCII; type ASCII only")
        self._run(["xdotool", "type", "--delay", "20", "--", text])

    def key(self, *keys):
        self._run(["xdotool", "key", "--delay", "20", *keys])

    # Eyes.
    def screenshot(self, path, window_id=None):
        target = window_id if window_id else "root"
        result = self._run(["import", "-display", self.display, "-window", target, path],
                           check=False)
        return result.returncode == 0 and os.path.exists(path)

    def colour_count(self, path, crop=None):
        """Distinct colours of the picture, or of the part (x, y, width, height) of it."""
        args = ["convert", path]
        if crop:
            args += ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"]
        out = self._run(args + ["-format", "%k", "info:"], check=False).stdout
        try:
            return int(out.decode().strip())
        except ValueError:
            return 0
