# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The project's demo service, on a free loopback port with a database of its own."""
import datetime
import os
import signal
import subprocess

USER = "bench01"
PASSWORD = "bench-pass-1"


class DemoService:
    def __init__(self, executable, folder):
        self.executable = executable
        self.folder = folder
        self.process = None
        self.url = None
        self.log_path = os.path.join(folder, "demo-requests.log")

    def start(self):
        env = dict(os.environ, KELVO_DEMO_PASSWORD=PASSWORD)
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [self.executable, "--port", "0", "--db", os.path.join(self.folder, "demo.sqlite"),
             "--demo-user", USER], stdout=subprocess.PIPE, stderr=self._log, env=env, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening "):
            raise RuntimeError(f"demo service did not start: {line!r}")
        self.url = line.split(" ", 1)[1]

    # A stopped process still has its connections accepted by the kernel, into the listen
    # queue: the service accepts connections and never answers.
    def pause(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def requests(self, path_prefix, since_ms=0.0):
        """(epoch ms, path) of each logged request whose path starts with path_prefix."""
        found = []
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split(" ", 3)
                if len(parts) < 3 or parts[1] != "GET" or not parts[2].startswith("/" + path_prefix):
                    continue
                at = datetime.datetime.fromisoformat(parts[0]).timestamp() * 1e3
                if at >= since_ms:
                    found.append((at, parts[2]))
        return found

    def stop(self):
        if self.process:
            self.resume()
            self.process.terminate()
            self.process.wait(timeout=10)
