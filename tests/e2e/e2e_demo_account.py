#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The README's first path: the demo service started as ./run-client starts it
(scripts/demo-service.sh with scripts/demo-account.conf), and the account of that file typed
into the real sign-in window. The main frame must open.

Usage: e2e_demo_account.py --kelvo PROGRAM --service DEMO_SERVICE --script DEMO_SERVICE_SH
                           --shots FOLDER
Exit status 0 passed, 1 failed, 77 skipped (not inside the private test session)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import e2e_program  # noqa: E402
import scenario  # noqa: E402
from failure import check  # noqa: E402


def read_account(conf):
    values = {}
    with open(conf, encoding="utf-8") as lines:
        for line in lines:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and not key.startswith("#"):
                values[key] = value
    return values["user"], values["password"]


class DemoAccountScenario(scenario.Scenario):
    """One sign-in with the account of demo-account.conf, then the main frame closed."""

    account = None  # (user, password), set before the run

    def run(self):
        user, password = self.account
        print(f"sign-in as {user}, the account of demo-account.conf, typed into the window")
        copy = self.start("demo")
        window = self.person.sign_in_window(copy.pid)
        # Each box takes at most 12 characters: a longer value would not arrive whole.
        self.person.fill(window.get("text", "用户名"), user)
        self.person.fill(window.get("password text", "密码"), password)
        mark = self.service.mark()
        self.person.click(window.get("push button", "登录"))
        self.person.main_frame(copy.pid)
        sign_in = self.service.wait_request(mark, 5, "soft.asp", do="login", uname=user)
        self.check_frame(copy, mark)
        lines = self.service.lines()
        check(lines.index(self.start_page.line) > lines.index(sign_in.line),
              "the start page was requested before the sign-in")
        self.close_frame(copy)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()

    DemoAccountScenario.account = read_account(
        os.path.join(os.path.dirname(args.script), "demo-account.conf"))
    # The end-to-end run of e2e_program, with the script in place of the service program (the
    # script runs this build's service with the arguments it is given) and this scenario.
    os.environ["KELVO_DEMO_SERVICE"] = args.service
    scenario.Scenario = DemoAccountScenario
    sys.argv = [sys.argv[0], "--kelvo", args.kelvo, "--service", args.script,
                "--shots", args.shots]
    return e2e_program.main()


if __name__ == "__main__":
    sys.exit(main())
