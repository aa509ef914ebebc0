#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""A private desktop for the client's tests, its end-to-end tests and its benchmarks: Xvfb on a
display of its own with openbox on it, private home and XDG folders, and for a command run in
it a session bus with an unlocked keyring. Nothing of the user's own session is touched.

    scripts/desktop_session.py [--size WxH] -- COMMAND...

runs COMMAND in such a desktop and returns its exit status. From Python:

    with DesktopSession(scratch) as desktop:
        subprocess.run(..., env=desktop.env())
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KEYRING_PASSWORD = b"kelvo-test-keyring"
_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    """preexec_fn for subprocess: the child gets SIGTERM when its starter goes away."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _answers(display):
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class DesktopSession:
    """Xvfb and openbox, started on enter and stopped on exit.

    display: None for a free display of Xvfb's choosing; a name (":95") to use that display,
    which is started unless a server answers there already (its window manager kept as is).
    private_home: the session's env() gives private HOME, XDG and runtime folders.
    """

    def __init__(self, scratch=None, size="1280x1024", display=None, private_home=True):
        self._own_scratch = scratch is None
        self.scratch = scratch or tempfile.mkdtemp(prefix="kelvo-desktop-")
        self.size = size
        self.display = display
        self.private_home = private_home
        self.note = ""
        self._processes = []

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if self.display and _answers(self.display):
            self.note = f"screen {self.display} was running already (its window manager as is)"
            return
        self._start_xvfb()
        self._spawn(["openbox"], "openbox.log")
        # A window shown before the window manager has taken the screen is never reported
        # exposed.
        self._wait(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                          env=self.env(), capture_output=True,
                                          text=True).stdout.find("window id") >= 0,
                   "the window manager to come up")
        self.note = f"Xvfb {self.display} {self.size}x24 with openbox, started by this run"

    def _start_xvfb(self):
        command = ["Xvfb", "-screen", "0", f"{self.size}x24", "-nolisten", "tcp"]
        if self.display:
            self._spawn([command[0], self.display, *command[1:]], "xvfb.log")
            self._wait(lambda: _answers(self.display), f"Xvfb {self.display}")
            return
        read_fd, write_fd = os.pipe()
        xvfb = self._spawn([command[0], "-displayfd", str(write_fd), *command[1:]], "xvfb.log",
                           pass_fds=(write_fd,))
        os.close(write_fd)
        data = b""
        deadline = time.monotonic() + 10
        os.set_blocking(read_fd, False)
        while not data.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not report a display")
            try:
                chunk = os.read(read_fd, 64)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                raise RuntimeError("Xvfb closed its display pipe")
            data += chunk
        os.close(read_fd)
        self.display = f":{int(data.strip())}"

    def _spawn(self, command, log, **options):
        with open(os.path.join(self.scratch, log), "wb") as out:
            process = subprocess.Popen(command, env=self.env(), stdout=subprocess.DEVNULL,
                                       stderr=out, preexec_fn=die_with_parent, **options)
        self._processes.append(process)
        return process

    @staticmethod
    def _wait(condition, what, seconds=10):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise RuntimeError(f"timed out waiting for {what}")
            time.sleep(0.05)

    def folders(self):
        """The private home and XDG folders, made on first use."""
        names = {"HOME": "home", "XDG_CONFIG_HOME": "home/.config",
                 "XDG_DATA_HOME": "home/.local/share", "XDG_CACHE_HOME": "home/.cache",
                 "XDG_RUNTIME_DIR": "runtime"}
        folders = {}
        for variable, name in names.items():
            path = os.path.join(self.scratch, name)
            os.makedirs(path, mode=0o700, exist_ok=True)
            folders[variable] = path
        return folders

    def env(self, **extra):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        if self.private_home:
            env.update(self.folders())
        env.update(extra)
        return env

    def stop(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)
        self._processes.clear()
        if self._own_scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)


def _inside_bus(command):
    """In the session bus of dbus-run-session: an unlocked keyring, then the command."""
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                   input=KEYRING_PASSWORD, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["KELVO_REQUIRE_KEYRING"] = "1"
    os.execvp(command[0], command)


def main(argv):
    size = "1280x1024"
    if argv[:1] == ["--inside-bus"]:
        _inside_bus(argv[2:] if argv[1:2] == ["--"] else argv[1:])
    if argv[:1] == ["--size"]:
        size, argv = argv[1], argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        sys.exit(__doc__)
    with DesktopSession(size=size) as desktop:
        env = desktop.env(KELVO_IN_SESSION="1")
        # The keyring's bus lives only inside dbus-run-session; the command runs in there.
        inner = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                 "--inside-bus", "--", *argv]
        return subprocess.run(inner, env=env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
