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
        "",
    ])


def footer(screen):
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    return "\n".join([f"- screen: {screen}", f"- load average at the end (1/5/15 min): {load}",
                       "", ""])


def _f(value, unit="", digits=1):
    return "failed" if value is None else f"{value:.{digits}f}{unit}"


def _verdict(value, goal, below=False):
    if value is None:
        return "failed"
    met = value < goal if below else value <= goal
    return "met" if met else "NOT met"


def table(results, plan):
    rows = [("benchmark", "client", "yardstick", "ratio / figure", "goal", "verdict")]
    s = results.get("startup")
    if s:
        rows.append((f"start-up: process start to first paint of the sign-in window "
                     f"(median of {s['pairs']} alternating pairs)",
                     _f(s["client_ms"], " ms"), "bare Widgets window " + _f(s["bare_ms"], " ms"),
                     _f(s["ratio"], "", 2), "≤ 1.2", _verdict(s["ratio"], 1.2)))
    r = results.get("signin")
    if r:
        rows.append((f"sign-in round trip (median of {r['rounds']})", _f(r["client_ms"], " ms", 2),
                     "libcurl " + _f(r["curl_ms"], " ms", 2), _f(r["ratio"], "", 2), "≤ 1.2",
                     _verdict(r["ratio"], 1.2)))
    p = results.get("startpage")
    if p:
        rows.append((f"sign-in click to start page load finished (median of {p['pairs']} "
                     f"pairs; yardstick: process start to the same page loaded)",
                     _f(p["client_ms"], " ms"), "bare WebEngine " + _f(p["bare_ms"], " ms"),
                     _f(p["ratio"], "", 2), "≤ 1.1", _verdict(p["ratio"], 1.1)))
        rows.append(("  of which: click to start page requested (demo service log)",
                     _f(p["requested_ms"], " ms"), "", "", "", ""))
        rows.append(("memory, whole process tree PSS, 3 s after the start page",
                     _f(p["client_mib"], " MiB"), "bare WebEngine " + _f(p["bare_mib"], " MiB"),
                     _f(p["mem_ratio"], "", 2), "≤ 1.1", _verdict(p["mem_ratio"], 1.1)))
    u = results.get("ui")
    if u:
        rows.append((f"largest gap between repaints of the main frame, service accepting but "
                     f"never answering, {plan['ui_s']} s ({u['heartbeats']} heartbeat requests "
                     f"reached it, {u['repaints']} repaints, p99 gap {_f(u['p99_gap_ms'], ' ms')})",
                     _f(u["max_gap_ms"], " ms"),
                     "same span, service answering " + _f(u["control_max_gap_ms"], " ms"),
                     _f(u["max_gap_ms"], " ms"), "< 50 ms",
                     _verdict(u["max_gap_ms"], 50, below=True)))
    m = results.get("session")
    if m:
        growth = None if m["growth"] is None else m["growth"] * 100
        rows.append((f"session of {m['minutes']:g} min: tree PSS, median of the last minute "
                     f"against the minute after the first ({m['choices']} menu choices, {m['pages']} pages requested, "
                     f"{m['heartbeats']} heartbeats)",
                     f"{_f(m['first_mib'], ' MiB')} → {_f(m['end_mib'], ' MiB')}", "",
                     _f(growth, " %"), "< 10 %", _verdict(growth, 10, below=True)))
        rows.append(("  PSS each minute, median of its samples (MiB)", " ".join(map(str, m["series"])), "", "", "", ""))
    lines = ["| " + " | ".join(rows[0]) + " |", "|" + "---|" * len(rows[0])]
    lines += ["| " + " | ".join(row) + " |" for row in rows[1:]]
    return "\n".join(lines)


def complete(results):
    keys = {"startup": "ratio", "signin": "ratio", "startpage": "ratio", "ui": "max_gap_ms",
            "session": "growth"}
    return all(results[name].get(key) is not None for name, key in keys.items()
               if name in results)
