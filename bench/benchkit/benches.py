# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The measurements. Each returns a dict of figures; None marks a figure that failed."""
import os
import statistics
import subprocess
import time
import urllib.parse

from .programs import Client, Program, probe
from .watch import ClientWatch

START_PAGE = "zaobao.asp"
NEWS_STRIP = "SmallNews.asp"
SIGN_IN = "soft.asp?do=login"
# Menu items (index on the menu bar, page) for the switches: every page that shows the same
# document to a signed-in visitor and to the yardstick, which signs in nowhere (the mail and
# settings pages differ), and none that is the start page itself.
MENU_PAGES = [(1, "liegu.asp"), (2, "shizhan.asp"), (3, "kelvo.asp"), (4, "leida.asp"),
              (5, "newliegu.asp"), (6, "newliegu2.asp"), (7, "lieguxun.asp"),
              (8, "youzijiemi.asp"), (9, "zhanji.asp"), (12, "helps.asp")]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def spread(values):
    """(smallest, largest) of the values taken, or None."""
    values = [v for v in values if v is not None]
    return (min(values), max(values)) if values else None


def ratio(a, b):
    return a / b if a is not None and b else None


def stamped(kit, path):
    """The page's address as the client asks for it: with a time stamp in t."""
    stamp = urllib.parse.quote(time.strftime("%m/%d/%y %H:%M:%S"))
    return f"{kit.service.url}{path}?t={stamp}"


def signin_window(kit, rounds):
    """Process start to the first map and the first paint of the sign-in window, beside the
    bare window of its size and the window that draws only what it draws (its picture and two
    line edits). Each round runs the three once, in an order that cycles through all six, so
    that each goes first, second and third equally often."""
    commands = {"client": [kit.client, "--service-url", kit.service.url],
                "jpeg": [kit.bare_signin, kit.login_picture], "bare": [kit.bare_window]}
    orders = [("bare", "jpeg", "client"), ("client", "jpeg", "bare"), ("jpeg", "client", "bare"),
              ("bare", "client", "jpeg"), ("client", "bare", "jpeg"), ("jpeg", "bare", "client")]
    runs = {name: {"paint": [], "map": []} for name in commands}
    ratios = {f"{event}_{yardstick}": [] for event in ("paint", "map")
              for yardstick in ("jpeg", "bare")}
    for i in range(rounds):
        got = {}
        for name in orders[i % len(orders)]:
            out = probe(kit.probe, kit.env, "firstpaint", 20, "--", *commands[name])
            got[name] = {event: float(out[f"{event}_ms"]) if out and f"{event}_ms" in out else None
                         for event in ("paint", "map")}
            for event in ("paint", "map"):
                runs[name][event].append(got[name][event])
        for event in ("paint", "map"):
            for yardstick in ("jpeg", "bare"):
                ratios[f"{event}_{yardstick}"].append(
                    ratio(got["client"][event], got[yardstick][event]))
    figures = {f"{name}_{event}_ms": median(values[event])
               for name, values in runs.items() for event in ("paint", "map")}
    figures.update({name: median(values) for name, values in ratios.items()})
    figures.update({f"{name}_range": spread(values) for name, values in ratios.items()})
    figures["rounds"] = len([r for r in ratios["paint_jpeg"] if r is not None])
    return figures


def signin_roundtrip(kit, rounds):
    done = subprocess.run([kit.bench_signin, str(rounds)], env=kit.env, capture_output=True,
                          text=True, timeout=600)
    # The sign-in's own line; bench_signin also prints the heartbeat request's.
    line = next((l for l in done.stdout.splitlines() if l.startswith("signin_roundtrip_ms")), "")
    figures = dict(part.split("=", 1) for part in line.split() if "=" in part)
    if done.returncode != 0 or "ratio" not in figures:
        return {"client_ms": None, "curl_ms": None, "ratio": None, "rounds": 0}
    return {"client_ms": float(figures["client"]), "curl_ms": float(figures["curl"]),
            "ratio": float(figures["ratio"]), "rounds": int(figures["rounds"])}


def signed_in_client(kit):
    """A client started, signed in and showing its start page; (client, click ms, paint ms)."""
    client = Client(kit.client, kit.service.url, kit.env, kit.probe)
    client.start()
    clicked = client.sign_in()
    painted = client.first_paint(START_PAGE, clicked) if clicked else None
    return client, clicked, painted


def _client_start_page(kit, settle_s):
    """One client: started, signed in after a user's typing time; what happened from the
    sign-in reply to the start page's first paint, and the tree's memory after it."""
    client = Client(kit.client, kit.service.url, kit.env, kit.probe)
    client.start()
    watch = ClientWatch(client.pid, os.path.dirname(kit.client))
    run = {"steps": {}}
    try:
        if not client.window():
            return run
        windows = client.watch_windows(kit.probe)
        screen = client.watch_page(kit.probe, changed=False)
        clicked = client.sign_in()
        painted = client.first_paint(START_PAGE, clicked) if clicked else None
        shown = screen.result() if painted else screen.cancel()
        news = client.first_paint(NEWS_STRIP, clicked) if painted else None
        if news:
            time.sleep(settle_s)
            run["mib"] = client.pss_mib()
            run["uss_mib"] = client.uss_mib()
            run["kinds"] = client.pss_by_kind()
        events = windows.stop()
    finally:
        watch.stop()
        client.stop()
    if not clicked or not painted:
        return run

    steps = run["steps"]
    steps["click on the sign-in area (XTest)"] = clicked
    exchange = kit.wire.exchange(SIGN_IN, clicked) if kit.wire else {}
    logged = kit.service.requests(SIGN_IN, clicked - 5)
    steps["sign-in request arrived at the service"] = exchange.get(
        "request", logged[0][0] if logged else None)
    # The zero of the start page's figure: the reply's first byte leaving the service, else
    # (no packet socket) the request's arrival in the service's log.
    if exchange.get("reply_first"):
        run["reply_ms"] = exchange["reply_first"]
        run["reply_source"] = "wire"
    elif logged:
        run["reply_ms"] = logged[0][0]
        run["reply_source"] = "log"
    steps["sign-in reply left the service (first byte)"] = exchange.get("reply_first")
    steps["sign-in reply's last byte left the service"] = exchange.get("reply_last")
    steps["reply parsed: the client closed the connection"] = exchange.get("client_closed")
    ini = [at for at in watch.written("myini.ini") if at >= clicked]
    steps["remembered values written (myini.ini)"] = ini[-1] if ini else None
    for name, at in watch.locks_by_name(kit.lock_folder).items():
        which = "the single-instance lock" if name == kit.lock_name else name
        steps[f"lock taken: {which}"] = at
    big = [e for e in events if e["what"] == "map" and e["epoch_ms"] >= clicked
           and e["width"] * e["height"] > 2 * 574 * 361]
    frame = big[0]["window"] if big else None
    if big:
        steps["frame built: main frame window mapped"] = big[0]["epoch_ms"]
        first = [e for e in events if e["what"] == "paint" and e["window"] == frame]
        steps["main frame window first drawn (DAMAGE)"] = first[0]["epoch_ms"] if first else None
    # The sign-in window was shown before the log began; a closed window has no size left.
    gone = [e for e in events if e["what"] == "unmap" and e["epoch_ms"] >= clicked
            and e["window"] != frame]
    steps["sign-in window unmapped"] = gone[0]["epoch_ms"] if gone else None
    asked = (kit.wire.requests(START_PAGE, clicked) if kit.wire else
             kit.service.requests(START_PAGE, clicked))
    steps["load started: start page request arrived at the service"] = (
        asked[0][0] if asked else None)
    news_asked = (kit.wire.requests(NEWS_STRIP, clicked) if kit.wire else
                  kit.service.requests(NEWS_STRIP, clicked))
    steps["news strip request arrived at the service"] = (
        news_asked[0][0] if news_asked else None)
    steps["start page first contentful paint (the page's own timing)"] = painted
    steps["start page drawn on the screen (DAMAGE, its text in the content area)"] = shown
    steps["news strip first contentful paint"] = news
    if run.get("reply_ms"):
        run["fcp_ms"] = painted - run["reply_ms"]
        run["ms"] = shown - run["reply_ms"] if shown else None
    return run


def _bare_frame(kit, settle_s):
    """The yardstick: a cold bare two-view frame from its process start to its start page's
    first paint, and its tree's memory once both pages painted."""
    program = Program([kit.bare_frame, stamped(kit, START_PAGE), stamped(kit, NEWS_STRIP)],
                      kit.env)
    program.start()
    run = {}
    try:
        screen = program.watch_page(kit.probe, changed=False)
        painted = program.first_paint(START_PAGE, program.started_ms)
        shown = screen.result() if painted else screen.cancel()
        news = program.first_paint(NEWS_STRIP, program.started_ms) if painted else None
        if painted:
            run["fcp_ms"] = painted - program.started_ms
        if shown:
            run["ms"] = shown - program.started_ms
        if news:
            time.sleep(settle_s)
            run["mib"] = program.pss_mib()
            run["uss_mib"] = program.uss_mib()
            run["kinds"] = program.pss_by_kind()
    finally:
        program.stop()
    return run


def start_page(kit, pairs, settle_s):
    """After "ok", the start page: the client's sign-in reply to the start page's first paint
    beside a cold bare two-view frame's process start to the same page's first paint, in
    alternating pairs; the memory of both trees with the start page and the news strip."""
    # (figure of one run, its ratio's name): the screen, the page's own paint, PSS, USS.
    figures_of_run = (("ms", "ratio"), ("fcp_ms", "fcp_ratio"), ("mib", "mem_ratio"),
                      ("uss_mib", "uss_ratio"))
    rows = {name: [] for key, ratio_name in figures_of_run
            for name in (f"client_{key}", f"bare_{key}", ratio_name)}
    steps, client_kinds, bare_kinds, sources = {}, [], [], set()
    for i in range(pairs):
        got = {}
        for name in (("bare", "client") if i % 2 == 0 else ("client", "bare")):
            got[name] = _client_start_page(kit, settle_s) if name == "client" else _bare_frame(
                kit, settle_s)
        c, b = got["client"], got["bare"]
        for key, ratio_name in figures_of_run:
            rows[f"client_{key}"].append(c.get(key))
            rows[f"bare_{key}"].append(b.get(key))
            rows[ratio_name].append(ratio(c.get(key), b.get(key)))
        if c.get("reply_ms"):
            sources.add(c["reply_source"])
            for step, at in c["steps"].items():
                steps.setdefault(step, []).append(None if at is None else at - c["reply_ms"])
        if c.get("kinds"):
            client_kinds.append(c["kinds"])
        if b.get("kinds"):
            bare_kinds.append(b["kinds"])
    figures = {name: median(values) for name, values in rows.items()}
    figures.update({f"{name}_range": spread(values) for name, values in rows.items()
                    if name.endswith("ratio")})
    figures["pairs"] = len([r for r in rows["ratio"] if r is not None])
    figures["mem_pairs"] = len([r for r in rows["mem_ratio"] if r is not None])
    figures["reply_source"] = "log" if "log" in sources else "wire"
    figures["timeline"] = [(step, median(values), len([v for v in values if v is not None]))
                           for step, values in steps.items()]
    figures["timeline"].sort(key=lambda row: (row[1] is None, row[1] or 0))
    figures["client_kinds"] = _kinds_summary(client_kinds)
    figures["bare_kinds"] = _kinds_summary(bare_kinds)
    return figures


def _kinds_summary(samples):
    """Per process kind: the median count and median summed PSS over the samples, and the
    median PSS of each such process."""
    summary = {}
    for kind in sorted({kind for sample in samples for kind in sample}):
        lists = [sample.get(kind, []) for sample in samples]
        summary[kind] = {"count": median([len(l) for l in lists]),
                         "mib": median([sum(l) for l in lists]),
                         "each": [round(median(sorted(l)[i] for l in lists if len(l) > i), 1)
                                  for i in range(max(len(l) for l in lists))]}
    return summary


def menu_switches(kit, pairs):
    """A menu choice (the Return key's press) to its page's first paint in the client's content
    view, beside a bare view told the same page's address on its stdin, both warm: both have
    shown the start page. Both run at once; each turn raises the window whose turn it is and
    the pair's order alternates."""
    figures = {"client_ms": None, "bare_ms": None, "ratio": None, "client_fcp_ms": None,
               "bare_fcp_ms": None, "fcp_ratio": None, "pairs": 0, "choices": []}
    client, clicked, painted = signed_in_client(kit)
    bare = Program([kit.bare_web, stamped(kit, START_PAGE)], kit.env, stdin=True)
    try:
        if not painted:
            return figures
        bare.start()
        if not bare.first_paint(START_PAGE, bare.started_ms):
            return figures
        rows = {key: [] for key in ("client_ms", "bare_ms", "ratio", "client_fcp_ms",
                                    "bare_fcp_ms", "fcp_ratio")}
        for i in range(pairs):
            index, page = MENU_PAGES[i % len(MENU_PAGES)]
            for name in (("client", "bare") if i % 2 == 0 else ("bare", "client")):
                program = client if name == "client" else bare
                program.activate()
                time.sleep(0.7)  # raised and focused, repainted, quiet again
                screen = program.watch_page(kit.probe, changed=True)
                began = (client.choose_menu_item(index) if name == "client"
                         else bare.navigate(stamped(kit, page)))
                painted = program.first_paint(f"/{page}?", began, timeout=20) if began else None
                shown = screen.result() if painted else screen.cancel()
                rows[f"{name}_ms"].append(shown - began if shown else None)
                rows[f"{name}_fcp_ms"].append(painted - began if painted else None)
                time.sleep(0.5)
            rows["ratio"].append(ratio(rows["client_ms"][-1], rows["bare_ms"][-1]))
            rows["fcp_ratio"].append(ratio(rows["client_fcp_ms"][-1], rows["bare_fcp_ms"][-1]))
            figures["choices"].append(page)
        figures.update({name: median(values) for name, values in rows.items()})
        figures.update({f"{name}_range": spread(values) for name, values in rows.items()
                        if name.endswith("ratio")})
        figures["pairs"] = len([r for r in rows["ratio"] if r is not None])
    finally:
        bare.stop()
        client.stop()
    return figures


# The libraries the client loads at its start beyond Qt Widgets (the yardstick's), in the order
# their dependencies ask for: (row, soname as the program's libraries find it).
LINKED = [("qt_network", "libQt6Network.so.6"), ("libcrypto", "libcrypto.so.3"),
          ("libsodium", "libsodium.so.23"), ("libsecret_glib", "libsecret-1.so.0")]


def _linked_paths(kit):
    """NAME=PATH arguments for bench_startup_link: the system's libraries as the dynamic linker
    finds them (the client may no longer need some at its start: they are measured all the
    same), then the client's own two."""
    found = {}
    done = subprocess.run(["ldd", kit.client], env=kit.env, capture_output=True, text=True)
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>":
            found[parts[0]] = parts[2]
    cache = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in cache.splitlines():
        parts = line.split()
        if len(parts) >= 4 and "x86-64" in line and parts[0] not in found:
            found[parts[0]] = parts[-1]
    arguments = [f"{name}={found[soname]}" for name, soname in LINKED if soname in found]
    for name, soname in (("kelvo_core", "libkelvo-core.so"), ("kelvo_gui", "libkelvo-gui.so")):
        if soname in found:
            arguments.append(f"{name}={found[soname]}")
    return arguments


def _key_values(command, env):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return {}
    line = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
    return {k: float(v) for k, v in (part.split("=", 1) for part in line.split() if "=" in part)}


def startup_profile(kit, rounds):
    """What the client does before its first paint beyond its yardstick, each step in ms: the
    libraries' loading (bench_startup_link) and each step of main's start (bench_startup_steps),
    each in a fresh process, alternating, `rounds` times; medians and ranges per step."""
    link_args = _linked_paths(kit)
    samples = {}
    for _ in range(rounds):
        for command in ([kit.startup_link, *link_args], [kit.startup_steps]):
            for name, ms in _key_values(command, kit.env).items():
                samples.setdefault(name, []).append(ms)
    return {"rounds": rounds, "order": list(samples),
            "steps": {name: {"ms": median(values), "range": spread(values),
                             "runs": len(values)} for name, values in samples.items()}}


def responsiveness(kit, seconds):
    """Largest gap between repaints of the main frame while the service accepts connections
    and never answers, over `seconds` of heartbeats. The news strip's scrolling text keeps the
    frame repainting, so a stalled window thread shows as a gap."""
    client, clicked, loaded = signed_in_client(kit)
    figures = {"max_gap_ms": None, "p99_gap_ms": None, "repaints": 0, "heartbeats": 0,
               "control_max_gap_ms": None}
    try:
        if not loaded:
            return figures
        time.sleep(1.0)
        # The same span with the service answering tells a stalled thread from a busy machine.
        control = probe(kit.probe, kit.env, "gaps", client.pid, seconds, timeout=seconds + 30)
        if control:
            figures["control_max_gap_ms"] = float(control["max_gap_ms"])
        paused = time.time() * 1e3
        kit.service.pause()
        out = probe(kit.probe, kit.env, "gaps", client.pid, seconds, timeout=seconds + 30)
        kit.service.resume()
        time.sleep(1.0)  # the queued requests are logged once the service runs again
        figures["heartbeats"] = len(kit.service.requests("soft.asp?do=lasttime", paused))
        if out:
            figures.update(max_gap_ms=float(out["max_gap_ms"]),
                           p99_gap_ms=float(out["p99_gap_ms"]), repaints=int(out["repaints"]))
    finally:
        kit.service.resume()
        client.stop()
    return figures


def least_squares(xs, ys):
    """(slope, intercept) of the straight line nearest the points."""
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return slope, my - slope * mx


def session(kit, minutes, choice_every_s, progress):
    """Memory of the tree through a session of heartbeats and menu choices. The tree's PSS
    swings from one navigation to the next (pages and renderers come and go), so it is sampled
    after every choice and each minute's figure is the median of its samples. Growth: the last
    minute against the second (the first holds the start); slope: least squares over the
    minutes from the second on."""
    since = time.time() * 1e3
    client, clicked, loaded = signed_in_client(kit)
    figures = {"first_mib": None, "end_mib": None, "growth": None, "slope": None,
               "intercept": None, "minutes": minutes, "choices": 0, "pages": 0, "heartbeats": 0,
               "series": [], "uss_series": [], "uss_growth": None}
    try:
        if not loaded:
            return figures
        start = time.monotonic()
        minute, minute_uss, choice = [], [], 0
        while time.monotonic() - start < minutes * 60:
            client.choose_menu_item(choice % 13)
            choice += 1
            time.sleep(choice_every_s)
            minute.append(client.pss_mib())
            minute_uss.append(client.uss_mib())
            if time.monotonic() - start >= 60.0 * (len(figures["series"]) + 1):
                figures["series"].append(round(median(minute), 1))
                figures["uss_series"].append(round(median(minute_uss), 1))
                minute, minute_uss = [], []
                progress(f"session minute {len(figures['series'])}: {figures['series'][-1]} MiB "
                         f"PSS, {figures['uss_series'][-1]} MiB USS")
        series = figures["series"]
        if len(series) >= 3:
            figures["first_mib"], figures["end_mib"] = series[1], series[-1]
            figures["growth"] = figures["end_mib"] / figures["first_mib"] - 1
            figures["uss_growth"] = figures["uss_series"][-1] / figures["uss_series"][1] - 1
            figures["slope"], figures["intercept"] = least_squares(
                list(range(2, len(series) + 1)), series[1:])
        figures["choices"] = choice
        pages = [p for _, p in kit.service.requests("", since) if ".asp?t=" in p]
        figures["pages"] = len([p for p in pages if not p.startswith(("/SmallNews", "/zaobao"))])
        figures["pages"] += len([p for p in pages if p.startswith("/zaobao")]) - 1
        figures["heartbeats"] = len(kit.service.requests("soft.asp?do=lasttime", since))
    finally:
        client.stop()
    return figures


def plot_session(kit, figures, path):
    """The per-minute medians and the fitted line as a PNG; True when written."""
    if figures.get("slope") is None:
        return False
    title = (f"Kelvo client, {figures['minutes']:g}-minute session: heartbeats and a menu "
             f"choice every 3 s ({time.strftime('%Y-%m-%d')})")
    done = subprocess.run([kit.session_plot, path, title, f"{figures['slope']:.4f}",
                           f"{figures['intercept']:.4f}", *map(str, figures["series"])],
                          env=dict(kit.env, QT_QPA_PLATFORM="offscreen"), capture_output=True)
    return done.returncode == 0
