# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The measurements. Each returns a dict of figures; None marks a figure that failed."""
import statistics
import subprocess
import time

from .programs import Client, Program, probe

START_PAGE = "zaobao.asp"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def startup(kit, pairs):
    """Process start to first paint: the sign-in window beside a bare Widgets window,
    alternating which goes first in each pair."""
    client_cmd = [kit.client, "--service-url", kit.service.url]
    bare_cmd = [kit.bare_window]
    clients, bares, ratios = [], [], []
    for i in range(pairs):
        order = [("bare", bare_cmd), ("client", client_cmd)]
        if i % 2:
            order.reverse()
        got = {}
        for name, command in order:
            out = probe(kit.probe, kit.env, "firstpaint", 20, "--", *command)
            got[name] = float(out["paint_ms"]) if out else None
        clients.append(got["client"])
        bares.append(got["bare"])
        if got["client"] and got["bare"]:
            ratios.append(got["client"] / got["bare"])
    return {"client_ms": median(clients), "bare_ms": median(bares), "ratio": median(ratios),
            "pairs": len(ratios)}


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
    """A client started, signed in and showing its start page; (client, click ms, load ms)."""
    client = Client(kit.client, kit.service.url, kit.env, kit.probe)
    client.start()
    clicked = client.sign_in()
    loaded = client.wait_load(START_PAGE) if clicked else None
    return client, clicked, loaded


def start_page(kit, pairs, settle_s):
    """Sign-in click to start page loaded, and the tree's memory after it, beside a bare
    Qt WebEngine program that starts, loads the same page and is measured the same way."""
    rows = {"client_ms": [], "bare_ms": [], "ratio": [], "client_mib": [], "bare_mib": [],
            "mem_ratio": [], "requested_ms": []}
    for i in range(pairs):
        got = {}
        for name in (("bare", "client") if i % 2 == 0 else ("client", "bare")):
            if name == "client":
                since = time.time() * 1e3
                program, clicked, loaded = signed_in_client(kit)
                began = clicked
                asked = kit.service.requests(START_PAGE, since)
                if clicked and asked:
                    rows["requested_ms"].append(asked[0][0] - clicked)
            else:
                program = Program([kit.bare_web, kit.service.url + START_PAGE], kit.env)
                program.start()
                began = program.started_ms
                loaded = program.wait_load(START_PAGE)
            time.sleep(settle_s)
            got[name] = (loaded - began if loaded and began else None, program.pss_mib())
            program.stop()
        (c_ms, c_mib), (b_ms, b_mib) = got["client"], got["bare"]
        rows["client_ms"].append(c_ms)
        rows["bare_ms"].append(b_ms)
        rows["client_mib"].append(c_mib)
        rows["bare_mib"].append(b_mib)
        if c_ms and b_ms:
            rows["ratio"].append(c_ms / b_ms)
        rows["mem_ratio"].append(c_mib / b_mib if b_mib else None)
    figures = {name: median(values) for name, values in rows.items()}
    figures["pairs"] = len(rows["ratio"])
    return figures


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


def session(kit, minutes, choice_every_s, progress):
    """Memory of the tree after the first minute and at the end of a session of heartbeats
    and menu choices. The tree's PSS swings by a sixth from one navigation to the next (pages
    and renderers come and go), so it is sampled after every choice and each minute's figure
    is the median of its samples: the baseline is the minute after the first, the end the
    last minute."""
    since = time.time() * 1e3
    client, clicked, loaded = signed_in_client(kit)
    figures = {"first_mib": None, "end_mib": None, "growth": None, "minutes": minutes,
               "choices": 0, "pages": 0, "heartbeats": 0, "series": []}
    try:
        if not loaded:
            return figures
        start = time.monotonic()
        minute, choice = [], 0
        while time.monotonic() - start < minutes * 60:
            client.choose_menu_item(choice % 13)
            choice += 1
            time.sleep(choice_every_s)
            minute.append(client.pss_mib())
            if time.monotonic() - start >= 60.0 * (len(figures["series"]) + 1):
                figures["series"].append(round(median(minute), 1))
                minute = []
                progress(f"session minute {len(figures['series'])}: {figures['series'][-1]} MiB")
        if len(figures["series"]) >= 3:
            figures["first_mib"], figures["end_mib"] = figures["series"][1], figures["series"][-1]
            figures["growth"] = figures["end_mib"] / figures["first_mib"] - 1
        figures["choices"] = choice
        pages = [p for _, p in kit.service.requests("", since) if ".asp?t=" in p]
        figures["pages"] = len([p for p in pages if not p.startswith(("/SmallNews", "/zaobao"))])
        figures["pages"] += len([p for p in pages if p.startswith("/zaobao")]) - 1
        figures["heartbeats"] = len(kit.service.requests("soft.asp?do=lasttime", since))
    finally:
        client.stop()
    return figures
