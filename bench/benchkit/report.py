# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The header (machine, date, command) and the table of figures, ratios and goals."""
import datetime
import os
import subprocess


def _run(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "unknown CPU")
    mem_kib = next(int(line.split()[1]) for line in open("/proc/meminfo")
                   if line.startswith("MemTotal:"))
    system = _run("sh", "-c", ". /etc/os-release && echo $PRETTY_NAME")
    qt = _run("dpkg-query", "-W", "-f=${Version}", "libqt6core6")
    return (f"{os.cpu_count()} CPUs ({_run('nproc')} usable), {cpu}, {mem_kib / 1048576:.1f} GiB; "
            f"{system}; Qt {qt}")


def _load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def header(command, build):
    head = _run("git", "-C", build, "rev-parse", "--short", "HEAD")
    dirty = " + uncommitted changes" if _run("git", "-C", build, "status", "--porcelain") else ""
    build_type = next((line.split("=", 1)[1].strip()
                       for line in open(os.path.join(build, "CMakeCache.txt"))
                       if line.startswith("CMAKE_BUILD_TYPE:")), "?")
    return "\n".join([
        f"- machine: {machine()}",
        f"- date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
        f"- command: `{command}`",
        f"- build: {build_type}, commit {head}{dirty} at the start of the run",
        f"- load average at the start (1/5/15 min): {_load()}",
        "",
    ])


def footer(screen, notes=()):
    return "\n".join([f"- screen: {screen}", f"- load average at the end (1/5/15 min): {_load()}",
                      *[f"- {note}" for note in notes], "", ""])


def _f(value, unit="", digits=1):
    return "failed" if value is None else f"{value:.{digits}f}{unit}"


def _r(figures, name):
    """A ratio with the range of the single pairs' ratios after it."""
    value, extent = figures.get(name), figures.get(f"{name}_range")
    if value is None or not extent:
        return _f(value, "", 2)
    return f"{value:.2f} ({extent[0]:.2f}–{extent[1]:.2f})"


def _verdict(value, goal, below=False):
    if value is None:
        return "failed"
    met = value < goal if below else value <= goal
    return "met" if met else "NOT met"


def ratio(a, b):
    return a / b if a is not None and b else None


def _markdown(rows):
    lines = ["| " + " | ".join(rows[0]) + " |", "|" + "---|" * len(rows[0])]
    lines += ["| " + " | ".join(row) + " |" for row in rows[1:]]
    return "\n".join(lines)


def _page_rows(rows, figures, what, yardstick, goal):
    """A page's figure as the screen shows it, with the goal, and below it the same measured
    to the page's own first contentful paint."""
    rows.append((what, _f(figures["client_ms"], " ms"), yardstick + _f(figures["bare_ms"], " ms"),
                 _r(figures, "ratio"), f"≤ {goal}", _verdict(figures["ratio"], goal)))
    rows.append(("   the same, to the page's own first contentful paint (debugging port)",
                 _f(figures["client_fcp_ms"], " ms"), _f(figures["bare_fcp_ms"], " ms"),
                 _r(figures, "fcp_ratio"), f"(≤ {goal})", ""))


def table(results, plan):
    rows = [("goal", "client", "yardstick", "ratio (single pairs' range) / figure", "goal",
             "verdict")]
    p = results.get("startpage")
    if p:
        zero = ("the sign-in reply's first byte leaving the service (loopback capture)"
                if p["reply_source"] == "wire" else
                "the sign-in request's arrival in the service's log (no packet capture: "
                "includes the service's password check)")
        _page_rows(rows, p, f"1. after \"ok\", the start page: from {zero} to the start page "
                   f"drawn on the screen (first DAMAGE report whose drawing puts text into the "
                   f"content area); yardstick: a cold bare two-view frame from its process start "
                   f"to the same page drawn (median of {p['pairs']} alternating pairs)",
                   "bare two-view frame ", 0.5)
    s = results.get("startup")
    if s:
        for event, what in (("paint", "first paint (first DAMAGE report)"),
                            ("map", "map (first MapNotify)")):
            for yardstick, name, goal in (("jpeg", "its picture and two line edits", 1.05),
                                          ("bare", "a bare window of its size", 1.3)):
                rows.append((f"2. sign-in window, process start to its {what}; yardstick: "
                             f"{name} (median of {s['rounds']} rounds of three, per-round "
                             f"ratios)",
                             _f(s[f"client_{event}_ms"], " ms"),
                             f"{_f(s[f'{yardstick}_{event}_ms'], ' ms')}",
                             _r(s, f"{event}_{yardstick}"), f"≤ {goal}",
                             _verdict(s[f"{event}_{yardstick}"], goal)))
    m = results.get("menu")
    if m:
        _page_rows(rows, m, f"3. menu choice (the Return key's press, XTest) to its page drawn "
                   f"on the screen (first DAMAGE report after which the content area shows the "
                   f"new page); yardstick: a bare QWebEngineView given the same address on "
                   f"stdin, both warm (median of {m['pairs']} alternating pairs)", "bare view ",
                   1.1)
    if p and m:
        # The start page after "ok" is one warm page load: against the warm switch's.
        rows.append(("1. the start page after \"ok\" (as above, median of "
                     f"{p['pairs']}) against a warm menu switch (as below, median of "
                     f"{m['pairs']}): the screen's figures",
                     _f(p["client_ms"], " ms"), "warm menu switch " + _f(m["client_ms"], " ms"),
                     _f(ratio(p["client_ms"], m["client_ms"]), "", 2), "≤ 1.3",
                     _verdict(ratio(p["client_ms"], m["client_ms"]), 1.3)))
        rows.append(("   the same, to the pages' own first contentful paint",
                     _f(p["client_fcp_ms"], " ms"), _f(m["client_fcp_ms"], " ms"),
                     _f(ratio(p["client_fcp_ms"], m["client_fcp_ms"]), "", 2), "(≤ 1.3)", ""))
    if p:
        rows.append((f"4. memory: whole process tree PSS, start page and news strip painted + "
                     f"{plan['settle_s']:g} s; yardstick: the bare two-view frame on the same two "
                     f"pages (median of {p['mem_pairs']} pairs)",
                     _f(p["client_mib"], " MiB"),
                     "bare two-view frame " + _f(p["bare_mib"], " MiB"),
                     _r(p, "mem_ratio"), "≤ 0.65", _verdict(p["mem_ratio"], 0.65)))
        rows.append(("   the same, private pages only (USS: no share of pages that other "
                     "programs on the machine map too)",
                     _f(p["client_uss_mib"], " MiB"), _f(p["bare_uss_mib"], " MiB"),
                     _r(p, "uss_ratio"), "", ""))
    se = results.get("session")
    if se:
        growth = None if se["growth"] is None else se["growth"] * 100
        rows.append((f"5. session of {se['minutes']:g} min: tree PSS, median of the last minute "
                     f"against the second ({se['choices']} menu choices, {se['pages']} pages "
                     f"requested, {se['heartbeats']} heartbeats)",
                     f"{_f(se['first_mib'], ' MiB')} → {_f(se['end_mib'], ' MiB')}", "",
                     _f(growth, " %"), "< 5 %", _verdict(growth, 5, below=True)))
        if p and se["series"]:
            last = se["series"][-1]
            rows.append(("   the session's last minute against the bare two-view frame (goal 4's "
                         "yardstick, as above)", _f(last, " MiB"),
                         "bare two-view frame " + _f(p["bare_mib"], " MiB"),
                         _f(ratio(last, p["bare_mib"]), "", 2), "≤ 0.65",
                         _verdict(ratio(last, p["bare_mib"]), 0.65)))
        slope = se["slope"]
        rows.append(("   slope, least squares over the per-minute medians from the second "
                     "minute",
                     _f(slope, " MiB/min", 2), "",
                     _f(None if slope is None else slope / se["first_mib"] * 100, " %/min", 2),
                     "near 0", ""))
        rows.append(("   PSS each minute, median of its samples (MiB)",
                     " ".join(map(str, se["series"])), "", "", "", ""))
        uss = None if se["uss_growth"] is None else se["uss_growth"] * 100
        rows.append(("   USS (private pages) each minute, median of its samples (MiB); growth "
                     "from the second minute", " ".join(map(str, se["uss_series"])), "",
                     _f(uss, " %"), "", ""))
    r = results.get("signin")
    if r:
        rows.append((f"sign-in round trip through the client's transfer control (median of "
                     f"{r['rounds']})", _f(r["client_ms"], " ms", 2),
                     "libcurl " + _f(r["curl_ms"], " ms", 2), _f(r["ratio"], "", 2), "≤ 1.2",
                     _verdict(r["ratio"], 1.2)))
    u = results.get("ui")
    if u:
        rows.append((f"largest gap between repaints of the main frame, service accepting but "
                     f"never answering, {plan['ui_s']} s ({u['heartbeats']} heartbeat requests "
                     f"reached it, {u['repaints']} repaints, p99 gap {_f(u['p99_gap_ms'], ' ms')})",
                     _f(u["max_gap_ms"], " ms"),
                     "same span, service answering " + _f(u["control_max_gap_ms"], " ms"),
                     _f(u["max_gap_ms"], " ms"), "< 50 ms",
                     _verdict(u["max_gap_ms"], 50, below=True)))
    return _markdown(rows)


def _kinds(summary):
    return {kind: f"{_f(v['mib'], ' MiB')} ({v['count']:g}: "
                  + " + ".join(f"{x:.1f}" for x in v["each"]) + ")"
            for kind, v in summary.items()}


def processes(results):
    """What each process of both trees holds (goal 4), by process type."""
    p = results.get("startpage")
    if not p or not (p["client_kinds"] or p["bare_kinds"]):
        return ""
    client, bare = _kinds(p["client_kinds"]), _kinds(p["bare_kinds"])
    rows = [("process (--type=)", "client", "bare two-view frame")]
    for kind in sorted(set(client) | set(bare), key=lambda k: (k != "browser", k)):
        rows.append((kind, client.get(kind, "—"), bare.get(kind, "—")))
    return ("PSS by process, median over the pairs (MiB; in brackets the number of such "
            "processes and each one's PSS):\n\n" + _markdown(rows))


# The steps of the start-up profile: what each is, and whether it comes before the sign-in
# window's first paint at 055cd73 (the run before this work) and now.
PROFILE_STEPS = {
    "qt_network": ("loading Qt Network (and Kerberos, libproxy that it brings)", True, True),
    "libcrypto": ("loading OpenSSL's libcrypto (the trust store's default places)", True, False),
    "libsodium": ("loading libsodium", True, True),
    "libsecret_glib": ("loading libsecret with GIO, GObject and what they bring", True, False),
    "kelvo_core": ("loading libkelvo-core itself", True, True),
    "kelvo_gui": ("loading libkelvo-gui itself (its pictures and skin as resources)", True, True),
    "core_limit": ("the core limit (setrlimit)", True, True),
    "options": ("the options: a first QCoreApplication, the context, the command line, "
                "kelvo.conf", True, True),
    "browser_environment": ("the browser's environment and the OpenGL switch", True, True),
    "qt_catalogues": ("Qt's zh_CN catalogues (qtbase, qtwebengine)", True, True),
    "opengl_switch": ("the OpenGL switch, once the application exists", True, True),
    "message_presenter": ("the message presenter", True, True),
    "sodium_init": ("sodium_init (only where a sealed password is remembered)", False, False),
    "fonts_database": ("fonts: the font database filled (the yardstick's too)", True, True),
    "fonts_lookup": ("fonts: looking up 宋体, SimSun, NSimSun", True, True),
    "fonts_bold_face": ("fonts: the bold 9-point face of the password box and the toggle",
                        True, True),
    "skin_read_parse": ("the skin: read and parsed", True, True),
    "settings_read": ("the settings read (myini.ini, none here)", True, True),
    "lock_look": ("the lock: a look at the single-instance name", False, False),
    "loader_and_flow": ("the module's loader and the sign-in flow", True, True),
    "signin_window": ("the sign-in window made: its picture (the yardstick decodes its own), "
                      "boxes, toggle, click areas", True, True),
    "signin_load": ("the sign-in window's load: the skin applied (palette, style), the "
                    "remembered values", True, True),
    "icon": ("the program icon (16, 32, 48 pixels)", True, True),
    "warm_up_start": ("the warm-up's start (it runs after the first paint)", True, True),
    "skin_style_sheet_after_paint": ("the skin's style sheet over every widget", False, False),
}


def profile(results):
    """What the client does before its first paint beyond its yardstick, step by step."""
    pr = results.get("profile")
    if not pr or not pr["steps"]:
        return ""
    rows = [("step", "ms, median (range)", "runs", "before the first paint at 055cd73",
             "before the first paint now")]
    for name in pr["order"]:
        figure = pr["steps"][name]
        what, before, now = PROFILE_STEPS.get(name, (name, None, None))
        extent = figure["range"]
        shown = _f(figure["ms"], "", 2) + (f" ({extent[0]:.2f}–{extent[1]:.2f})" if extent else "")
        rows.append((what, shown, str(figure["runs"]),
                     {True: "yes", False: "no", None: "?"}[before],
                     {True: "yes", False: "no", None: "?"}[now]))
    return (f"Start-up profile: each step in a fresh process, {pr['rounds']} rounds "
            "(bench_startup_link, bench_startup_steps):\n\n" + _markdown(rows))


def timeline(results):
    """The client's steps from "ok" to the start page, each as seen from outside."""
    p = results.get("startpage")
    if not p or not p["timeline"]:
        return ""
    rows = [("step (seen from outside)", "ms after the sign-in reply left the service",
             "runs")]
    for step, at, runs in p["timeline"]:
        rows.append((step, _f(at, " ms"), str(runs)))
    return ("Timeline of the start page, medians over the client's runs (0 = " +
            ("the reply's first byte on the loopback" if p["reply_source"] == "wire" else
             "the sign-in request's arrival in the service's log") + "):\n\n" + _markdown(rows))


def complete(results):
    keys = {"startup": "paint_jpeg", "profile": "rounds", "signin": "ratio", "startpage": "ratio", "menu": "ratio",
            "ui": "max_gap_ms", "session": "growth"}
    return all(results[name].get(key) is not None for name, key in keys.items()
               if name in results)
