#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Takes the screenshots of docs/ from the real program: the sign-in and sign-up windows at
100 % and 200 % display scale and the main frame, on a private X display with openbox, signed
in to the local demo service with the demo account of scripts/demo-account.conf.

    scripts/screenshots.py [--build BUILD_DIR] [--out FOLDER]

builds what it needs (as ./run-client does), runs in a private desktop session of its own
(scripts/test-session.sh) and writes signin.png, signin@2x.png, signup.png, signup@2x.png and
mainframe.png into FOLDER (default docs/). It fails, writing nothing, when a window does not
look as it should: blank, or a start page asked for without the demo account's session."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
E2E = os.path.join(ROOT, "tests", "e2e")
PICTURES = ("signin.png", "signup.png", "signin@2x.png", "signup@2x.png", "mainframe.png")


def read_account():
    values = {}
    with open(os.path.join(ROOT, "scripts", "demo-account.conf"), encoding="utf-8") as lines:
        for line in lines:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and not key.startswith("#"):
                values[key] = value
    return values["user"], values["password"]


def scaled_person(desktop, scale):
    """A person whose clicks land where a window scaled by QT_SCALE_FACTOR shows its widgets:
    Qt tells AT-SPI their places in its own pixels, the screen's divided by the scale."""
    from person import Person

    class ScaledPerson(Person):
        def click(self, node):
            x, y = node.centre()
            self.desktop.click(x * scale, y * scale)

    return ScaledPerson(desktop)


def account_windows(person, scale, copy, user, password, shots):
    """The sign-in window with the demo account typed in, then the sign-up window; back at the
    sign-in window at the end."""
    from person import SIGN_IN_CAPTION, SIGN_UP_CAPTION

    suffix = "" if scale == 1 else f"@{scale}x"
    window = person.sign_in_window(copy.pid)
    person.fill(window.get("text", "用户名"), user)
    person.fill(window.get("password text", "密码"), password)
    # The text cursor in the password field, as after typing it.
    shots.shoot(f"signin{suffix}", copy.pid, SIGN_IN_CAPTION)
    person.click(window.get("push button", "注册"))
    window = person.sign_up_window(copy.pid)
    person.wait_gone(copy.pid, SIGN_IN_CAPTION, ("password text", "密码"))
    shots.shoot(f"signup{suffix}", copy.pid, SIGN_UP_CAPTION)
    person.click(window.get("push button", "返回登录"))
    return person.sign_in_window(copy.pid)


def main_frame(person, desktop, service, copy, user, password, shots):
    from failure import check, wait_until
    from person import FRAME_CAPTION

    window = person.sign_in_window(copy.pid)
    person.fill(window.get("text", "用户名"), user)
    person.fill(window.get("password text", "密码"), password)
    mark = service.mark()
    person.click(window.get("push button", "登录"))
    person.main_frame(copy.pid)
    service.wait_request(mark, 10, "soft.asp", do="login", uname=user)
    page = service.wait_request(mark, 15, "zaobao.asp")
    # With the session of the sign-in the service greets the demo account on this page.
    check(page.cookie, "the start page came without the session cookie")
    service.wait_request(mark, 15, "SmallNews.asp")
    frame_id = person.x_window(copy.pid, FRAME_CAPTION)
    wait_until(lambda: "MAXIMIZED_HORZ" in desktop.window_state(frame_id), 5,
               "the main frame to be maximized")
    time.sleep(1.5)  # the news strip scrolls in and the page settles
    shots.shoot_frame("mainframe", copy.pid)
    desktop.close_window(frame_id)
    copy.wait_exit(20)


def take(args, scratch):
    from demolog import DemoService
    from desktop import Desktop
    from program import Installation
    from scenario import Scenario

    user, password = read_account()
    desktop = Desktop(os.path.join(scratch, "desktop"))
    os.makedirs(desktop.scratch)
    # The service as ./run-client starts it: the script seeds the demo account.
    os.environ["KELVO_DEMO_SERVICE"] = os.path.join(args.build, "demo-service",
                                                    "kelvo-demo-service")
    service = DemoService(os.path.join(ROOT, "scripts", "demo-service.sh"), scratch)
    installations = []
    try:
        desktop.start()
        service.start()
        for scale in (1, 2):
            folder = os.path.join(scratch, f"scale{scale}")
            os.makedirs(folder)
            installation = Installation(os.path.join(args.build, "src", "kelvo"), folder, desktop)
            installations.append(installation)
            if scale != 1:
                installation._env["QT_SCALE_FACTOR"] = str(scale)
            os.makedirs(os.path.join(scratch, "shots"), exist_ok=True)
            shots = Scenario(desktop, service, installation, os.path.join(scratch, "shots"))
            shots.person = scaled_person(desktop, scale)
            copy = installation.start(service.base_url, f"scale{scale}")
            shots.copies.append(copy)
            account_windows(shots.person, scale, copy, user, password, shots)
            if scale == 1:
                main_frame(shots.person, desktop, service, copy, user, password, shots)
            else:
                copy.kill()
    except Exception:
        for installation in installations:
            for copy in installation._copies:
                print(f"--- {copy.label}, pid {copy.pid}:\n{copy.output_tail()}", file=sys.stderr)
        print(f"--- demo service:\n{service.tail()}", file=sys.stderr)
        raise
    finally:
        for installation in installations:
            installation.stop_all()
        service.stop()
        desktop.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.out = os.path.abspath(args.out)

    if not os.environ.get("KELVO_IN_SESSION"):
        subprocess.run([os.path.join(ROOT, "scripts", "setup.sh"), "--tests", "--target", "kelvo",
                        "--target", "kelvo-mainframe", "--target", "kelvo-demo-service",
                        args.build], check=True)
        session = [os.path.join(ROOT, "scripts", "test-session.sh"), "/usr/bin/python3",
                   os.path.abspath(__file__), "--build", args.build, "--out", args.out]
        return subprocess.run(session).returncode

    sys.path.insert(0, E2E)
    from failure import Failure
    from processes import end_on_sigterm

    end_on_sigterm()
    scratch = tempfile.mkdtemp(prefix="kelvo-screenshots.")
    try:
        take(args, scratch)
        os.makedirs(args.out, exist_ok=True)
        for name in PICTURES:
            shutil.copyfile(os.path.join(scratch, "shots", name), os.path.join(args.out, name))
            print(os.path.join(args.out, name))
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
