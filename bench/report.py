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
        endless = prog.get("endless")
        if endless:
            bound = 2**30  # velto's input bound, MAX_INPUT_BYTES
            r = endless["peak_bytes"] / bound
            t.check("velto check /dev/zero: peak memory / input bound", r <= 1.1 and endless["status"] == 2,
                    f"{r:.3f}×", "≤ 1.1×, exit 2",
                    note=f"{endless['peak_bytes'] / 2**20:.0f} MiB peak RSS, refused after "
                         f"{endless['seconds']:.2f} s with exit status {endless['status']}")
    else:
        t.rows.append(("6 velto check (whole program)", "not measured", "shown", "—",
                       "the CLI did not build or run; see build/bench/build.log"))

    read, check = medians(load(outdir, "documents-read")), medians(load(outdir, "documents-check"))
    for kind, label in (("markdown", "Markdown"), ("odt", "of text in an ODT")):
        r, c = g(read, f"BM_Read/{kind}"), g(check, f"BM_Check/{kind}/iterations:1")
        t.ratio(f"documents: reading / checking with the local server, 5 MB {label}", tm(r), tm(c), 0.2,
                note=f"{human_time(tm(r))} / {human_time(tm(c))}, {r['file_bytes'] / 1e6:.1f} MB file, "
                     f"{c['paragraphs']:.0f} paragraphs, {c['checked']:.0f} checked, --jobs {c['jobs']:.0f}"
                if r and c else "")

    lsp = medians(load(outdir, "lsp"))
    change, miss = g(lsp, "BM_Lsp_DidChangeToDiagnostics/real_time"), g(lsp, "BM_Lsp_MissDoProofreading/real_time")
    if change and miss:
        debounce_ns = change.get("debounce_ms", 0) * 1e6
        t.ratio("8 velto lsp: didChange of 1 of 200 paragraphs to its diagnostics, less the debounce delay / "
                "one doProofreading on a cache miss", tm(change) - debounce_ns, tm(miss), 1.2,
                note=f"{human_time(tm(change))} with a {change.get('debounce_ms', 0):.0f} ms delay / "
                     f"{human_time(tm(miss))}; every edit republishes the whole document's diagnostics")
    else:
        t.rows.append(("8 velto lsp (edit to diagnostics)", "not measured", "≤ 1.2×", "no",
                       "the CLI or velto-bench-lsp did not build; see build/bench/build.log"))

    prose = load(outdir, "prose")
    for tag, label in (("en", "English"), ("de", "German")):
        entry = (prose or {}).get(tag)
        if not entry:
            t.rows.append((f"11 {label} fortunes (real prose)", "not measured", "shown", "—",
                           "see build/bench/results/prose-*.err"))
            continue
        j1, j8 = entry["cli_jobs1"], entry["cli_jobs8"]
        d1, d8 = entry["direct1"], entry["direct8"]
        ok = all(j["checked"] == entry["paragraphs"] and j["not_checked"] == 0 for j in (j1, j8))
        note = (f"{entry['paragraphs']:,} paragraphs, {entry['bytes'] / 1e6:.2f} MB"
                + ("" if ok else f"; NOT ALL CHECKED: {j1['summary']!r} / {j8['summary']!r}"))
        rate = j8["paragraphs_per_second"]
        if tag == "en":
            t.check(f"11 {label} prose: velto check --jobs 8, paragraphs/s", ok and rate >= 1000,
                    f"{rate:.0f}/s", "≥ 1000/s", note=note)
        else:
            t.shown(f"11 {label} prose: velto check --jobs 8, paragraphs/s", f"{rate:.0f}/s", note=note)
        t.ratio(f"11 {label} prose: velto check --jobs 8 / --jobs 1", j8["paragraphs_per_second"],
                j1["paragraphs_per_second"], 6 if tag == "en" else None, lower_is_better=False,
                note=f"{j8['paragraphs_per_second']:.0f}/s / {j1['paragraphs_per_second']:.0f}/s")
        t.ratio(f"11 {label} prose: server alone, 8 / 1 direct connections", d8["paragraphs_per_second"],
                d1["paragraphs_per_second"], None, lower_is_better=False,
                note=f"{d8['paragraphs_per_second']:.0f}/s / {d1['paragraphs_per_second']:.0f}/s, "
                     f"{d1['failures'] + d8['failures']} failed requests")

    quality = load(outdir, "quality")
    if quality:
        en = quality["en"]
        pct = lambda v: f"{100 * v:.0f} %"
        t.check("12 English spelling recall", en["orth_recall"] >= 0.95, pct(en["orth_recall"]), "≥ 95 %",
                note=f"{en['orth_total']} sentences; hunspell -l {pct(en['hunspell_orth_recall'])}")
        t.check("12 English grammar recall", en["gram_recall"] >= 0.70, pct(en["gram_recall"]), "≥ 70 %",
                note=f"{en['gram_total']} sentences")
        t.check("12 English false alarms per 100 correct sentences", en["false_alarms_per_100"] <= 2,
                f"{en['false_alarms_per_100']:.1f}", "≤ 2",
                note=f"{en['correct']} sentences; hunspell -l {en['hunspell_false_alarms_per_100']:.1f}")
        for tag in ("de", "fr"):
            r = quality[tag]
            t.shown(f"12 {tag}: spelling / grammar recall, false alarms per 100",
                    f"{pct(r['orth_recall'])} / {pct(r['gram_recall'])} / {r['false_alarms_per_100']:.1f}",
                    note=f"{r['sentences']} sentences; hunspell -l {pct(r['hunspell_orth_recall'])}, "
                         f"{r['hunspell_false_alarms_per_100']:.1f} false alarms")
        top = quality["top_suggestion"]
        t.ratio("12 top suggestion right: server / Hunspell", top["server"], top["hunspell"], 1,
                lower_is_better=False, note=f"{top['server']} / {top['hunspell']} of {top['words']} misspellings")
    else:
        t.rows.append(("12 quality table", "not measured", "shown", "—", "see build/bench/results/quality.err"))

    hostile = load(outdir, "hostile")
    if hostile:
        h, c = hostile["endless_headers"], hostile["chunked_without_key"]
        s, w = hostile["slow_clients"], hostile["slow_words"]
        t.check("13 endless header lines: server memory growth", h["rss_growth_mib"] <= 16,
                f"{h['rss_growth_mib']} MiB", "≤ 16 MiB", note=f"{h['sent_mib']} MiB sent")
        t.check("13 3 chunked bodies without the key: peak memory growth", c["peak_rss_growth_mib"] <= 16,
                f"{c['peak_rss_growth_mib']} MiB", "≤ 16 MiB", note=f"{c['sent_mib']} MiB sent")
        t.check(f"13 {s['clients']} slow clients: an ordinary request", s["status"] == 200 and s["ordinary_request_s"] <= 2,
                f"{s['ordinary_request_s']} s", "≤ 2 s, answered", note=f"status {s['status']}")
        t.check("13 slowest words: one request", w["one_request_s"] <= 1.5, f"{w['one_request_s']} s", "≤ 1.5 s",
                note=f"{w['concurrent']} at once: slowest {w['slowest_concurrent_s']} s, a small request meanwhile "
                     f"{w['small_request_during_s']} s")

    spellers = load(outdir, "spellers")
    if spellers:
        h, n = spellers["hunspell"], spellers["nuspell"]
        t.ratio("14 suggestion time: Nuspell / Hunspell (distinct misspelt words of the fortunes)",
                n["mean_ms"], h["mean_ms"], None,
                note=f"{n['mean_ms']:.1f} ms / {h['mean_ms']:.1f} ms per word over {h['words']} words; "
                     f"slowest {n['max_ms']:.0f} / {h['max_ms']:.0f} ms")
        t.shown("14 top suggestion right: Nuspell, Hunspell", f"{n['top1']}, {h['top1']}",
                note=f"of {h['pairs']} common misspellings")
        t.check("14 suggestions that change with 8 threads at once: Nuspell (the server's)",
                n["differ_under_load"] == 0, f"{n['differ_under_load']}", "= 0",
                note=f"Hunspell: {h['differ_under_load']} of {h['words']} words")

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
    a = medians(load(outdir, "answermemory"))
    am = g(a, "BM_AnswerMemory/iterations:1")
    if am:
        shapes = sorted({k[:-len("_bytes")] for k in am if k.endswith("_bytes")})
        for shape in shapes:
            size, growth, found = am[shape + "_bytes"], am[shape + "_growth"], am[shape + "_findings"]
            label = shape.replace("_", " ")
            if growth < 0:
                t.rows.append((f"9 answer memory: peak growth / answer size, {label}", "failed", "≤ 8×", "no",
                               "the child failed (out of memory or the address limit)"))
                continue
            legitimate = shape.startswith("legitimate")
            t.ratio(f"9 answer memory: peak growth / answer size, {label}", growth, size, 8,
                    note=f"{growth / 2**20:.1f} MiB for {size / 2**20:.2f} MiB, {found:.0f} findings"
                         + (" (read in full)" if legitimate and found in (10000, 8) else ""))
            if legitimate and found not in (10000, 8):
                t.rows[-1] = t.rows[-1][:3] + ("no",) + (t.rows[-1][4] + ", NOT read in full",)
    else:
        t.rows.append(("9 answer memory", "not measured", "≤ 8×", "no", "velto-bench-answermemory did not run"))
    st = load(outdir, "streaming")
    if st:
        small, large = st["memory_small"], st["memory_large"]
        t.ratio("15 velto check: peak memory at 50 MB / at 5 MB of prose", large["peak_bytes"],
                small["peak_bytes"], 1.2,
                note=f"{large['peak_bytes'] / 2**20:.0f} MiB / {small['peak_bytes'] / 2**20:.0f} MiB peak RSS, "
                     f"{st['large_bytes'] / 1e6:.0f} MB / {st['small_bytes'] / 1e6:.0f} MB of {st['fortunes']:,} "
                     f"fortunes, server answering at once (exit {large['status']}/{small['status']})")
        t.ratio("15 velto check: first finding, 5 MB / one line", st["first_finding_small"],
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
            t.shown("15 velto check, one line: time to exit", f"{one['total'] * 1e3:.0f} ms",
                    note=parts + dictionary)
    else:
        t.rows.append(("15 velto check as a stream", "not measured", "shown", "—",
                       "the CLI did not build or run; see build/bench/build.log"))
    t.print()
    print()
    print("Machine: " + machine())


if __name__ == "__main__":
    main()
