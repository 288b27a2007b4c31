#!/usr/bin/env python3
"""Prints the table of bench/run from the JSON files in OUTDIR: each figure as a ratio of medians
measured side by side in one program run, its target and whether it holds."""
import json
import os
import platform
import subprocess
import sys


def load(outdir, name):
    path = os.path.join(outdir, name + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    with open(path) as f:
        return json.load(f)


def medians(doc):
    """run_name -> the median aggregate (time in ns and counters)."""
    result = {}
    for b in (doc or {}).get("benchmarks", []):
        if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
            if "error_occurred" in b:
                continue
            result[b["run_name"]] = b
    return result


def ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def human_time(value):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value:.3g} ns"


class Table:
    def __init__(self):
        self.rows = []

    def ratio(self, figure, num, den, target, lower_is_better=True, note=""):
        if num is None or den is None:
            self.rows.append((figure, "not measured", self.target_text(target, lower_is_better), "no", note))
            return
        r = num / den
        holds = "—" if target is None else ("yes" if (r <= target if lower_is_better else r >= target) else "no")
        self.rows.append((figure, f"{r:.3f}×", self.target_text(target, lower_is_better), holds, note))

    def shown(self, figure, value, note=""):
        self.rows.append((figure, value, "shown", "—", note))

    def check(self, figure, ok, value, target, note=""):  # an exact target
        self.rows.append((figure, value, target, "yes" if ok else "no", note))

    @staticmethod
    def target_text(target, lower_is_better):
        if target is None:
            return "shown"
        return ("≤ " if lower_is_better else "≥ ") + f"{target:g}×"

    def print(self):
        header = ("Figure", "Measured", "Target", "Holds", "Measurements (medians)")
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(5)]
        line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in self.rows:
            print(line(row))


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for l in f:
                if l.startswith("model name"):
                    cpu = l.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()
    return f"nproc {cores}, CPU {cpu}, {platform.system()} {platform.release()}, load average {load[0]:.2f} at the end"


def main():
    outdir = sys.argv[1]
    t = Table()
    g = lambda m, name: m.get(name)
    tm = lambda b: ns(b) if b else None

    c = medians(load(outdir, "checker"))
    hit, build = g(c, "BM_CacheHit_DoProofreading"), g(c, "BM_CacheHit_BuildRequest")
    t.ratio("1 cache hit: doProofreading (hit) / buildRequest", tm(hit), tm(build), 1.5,
            note=f"{human_time(tm(hit))} / {human_time(tm(build))}" if hit and build else "")
    miss, bare = g(c, "BM_Miss_DoProofreading"), g(c, "BM_Miss_BareCurlPost")
    helper, hooks = g(c, "BM_Miss_HelperPost"), g(c, "BM_Miss_HooksAndPost")
    t.ratio("2 transport: cache miss / bare libcurl POST (reused handle)", tm(miss), tm(bare), 1.2,
            note=f"{human_time(tm(miss))} / {human_time(tm(bare))}; http::post alone {human_time(tm(helper))}, "
                 f"buildRequest + post + parseResponse {human_time(tm(hooks))}"
            if miss and bare and helper and hooks else "")

    k = medians(load(outdir, "connection"))
    for proto, target in (("Http", 0.4), ("Https", 0.1)):
        reused, fresh, thread = (g(k, f"BM_{proto}_{v}/real_time") for v in ("Reused", "Fresh", "FreshThread"))
        t.ratio(f"3 reuse {proto.upper()}: reused / fresh (server closes)", tm(reused), tm(fresh), target,
                note=f"{human_time(tm(reused))} / {human_time(tm(fresh))}" if reused and fresh else "")
        t.ratio(f"3 reuse {proto.upper()}: reused / fresh (new thread per request)", tm(reused), tm(thread), target,
                note=f"{human_time(tm(reused))} / {human_time(tm(thread))}, thread start included"
                if reused and thread else "")

    one = g(c, "BM_Parallel_SlowServer/min_time:0.400/real_time/threads:1")
    eight = g(c, "BM_Parallel_SlowServer/min_time:0.400/real_time/threads:8")
    ips = lambda b: b.get("items_per_second") if b else None
    t.ratio("4 parallelism (20 ms server): 8 threads / 1 thread throughput", ips(eight), ips(one), 7,
            lower_is_better=False,
            note=f"{ips(eight):.0f}/s / {ips(one):.0f}/s" if one and eight else "")

    pdoc = load(outdir, "parsing")
    p = medians(pdoc)
    ctx = (pdoc or {}).get("context", {})
    pr, pj = g(p, "BM_ParseResponse/findings1000"), g(p, "BM_ParseJson/findings1000")
    t.ratio("5 parseResponse / parseJson, 1,000 findings", tm(pr), tm(pj), 3,
            note=f"{human_time(tm(pr))} / {human_time(tm(pj))}, {ctx.get('findings_read_of_1000', '?')} findings read"
            if pr and pj else "")
    for name, label, target in (("findings5", "5 findings", 0.6), ("findings1000", "1,000 findings", 0.6),
                                ("mib1", "1 MiB", None)):
        ours, boost = g(p, f"BM_ParseJson/{name}"), g(p, f"BM_ReadJson/{name}")
        same = ctx.get(f"identical_tree_{name}", "?")
        size = f" ({int(ctx['bytes_mib1']):,} bytes)" if name == "mib1" and "bytes_mib1" in ctx else ""
        t.ratio(f"5 parseJson / read_json, {label}{size}", tm(ours), tm(boost), target,
                note=f"{human_time(tm(ours))} / {human_time(tm(boost))}, identical tree: {same}" if ours and boost else "")
        if target is not None and same != "yes":
            t.rows[-1] = t.rows[-1][:3] + ("no",) + t.rows[-1][4:]

    prog = load(outdir, "program")
    if prog:
        j1, j8 = prog["jobs1"], prog["jobs8"]
        # Exit status 0: checked, no finding; 1: checked, findings.
        ok = all(j["status"] in (0, 1) and j["checked"] == prog["paragraphs"] for j in (j1, j8))
        t.ratio("6 velto check: paragraphs/s --jobs 8 / --jobs 1", j8["paragraphs_per_second"],
                j1["paragraphs_per_second"], None, lower_is_better=False,
                note=f"{prog['paragraphs']:,} paragraphs, {prog['input_bytes'] / 1e6:.1f} MB: "
                     f"{j8['paragraphs_per_second']:.0f}/s / {j1['paragraphs_per_second']:.0f}/s, all checked"
                     + ("" if ok else f"; NOT ALL CHECKED: {j1['summary']!r} / {j8['summary']!r}"))
        for j, jobs in ((j1, 1), (j8, 8)):
            t.ratio(f"6 velto check --jobs {jobs}: peak memory / input size", j["peak_bytes"], prog["input_bytes"],
                    None, note=f"{j['peak_bytes'] / 2**20:.0f} MiB peak RSS for {prog['input_bytes'] / 2**20:.1f} MiB; "
                               f"{prog['baseline_peak_bytes'] / 2**20:.0f} MiB for one paragraph")
    else:
        t.rows.append(("6 velto check (whole program)", "not measured", "shown", "—",
                       "the CLI did not build or run; see build/bench/build.log"))

    m = medians(load(outdir, "cachememory"))
    mem = g(m, "BM_CacheMemory/iterations:1")
    if mem:
        for kind, label in (("pmr", "memory resource"), ("heap", "global heap")):
            # Compared once the cache is full and has evicted: the first ten inserts may leave a
            # one-time allocation of the global heap (16 B here) that the first eviction frees, which
            # made an exact comparison with "after 10" flip between builds.
            many, full = mem[f"{kind}_after10000"], mem.get(f"{kind}_after20")
            ten = mem[f"{kind}_after10"]
            if full is None:
                full = ten
            t.check(f"7 cache bytes after 10,000 / after 20 inserts ({label})", many == full,
                    f"{many / full:.3f}×" if full else "n/a", "= 1×",
                    note=f"{many:.0f} B / {full:.0f} B ({ten:.0f} B after 10), "
                         f"{mem['entries_after10000']:.0f} entries")
            t.check(f"7 cache bytes after clear ({label})", mem[f"{kind}_cleared"] == mem[f"{kind}_empty"],
                    f"{mem[f'{kind}_cleared']:.0f} B", f"= empty ({mem[f'{kind}_empty']:.0f} B)")
    st = load(outdir, "streaming")
    if st:
        small, large = st["memory_small"], st["memory_large"]
        t.ratio("8 velto check: peak memory at 50 MB / at 5 MB of prose", large["peak_bytes"],
                small["peak_bytes"], 1.2,
                note=f"{large['peak_bytes'] / 2**20:.0f} MiB / {small['peak_bytes'] / 2**20:.0f} MiB peak RSS, "
                     f"{st['large_bytes'] / 1e6:.0f} MB / {st['small_bytes'] / 1e6:.0f} MB of {st['fortunes']:,} "
                     f"fortunes, server answering at once (exit {large['status']}/{small['status']})")
        t.ratio("8 velto check: first finding, 5 MB / one line", st["first_finding_small"],
                st["first_finding_one"], 3,
                note=f"{st['first_finding_small'] * 1e3:.0f} ms / {st['first_finding_one'] * 1e3:.0f} ms, "
                     "embedded server")
        one = st.get("one_line")
        if one:
            parts = ", ".join(f"{name.replace('_', ' ')} {one[name] * 1e3:.0f} ms" for name in
                              ("process_start", "server_start", "component_load", "first_check",
                               "output_to_exit"))
            dictionary = ""
            if "first_check_one_job" in st:
                dictionary = (f"; of the first check about {(st['first_check_one_job'] - st['second_check_one_job']) * 1e3:.0f}"
                              f" ms are the dictionary (first {st['first_check_one_job'] * 1e3:.0f} ms,"
                              f" second {st['second_check_one_job'] * 1e3:.0f} ms on one job)")
            t.shown("8 velto check, one line: time to exit", f"{one['total'] * 1e3:.0f} ms",
                    note=parts + dictionary)
    else:
        t.rows.append(("8 velto check as a stream", "not measured", "shown", "—",
                       "the CLI did not build or run; see build/bench/build.log"))
    t.print()
    print()
    print("Machine: " + machine())


if __name__ == "__main__":
    main()
