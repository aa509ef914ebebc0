# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""A private screen and private home for the benchmark run; the user's own is never touched."""
import os
import shutil
import subprocess
import tempfile
import time


def _answers(display):
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class Environment:
    def __init__(self, display, size="1920x1080"):
        self.display = display
        self.size = size
        self.root = tempfile.mkdtemp(prefix="kelvo-bench-")
        self._started = []
        self.note = ""

    def start(self):
        if _answers(self.display):
            self.note = f"screen {self.display} was running already (its window manager as is)"
        else:
            self._spawn(["Xvfb", self.display, "-screen", "0", f"{self.size}x24",
                         "-nolisten", "tcp"])
            for _ in range(100):
                if _answers(self.display):
                    break
                time.sleep(0.05)
            else:
                raise RuntimeError(f"Xvfb {self.display} did not start")
            self._spawn(["openbox"], env=self.env())
            time.sleep(0.5)
            self.note = f"Xvfb {self.display} {self.size}x24 with openbox, started by this run"

    def _spawn(self, command, env=None):
        log = open(os.path.join(self.root, os.path.basename(command[0]) + ".log"), "w")
        self._started.append(subprocess.Popen(command, stdout=log, stderr=log, env=env))

    def env(self, **extra):
        env = dict(os.environ)
        for name in ("home", "config", "data", "cache", "run"):
            os.makedirs(os.path.join(self.root, name), mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   HOME=os.path.join(self.root, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.root, "run"))
        # No session bus: nothing reaches the user's keyring or desktop.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(extra)
        return env

    def private_copy(self, program):
        """The client keeps its remembered file beside itself: run a copy in our own folder."""
        folder = os.path.join(self.root, "app")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, target)
        # The main frame's code is a module that the program loads from its own folder.
        module = os.path.join(os.path.dirname(program), "kelvo-mainframe.so")
        if os.path.exists(module):
            shutil.copy2(module, os.path.join(folder, "kelvo-mainframe.so"))
        return target

    def stop(self):
        for process in reversed(self._started):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.root, ignore_errors=True)
