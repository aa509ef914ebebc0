#!/usr/bin/python3
"""The README's first path: the demo service started as ./run-client starts it
(scripts/demo-service.sh with scripts/demo-account.conf), and the account of that file typed
into the real sign-in window. The main frame must open.

Usage: e2e_demo_account.py --kelvo PROGRAM --service DEMO_SERVICE --script DEMO_SERVICE_SH
                           --shots FOLDER
Exit status 0 passed, 1 failed, 77 skipped (not inside the private test session)."""

import argparse
import os
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_program import SKIPPED, diagnose, missing_tools, skip_reason  # noqa: E402


def read_account(conf):
    values = {}
    with open(conf, encoding="utf-8") as lines:
        for line in lines:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and not key.startswith("#"):
                values[key] = value
    return values["user"], values["password"]


def sign_in_with_demo_account(scenario, user, password):
    from failure import check

    person = scenario.person
    print(f"sign-in as {user}, the account of demo-account.conf, typed into the window")
    copy = scenario.start("demo")
    window = person.sign_in_window(copy.pid)
    # Each box takes at most 12 characters: a longer value would not arrive whole.
    person.fill(window.get("text", "用户名"), user)
    person.fill(window.get("password text", "密码"), password)
    mark = scenario.service.mark()
    person.click(window.get("push button", "登录"))
    person.main_frame(copy.pid)
    sign_in = scenario.service.wait_request(mark, 5, "soft.asp", do="login", uname=user)
    scenario.check_frame(copy, mark)
    lines = scenario.service.lines()
    check(lines.index(scenario.start_page.line) > lines.index(sign_in.line),
          "the start page was requested before the sign-in")
    scenario.close_frame(copy)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()

    reason = skip_reason()
    if reason:
        print(f"SKIPPED: {reason}")
        return SKIPPED
    missing = missing_tools()
    if missing:
        print(f"FAILED: the test session lacks {', '.join(missing)}", file=sys.stderr)
        return 1

    from demolog import DemoService
    from desktop import Desktop
    from failure import Failure
    from processes import end_on_sigterm
    from program import Installation
    from scenario import Scenario

    end_on_sigterm()
    os.makedirs(args.shots, exist_ok=True)
    user, password = read_account(os.path.join(os.path.dirname(args.script),
                                               "demo-account.conf"))
    # The script runs this build's service, with the arguments that DemoService passes.
    os.environ["KELVO_DEMO_SERVICE"] = args.service
    scratch = tempfile.mkdtemp(prefix="kelvo-e2e-demo.")
    desktop = Desktop(scratch)
    service = DemoService(args.script, scratch)
    installation = None
    scenario = None
    status = 1
    try:
        desktop.start()
        service.start()
        installation = Installation(args.kelvo, scratch, desktop)
        scenario = Scenario(desktop, service, installation, args.shots)
        sign_in_with_demo_account(scenario, user, password)
        print(f"passed; screenshots in {args.shots}")
        status = 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
    except Exception:  # a fault of the harness itself still shows what was on the screen
        traceback.print_exc()
    finally:
        if status != 0 and scenario is not None:
            diagnose(scenario, desktop, service, args.shots)
        if installation is not None:
            installation.stop_all()
        service.stop()
        desktop.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
