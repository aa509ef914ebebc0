# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The real demo service on an ephemeral loopback port; its request log is the witness of what
the client sent."""

import datetime
import os
import re
import subprocess
import threading

from failure import Failure, wait_until
from processes import die_with_parent

LOG_LINE = re.compile(r'^(\S+) GET /([^?\s]*)(?:\?(\S*))? ua="(.*)" cookie=(yes|no)$')


def _parse_time(stamp):
    try:
        return datetime.datetime.fromisoformat(stamp)
    except ValueError:
        return None


class Request:
    def __init__(self, line):
        match = LOG_LINE.match(line)
        self.line = line
        self.valid = match is not None
        stamp, self.path, self.query, self.user_agent, cookie = (
            match.groups() if match else ("", "", "", "", "no"))
        self.time = _parse_time(stamp)
        self.query = self.query or ""
        self.cookie = cookie == "yes"

    def param(self, key):
        for pair in self.query.split("&"):
            name, _, value = pair.partition("=")
            if name == key:
                return value
        return None


class DemoService:
    def __init__(self, executable, scratch):
        self.executable = executable
        self.scratch = scratch
        self.base_url = None
        self._process = None
        self._lines = []
        self._lock = threading.Lock()
        self._reader = None

    def start(self):
        self._process = subprocess.Popen(
            [self.executable, "--port", "0", "--db", os.path.join(self.scratch, "demo.sqlite")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=die_with_parent)
        first = self._process.stdout.readline().decode("utf-8", "replace")
        match = re.search(r"listening (http://127\.0\.0\.1:\d+/)", first)
        if not match:
            self.stop()
            raise Failure(f"the demo service did not start: {first!r}")
        self.base_url = match.group(1)
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        for raw in self._process.stderr:
            with self._lock:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait(5)

    def lines(self):
        with self._lock:
            return list(self._lines)

    def requests(self, path=None, **params):
        """Logged requests of a path whose query holds every given key=value."""
        return self.requests_since(0, path, **params)

    def mark(self):
        """A position in the log; requests_since(mark) sees only what came after it."""
        return len(self.lines())

    def requests_since(self, mark, path=None, **params):
        found = []
        for line in self.lines()[mark:]:
            request = Request(line)
            if not request.valid or (path is not None and request.path != path):
                continue
            if all(request.param(key) == value for key, value in params.items()):
                found.append(request)
        return found

    def wait_request(self, mark, timeout, path, **params):
        what = f"GET /{path}" + "".join(f" {k}={v}" for k, v in params.items())
        return wait_until(lambda: self.requests_since(mark, path, **params), timeout,
                          what + " at the demo service")[0]

    def tail(self, count=30):
        return "\n".join(self.lines()[-count:])
