#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Start-up of the client beside a bare Qt Widgets window, under Xvfb.

  run.py [--pairs N] PROGRAM...            first paint of the sign-in window, in alternating
                                           runs with the bare window; medians and ratios
  run.py --signin [--runs N] PROGRAM...    sign-in click to the start page loaded, against the
                                           demo service, after --typing ms at the sign-in window

Builds its probe and bare window into BUILD/bench-startup_paint (--build, default build/),
starts Xvfb on --display (default :96) with openbox unless that display is running already,
and gives every run a private HOME and runtime folder.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent / "scripts"))
from desktop_session import DesktopSession  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
USER, PASSWORD = "benchuser", "benchpass"


def build_probe(build):
    out = build / "bench-startup_paint"
    subprocess.run(["cmake", "-S", str(HERE), "-B", str(out), "-G", "Ninja"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(out)], check=True, stdout=subprocess.DEVNULL)
    return out / "bare_window", out / "libstartup_probe.so"


def start_service(exe, scratch, started):
    env = dict(os.environ, KELVO_DEMO_PASSWORD=PASSWORD)
    service = subprocess.Popen([str(exe), "--port", "0", "--db", f"{scratch}/demo.sqlite",
                                "--demo-user", USER], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    started.append(service)
    line = service.stdout.readline().strip()
    if not line.startswith("listening "):
        sys.exit("the demo service did not start")
    return line.split(" ", 1)[1]


def run_once(program, args, probe, display, mode, typing_ms):
    with tempfile.TemporaryDirectory(prefix="kelvo-bench-") as home:
        runtime = Path(home) / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=str(runtime),
                   XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                   XDG_CACHE_HOME=f"{home}/.cache", DBUS_SESSION_BUS_ADDRESS="disabled:",
                   LD_PRELOAD=str(probe), KELVO_PROBE_MODE=mode,
                   KELVO_PROBE_TYPING_MS=str(typing_ms), KELVO_PROBE_USER=USER,
                   KELVO_PROBE_PASS=PASSWORD)
        env.pop("QT_QPA_PLATFORM", None)
        env["KELVO_PROBE_T0"] = str(time.monotonic_ns())
        child = subprocess.Popen([str(program), *args], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            err = child.communicate(timeout=60)[1]
        except subprocess.TimeoutExpired:
            child.kill()
            err = child.communicate()[1]
        # The browser's helper processes are in the run's own process group.
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        time.sleep(0.2)
    values = {}
    for line in err.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return values


def private_copies(programs, scratch):
    """The client keeps its remembered file beside itself: each runs as a copy in a folder of
    its own, with its main frame module (where it has one) beside it."""
    copies = {}
    for i, program in enumerate(programs):
        folder = Path(scratch) / f"program{i}"
        folder.mkdir()
        shutil.copy2(program, folder)
        module = program.parent / "kelvo-mainframe.so"
        if module.exists():
            shutil.copy2(module, folder)
        copies[program] = folder / program.name
    return copies


def summary(name, values):
    return (f"{name:40s} median {statistics.median(values):7.1f} ms  "
            f"min {min(values):7.1f}  max {max(values):7.1f}  (n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+", type=Path)
    parser.add_argument("--pairs", type=int, default=20)
    parser.add_argument("--signin", action="store_true")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--typing", type=int, default=2000, help="ms at the sign-in window")
    parser.add_argument("--text-yardstick", action="store_true",
                        help="also a bare window with one text field (fonts loaded)")
    parser.add_argument("--display", default=":96")
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    options = parser.parse_args()

    bare, probe = build_probe(options.build.resolve())
    started = []
    programs = tempfile.TemporaryDirectory(prefix="kelvo-bench-programs-")
    copies = private_copies(options.programs, programs.name)
    desktop = DesktopSession(size="1280x1024", display=options.display, private_home=False)
    try:
        desktop.start()
        if options.signin:
            with tempfile.TemporaryDirectory(prefix="kelvo-bench-service-") as data:
                url = start_service(options.build / "demo-service" / "kelvo-demo-service",
                                    data, started)
                keys = ["click_to_frame_ms", "click_to_load_started_ms",
                        "click_to_start_page_ms", "stall_ms"]
                results = {p: {k: [] for k in keys} for p in options.programs}
                for _ in range(options.runs):
                    for program in options.programs:
                        got = run_once(copies[program], ["--service-url", url], probe,
                                       options.display,
                                       "signin", options.typing)
                        if "click_to_start_page_ms" not in got:
                            sys.exit(f"{program}: no start page ({got})")
                        for key in results[program]:
                            results[program][key].append(got[key])
                for program, got in results.items():
                    print(program)
                    for key in keys:
                        print(summary(f"  {key}", got[key]))
            return
        # (label, program, arguments); the first is the yardstick of every pair.
        runs = [("bare window", bare, [])]
        if options.text_yardstick:
            runs.append(("bare window with text", bare, ["text"]))
        runs += [(str(p), copies[p], []) for p in options.programs]
        paints = {label: [] for label, _, _ in runs}
        ratios = {label: [] for label, _, _ in runs[1:]}
        for i in range(options.pairs):
            for label, program, args in runs[1:]:
                # Alternate which of the pair goes first.
                pair = [runs[0], (label, program, args)]
                got = {}
                for run_label, run_program, run_args in (pair if i % 2 == 0 else pair[::-1]):
                    got[run_label] = run_once(run_program, run_args, probe, options.display,
                                              "paint", 0)["first_paint_ms"]
                paints[runs[0][0]].append(got[runs[0][0]])
                paints[label].append(got[label])
                ratios[label].append(got[label] / got[runs[0][0]])
        base = statistics.median(paints[runs[0][0]])
        print(summary(f"{runs[0][0]} first paint", paints[runs[0][0]]))
        for label, _, _ in runs[1:]:
            print(summary(f"{label} first paint", paints[label]))
            print(f"{'':40s} ratio of medians {statistics.median(paints[label]) / base:.2f}"
                  f", median of pair ratios {statistics.median(ratios[label]):.2f}")
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()
        desktop.stop()
        programs.cleanup()


if __name__ == "__main__":
    main()
