# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The real kelvo program, copied into a scratch folder so that its remembered file lands there
and never in the build tree."""

import os
import shutil
import subprocess

from failure import Failure
from processes import die_with_parent

REMEMBERED_FILE = "myini.ini"


class Installation:
    """One folder holding the program, with a private home and runtime folder for every copy
    started from it (the runtime folder holds the single-copy lock)."""

    def __init__(self, executable, scratch, desktop):
        self.folder = os.path.join(scratch, "program")
        self.desktop = desktop
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "kelvo")
        shutil.copy2(executable, self.program)
        # The main frame comes from its module, which the program finds beside itself.
        shutil.copy2(os.path.join(os.path.dirname(executable), "kelvo-mainframe.so"), self.folder)
        home = os.path.join(scratch, "home")
        runtime = os.path.join(scratch, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        self._env = {
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_LOGGING_RULES": "qt.webenginecontext.debug=false",
        }
        if os.geteuid() == 0:
            self._env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self._copies = []

    @property
    def remembered_file(self):
        return os.path.join(self.folder, REMEMBERED_FILE)

    def start(self, service_url, label):
        copy = RunningCopy(self, service_url, label)
        self._copies.append(copy)
        return copy

    def env(self):
        return self.desktop.env(self._env)

    def stop_all(self):
        for copy in self._copies:
            copy.kill()


class RunningCopy:
    def __init__(self, installation, service_url, label):
        self.label = label
        self.output_path = os.path.join(os.path.dirname(installation.folder), f"{label}.out")
        self._output = open(self.output_path, "wb")
        self.process = subprocess.Popen(
            [installation.program, "--service-url", service_url], env=installation.env(),
            cwd=installation.folder, stdin=subprocess.DEVNULL, stdout=self._output,
            stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.label} (pid {self.pid}) still runs after {timeout:g} s")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)
        self._output.close()

    def output_tail(self, count=20):
        try:
            with open(self.output_path, "rb") as output:
                lines = output.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return ""
        return "\n".join(lines[-count:])
