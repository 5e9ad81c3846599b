#!/usr/bin/env python3
"""Report of the engine benchmark (bench/bench-engine.sh): medians of the
interleaved runs, ratios to the call floor, the built-in, the bundled peer
library and the UDR front end, as Markdown tables written into
docs/performance.md between its engine markers, and an SVG chart.

    bench-engine-report.py WORK_DIR PERFORMANCE_MD CHART_SVG ROWS [CG_ROWS]

The UDR front end is also set against its call floor (the cheapest UDR of
the same declaration): by time, and by instructions per call from
WORK_DIR/instructions.tsv (callgrind over CG_ROWS rows) where present.
"""
import math
import os
import platform
import statistics
import subprocess
import sys
from collections import defaultdict

BEGIN = "<!-- engine-results:begin (written by bench/bench-engine.sh) -->"
END = "<!-- engine-results:end -->"
FLOOR_LIMIT = 1.10  # the library's function against the floor of its signature
# The UDR front end against its floor: (instructions, time) for numbers,
# dates and texts at VARCHAR(255); encryptmd5 does its digest's own work.
UDR_LIMITS = {"default": (1.02, 1.05), "encryptmd5@255": (1.10, 1.10)}
UDR_UNLIMITED = ("lower", "ltrim", "encryptmd5", "blobsize")  # full-length texts, blobs: reported only

CONFIGS = [("abort", "BugcheckAbort = 1"), ("default", "default configuration")]


def load(path):
    """{label: {run: seconds}}"""
    times = defaultdict(dict)
    with open(path) as f:
        for line in f:
            label, run, seconds = line.rstrip("\n").split("\t")[:3]
            times[label][int(run)] = float(seconds)
    return times


def medians(times):
    return {k: statistics.median(v.values()) for k, v in times.items()}


def paired_ratio(times, a, b):
    """Median over the runs of a's time over b's in the same run. The two
    queries of a ratio run close together in each run, so a slow phase of a
    shared machine falls on both; a ratio of the two medians could set a
    fast run of one against a slow run of the other."""
    ta, tb = times.get(a), times.get(b)
    if not ta or not tb:
        return None
    pairs = [ta[r] / tb[r] for r in ta if r in tb and tb[r]]
    return statistics.median(pairs) if pairs else None


def cases(med):
    seen = []
    for label in med:
        key = label.split(":")[0]
        if key != "scan" and "@" not in key and key not in seen:
            seen.append(key)
    return seen


def fmt(x, digits=3):
    return "" if x is None else f"{x:.{digits}f}"


def per_call_ns(t, scan, rows):
    return None if t is None else (t - scan) / rows * 1e9


def table(times, med, rows, runs):
    scan = med["scan"]
    out = [
        f"Medians of {runs} runs, seconds per query over {rows:,} rows; `scan` (`SELECT COUNT(i) FROM t`) "
        f"took {scan:.3f} s. Ratios are of whole query times, each the median of the ratios within a run; "
        "ns/call is (query − scan) / rows.",
        "",
        "| function | vexal | floor | vexal / floor | built-in | vexal / built-in | peer | vexal / peer "
        "| UDR | UDR / vexal | vexal ns/call | UDR ns/call |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    rows_data = []
    for key in cases(med):
        g = {k: med.get(f"{key}:{k}") for k in ("vexal", "floor", "builtin", "peer", "udr")}
        r = {
            "floor": paired_ratio(times, f"{key}:vexal", f"{key}:floor"),
            "builtin": paired_ratio(times, f"{key}:vexal", f"{key}:builtin"),
            "peer": paired_ratio(times, f"{key}:vexal", f"{key}:peer"),
            "udr": paired_ratio(times, f"{key}:udr", f"{key}:vexal"),
        }
        rows_data.append((key, g, r))
        out.append(
            f"| {key} | {fmt(g['vexal'])} | {fmt(g['floor'])} | {fmt(r['floor'], 2)} | {fmt(g['builtin'])} "
            f"| {fmt(r['builtin'], 2)} | {fmt(g['peer'])} | {fmt(r['peer'], 2)} | {fmt(g['udr'])} "
            f"| {fmt(r['udr'], 2)} | {fmt(per_call_ns(g['vexal'], scan, rows), 0)} "
            f"| {fmt(per_call_ns(g['udr'], scan, rows), 0)} |"
        )
    return out, rows_data


def load_instructions(path):
    """{label: instructions of the query}, {label: of which the entry point's}"""
    out, own = {}, {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) >= 2 and parts[1]:
                    out[parts[0]] = int(parts[1])
                if len(parts) >= 3 and parts[2]:
                    own[parts[0]] = int(parts[2])
    return out, own


def udr_limits(key):
    if key in UDR_UNLIMITED:
        return None
    return UDR_LIMITS.get(key, UDR_LIMITS["default"])


def udr_table(times, med, rows, instructions, own, cg_rows):
    """The UDR front end against its floor; returns the lines and the data."""
    keys = []
    for label in med:
        key, _, kind = label.partition(":")
        if kind == "udrfloor" and key not in keys:
            keys.append(key)
    if not keys:
        return [], []
    scan, iscan = med["scan"], instructions.get("scan")

    def per_call(label):
        n = instructions.get(label)
        return None if n is None or iscan is None or not cg_rows else (n - iscan) / cg_rows

    out = [
        "vexal's UDR module (`libvexal_udr.so`) against the UDR call floor (`bench/engine/udr_floor.cpp`: the "
        "cheapest UDR with the same declaration, which copies its argument or gives a constant; blobsize's opens "
        "the blob). `@255`: texts declared VARCHAR(255), as `vexal-db --text-length 255` declares them. Time: "
        "medians over the runs above, the ratio the median of the ratios within a run. Instructions: per call, "
        f"engine and module together, from callgrind over {cg_rows:,} rows (the query's execution only, less a "
        "scan of the same rows); `of which the function` is the library's entry point itself (inclusive: its own "
        "work and its result buffer), and `glue / floor` sets the rest, engine and glue, against the floor.",
        "",
        "| function | UDR ns/call | floor ns/call | UDR / floor (time) | UDR instr/call | floor instr/call "
        "| UDR − floor (instr) | UDR / floor (instr) | of which the function | glue / floor (instr) "
        "| target (instr, time) |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    data = []
    for key in keys:
        t = paired_ratio(times, f"{key}:udr", f"{key}:udrfloor")
        iu, ifl = per_call(f"{key}:udr"), per_call(f"{key}:udrfloor")
        ri = iu / ifl if iu is not None and ifl else None
        fn = own.get(f"{key}:udr")
        fn = None if fn is None or not cg_rows else fn / cg_rows
        rg = (iu - fn) / ifl if ri is not None and fn is not None else None
        lim = udr_limits(key)
        data.append((key, t, ri, lim))
        out.append(
            f"| {key} | {fmt(per_call_ns(med.get(key + ':udr'), scan, rows), 0)} "
            f"| {fmt(per_call_ns(med.get(key + ':udrfloor'), scan, rows), 0)} | {fmt(t)} | {fmt(iu, 0)} "
            f"| {fmt(ifl, 0)} | {fmt(None if iu is None or ifl is None else iu - ifl, 0)} | {fmt(ri)} "
            f"| {fmt(fn, 0)} | {fmt(rg)} | {'—' if lim is None else f'{lim[0]:.2f}, {lim[1]:.2f}'} |"
        )
    return out, data


def udr_checks(data):
    if not data:
        return []
    over = []
    for key, t, ri, lim in data:
        if lim is None:
            continue
        if ri is not None and ri > lim[0]:
            over.append(f"{key} ({ri:.3f} in instructions)")
        if t is not None and t > lim[1]:
            over.append(f"{key} ({t:.3f} in time)")
    return ["- UDR front end within its targets against the UDR floor: "
            + ("every function with a target" if not over else "all but " + ", ".join(over))]


def checks(results, rows):
    out = []
    if "abort" in results:
        _, data, _ = results["abort"]
        over = [(k, r["floor"]) for k, _, r in data if r["floor"] is not None and r["floor"] > FLOOR_LIMIT]
        slower = [(k, r["peer"]) for k, _, r in data if r["peer"] is not None and r["peer"] > 1.0]
        out.append(
            f"- BugcheckAbort = 1, vexal within {FLOOR_LIMIT:.2f} × its call floor: "
            + ("every function" if not over else "all but " + ", ".join(f"{k} ({v:.3f})" for k, v in over))
        )
        out.append(
            "- BugcheckAbort = 1, vexal no slower than the peer library: "
            + ("every function with a peer" if not slower else "all but " + ", ".join(f"{k} ({v:.3f})" for k, v in slower))
        )
    if "default" in results:
        med, data, _ = results["default"]
        scan = med["scan"]
        parts = []
        for k, g, _ in data:
            legacy, udr = per_call_ns(g["vexal"], scan, rows), per_call_ns(g["udr"], scan, rows)
            if legacy and udr:
                parts.append(f"{k} {legacy / udr:.1f}×")
        out.append("- Default configuration, engine time per legacy call over per UDR call: " + ", ".join(parts))
    return out


def machine():
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        fb = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "firebird3.0-server-core"],
                            capture_output=True, text=True).stdout.strip()
    except OSError:
        fb = ""
    return f"{cpu}, {os.cpu_count()} CPUs visible, {platform.system()} {platform.release()}, Firebird {fb or '3.0'}"


def chart(results, path):
    """Horizontal bars of the ratios per function and configuration."""
    series = [("floor", "vexal / call floor", "#3b7dd8"), ("builtin", "vexal / built-in", "#e3872d"),
              ("peer", "vexal / peer library", "#4aa564"), ("udr", "UDR / vexal legacy", "#9b59b6")]
    groups = []
    for config, title in CONFIGS:
        if config in results:
            _, data, _ = results[config]
            groups.append((title, data))
    # A logarithmic axis: ratios near 1 (the floor) and ratios of 30 (legacy
    # calls against built-ins in the default configuration) both stay legible.
    bar, gap, left, width = 9, 8, 150, 560
    lo, hi = -4, 6  # 1/16 to 64
    scale = width / (hi - lo)

    def xpos(v):
        return left + (min(max(math.log2(v), lo), hi) - lo) * scale

    y = 50
    body = []
    for title, data in groups:
        body.append(f'<text x="10" y="{y}" font-weight="bold">{title}</text>')
        y += 12
        for key, _, r in data:
            present = [(s, c) for s, _, c in series if r[s] is not None]
            h = max(1, len(present)) * bar
            body.append(f'<text x="{left - 6}" y="{y + h / 2 + 4}" text-anchor="end">{key}</text>')
            for i, (s, c) in enumerate(present):
                v = r[s]
                w = max(xpos(v) - left, 1.0)
                body.append(f'<rect x="{left}" y="{y + i * bar}" width="{w:.1f}" height="{bar - 1}" fill="{c}"/>')
                body.append(f'<text x="{left + w + 3:.1f}" y="{y + i * bar + bar - 1}" font-size="8">{v:.2f}</text>')
            y += h + gap
        y += 14
    ticks = []
    for t in range(lo, hi + 1):
        x = left + (t - lo) * scale
        label = f"{2 ** t:g}" if t >= 0 else f"1/{2 ** -t}"
        ticks.append(f'<line x1="{x:.1f}" y1="40" x2="{x:.1f}" y2="{y}" stroke="#ddd"/>')
        ticks.append(f'<text x="{x:.1f}" y="{y + 12}" text-anchor="middle">{label}</text>')
    one = xpos(1.0)
    ticks.append(f'<line x1="{one:.1f}" y1="40" x2="{one:.1f}" y2="{y}" stroke="#444"/>')
    lim = xpos(FLOOR_LIMIT)
    ticks.append(f'<line x1="{lim:.1f}" y1="40" x2="{lim:.1f}" y2="{y}" stroke="#c00" stroke-dasharray="3,2"/>')
    legend = []
    for i, (_, name, c) in enumerate(series):
        lx = 10 + i * 170
        legend.append(f'<rect x="{lx}" y="12" width="10" height="10" fill="{c}"/>')
        legend.append(f'<text x="{lx + 14}" y="21">{name}</text>')
    height = y + 24
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 60}" height="{height}" '
           f'font-family="sans-serif" font-size="10">',
           f'<rect width="100%" height="100%" fill="white"/>',
           *legend, *ticks, *body,
           f'<text x="{lim + 3:.1f}" y="36" fill="#c00" font-size="8">{FLOOR_LIMIT:.2f}</text>',
           "</svg>"]
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")


def main():
    work, doc, svg, rows = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    cg_rows = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    instructions, own = load_instructions(os.path.join(work, "instructions.tsv"))
    results = {}
    udr_lines, udr_data = [], []
    for config, _ in CONFIGS:
        path = os.path.join(work, f"results-{config}.tsv")
        if os.path.exists(path) and os.path.getsize(path):
            times = load(path)
            runs = max(len(v) for v in times.values())
            med = medians(times)
            lines, data = table(times, med, rows, runs)
            results[config] = (med, data, lines)
            if config == "abort":
                udr_lines, udr_data = udr_table(times, med, rows, instructions, own, cg_rows)
    section = [BEGIN, "", f"Machine: {machine()}.", ""]
    for config, title in CONFIGS:
        if config in results:
            section += [f"#### {title}", ""] + results[config][2] + [""]
    if udr_lines:
        section += ["#### UDR against its call floor (BugcheckAbort = 1 root)", ""] + udr_lines + [""]
    section += ["#### Checks", ""] + checks(results, rows) + udr_checks(udr_data) + ["", f"![engine ratios]({os.path.basename(svg)})", "", END]
    text = open(doc).read() if os.path.exists(doc) else ""
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1]
        text = head + "\n".join(section) + tail
    else:
        text = text + ("\n" if text else "") + "\n".join(section) + "\n"
    with open(doc, "w") as f:
        f.write(text)
    chart(results, svg)
    print("\n".join(section))


if __name__ == "__main__":
    main()
