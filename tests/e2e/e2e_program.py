#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""End-to-end test of the real program: the demo service on an ephemeral port, kelvo on a
private X display with a window manager, driven from outside as a person would.

Usage: e2e_program.py --kelvo PROGRAM --service DEMO_SERVICE --shots FOLDER
Exit status 0 passed, 1 failed, 77 skipped (not inside the private test session)."""

import argparse
import os
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

SKIPPED = 77


def skip_reason():
    if not os.environ.get("DISPLAY"):
        return "no DISPLAY: run it through ./run-tests (scripts/test-session.sh)"
    # Outside the private session the program would seal its password with the user's own
    # keyring.
    if not os.environ.get("KELVO_IN_SESSION") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return "not inside the private test session: run it through ./run-tests"
    return None


def missing_tools():
    missing = [tool for tool in ("Xvfb", "openbox", "wmctrl", "xdotool", "xprop", "import",
                                 "convert", "dbus-send") if shutil.which(tool) is None]
    try:
        import gi

        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        missing.append("gir1.2-atspi-2.0 (python3-gi)")
    return missing


def diagnose(scenario, desktop, service, shots):
    import accessible as ax

    print("--- what was on the screen", file=sys.stderr)
    for window in desktop.windows():
        print(f"  {window}", file=sys.stderr)
    for copy in scenario.copies:
        state = "running" if copy.running() else f"ended {copy.process.returncode}"
        print(f"--- {copy.label} copy, pid {copy.pid}, {state}", file=sys.stderr)
        if copy.running():
            print(ax.dump_process(copy.pid), file=sys.stderr)
        print(copy.output_tail(), file=sys.stderr)
    print("--- demo service log, last lines", file=sys.stderr)
    print(service.tail(), file=sys.stderr)
    path = os.path.join(shots, "failure.png")
    if desktop.screenshot(path):
        print(f"--- screenshot {path}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--service", required=True)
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
    for old in os.listdir(args.shots):
        if old.endswith(".png"):
            os.remove(os.path.join(args.shots, old))
    scratch = tempfile.mkdtemp(prefix="kelvo-e2e.")
    desktop = Desktop(scratch)
    service = DemoService(args.service, scratch)
    installation = None
    scenario = None
    status = 1
    try:
        desktop.start()
        service.start()
        installation = Installation(args.kelvo, scratch, desktop)
        scenario = Scenario(desktop, service, installation, args.shots)
        scenario.run()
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
