#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""./run-client twice, the second while the first runs: the second gets a demo service of its
own on a free port and says so, its client starts against that one, the first run's service and
request log stay its own, and each run's service ends with its client.

Usage: e2e_run_client.py --run-client SCRIPT --build BUILD_DIR
Exit status 0 passed, 1 failed."""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from failure import Failure, check, wait_until  # noqa: E402
from processes import die_with_parent, end_on_sigterm  # noqa: E402

SERVICE_LINE = re.compile(r"^Demo service: (http://127\.0\.0\.1:(\d+)/) \(request log: (.+)\)$")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def answers(url):
    try:
        with urllib.request.urlopen(url + "SmallNews.asp", timeout=5) as reply:
            return reply.status == 200
    except OSError:
        return False


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return [part.decode(errors="replace") for part in cmdline.read().split(b"\0") if part]
    except OSError:
        return []


class Run:
    """One ./run-client, its output read as it comes."""

    def __init__(self, script, env, label):
        self.label = label
        self.lines = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen([script], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        preexec_fn=die_with_parent)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def output(self):
        with self._lock:
            return list(self.lines)

    def service(self):
        """(url, port, request log) once the run has said where its service listens."""
        def said():
            for line in self.output():
                match = SERVICE_LINE.match(line)
                if match:
                    return match.group(1), int(match.group(2)), match.group(3)
            if self.process.poll() is not None:
                raise Failure(f"the {self.label} run ended with {self.process.returncode}:\n"
                              + "\n".join(self.output()))
            return None
        return wait_until(said, 60, f"the {self.label} run to name its demo service")

    def client(self, url):
        """The client that the run started against url."""
        def started():
            for pid in children(self.process.pid):
                line = command_line(pid)
                if line and line[0].endswith("/kelvo") and line[1:3] == ["--service-url", url]:
                    return pid
            return None
        return wait_until(started, 20, f"the {self.label} run's client on {url}")

    def end(self, client):
        """The user closes the client: the run ends, and with it its service."""
        os.kill(client, signal.SIGTERM)
        try:
            return self.process.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure(f"the {self.label} run still runs 20 s after its client was ended")

    def kill(self):
        if self.process.poll() is None:
            for pid in children(self.process.pid):
                os.kill(pid, signal.SIGKILL)
            self.process.kill()
            self.process.wait(5)


def request_lines(log):
    with open(log, encoding="utf-8", errors="replace") as lines:
        return [line for line in lines if " GET /" in line]


def run(args, scratch):
    port = free_port()
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    for folder in (home, runtime):
        os.makedirs(folder, mode=0o700)
    env = dict(os.environ, KELVO_DEMO_PORT=str(port), KELVO_BUILD_DIR=args.build, HOME=home,
               XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), QT_QPA_PLATFORM="offscreen",
               DBUS_SESSION_BUS_ADDRESS="disabled:")
    env.pop("KELVO_DEMO_SERVICE", None)
    runs = []
    try:
        first = Run(args.run_client, env, "first")
        runs.append(first)
        first_url, first_port, first_log = first.service()
        check(first_port == port, f"the first run's service listens on {first_port}, not {port}")
        first_client = first.client(first_url)

        second = Run(args.run_client, env, "second")
        runs.append(second)
        second_url, second_port, second_log = second.service()
        check(second_port != port, "the second run names the first run's port")
        check(any(f"Port {port} is in use" in line for line in second.output()),
              f"the second run does not say why it took another port:\n{second.output()}")
        second_client = second.client(second_url)
        check(second_log != first_log, "both runs write one request log")

        check(answers(first_url), "the first run's service stopped answering")
        check(answers(second_url), "the second run's service does not answer")
        # Each service logs into its own run's file.
        wait_until(lambda: len(request_lines(first_log)) >= 1, 5, "the first service's log line")
        wait_until(lambda: len(request_lines(second_log)) >= 1, 5, "the second service's log line")
        time.sleep(0.5)  # the clients ask nothing before a sign-in
        check(len(request_lines(first_log)) == 1,
              f"the first log holds {request_lines(first_log)}")
        check(len(request_lines(second_log)) == 1,
              f"the second log holds {request_lines(second_log)}")

        second.end(second_client)
        wait_until(lambda: not answers(second_url), 10, "the second run's service to end")
        check(answers(first_url), "the second run's end stopped the first run's service")
        first.end(first_client)
        wait_until(lambda: not answers(first_url), 10, "the first run's service to end")
    except Failure:
        for each in runs:
            print(f"--- the {each.label} run:\n" + "\n".join(each.output()), file=sys.stderr)
        raise
    finally:
        for each in runs:
            each.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-client", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    end_on_sigterm()
    scratch = tempfile.mkdtemp(prefix="kelvo-run-client.")
    try:
        run(args, scratch)
        print("passed")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
