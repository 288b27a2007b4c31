#!/usr/bin/env python3
"""Figure 15: velto check as a stream, on real prose (Debian's English fortunes, one fortune a
paragraph): peak memory at 50 MB of input against 5 MB (against a server that answers at once),
the time to the first finding of a 5 MB file against a one-line file (embedded reference server),
and a one-line run split into its phases ($VELTO_TIMING).
Usage: streaming_bench.py VELTO INSTANT_SERVER OUTDIR; prints the figures as JSON."""
import glob
import json
import os
import re
import statistics
import subprocess
import sys
import time

FORTUNES = "/usr/share/games/fortunes"
SMALL_BYTES = 5_000_000
LARGE_BYTES = 50_000_000
REPEATS = 5
ONE_LINE = "A mispeled word in one line.\n"


def fortunes():
    paragraphs = []
    for path in sorted(glob.glob(os.path.join(FORTUNES, "*"))):
        if path.endswith((".dat", ".u8")) or os.path.isdir(path) or os.path.islink(path):
            continue
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        for fortune in text.split("\n%\n"):
            lines = [line.strip() for line in fortune.strip().splitlines() if line.strip()]
            if lines and all(line.isprintable() for line in lines):
                paragraphs.append("\n".join(lines))
    if not paragraphs:
        sys.exit(f"no fortunes in {FORTUNES}: run bench/setup")
    return paragraphs


def write_prose(path, size, paragraphs):
    """The one-line text first, so that both first findings are of the same paragraph; then
    fortunes up to the size."""
    written, index = len(ONE_LINE) + 1, 0
    with open(path, "w", encoding="utf-8") as out:
        out.write(ONE_LINE + "\n")
        while written < size:
            block = paragraphs[index % len(paragraphs)] + "\n\n"
            out.write(block)
            written += len(block.encode())
            index += 1
    return written


def peak_memory(velto, args, outdir, name):
    timing = os.path.join(outdir, f"streaming-{name}.time")
    with open(os.path.join(outdir, f"streaming-{name}.err"), "wb") as err:
        status = subprocess.call(["/usr/bin/time", "-v", "-o", timing, velto, *args],
                                 stdout=subprocess.DEVNULL, stderr=err)
    with open(timing) as f:
        peak_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    return {"status": status, "peak_bytes": peak_kib * 1024}


def first_finding(velto, path):
    """Seconds from starting velto to its first line of output; the run is then ended."""
    start = time.monotonic()
    child = subprocess.Popen([velto, "check", "--format", "github", path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    line = child.stdout.readline()
    seconds = time.monotonic() - start
    child.kill()
    child.wait()
    return seconds if line else None


def phases(velto, path, jobs=8):
    env = dict(os.environ, VELTO_TIMING="1")
    start = time.monotonic()
    done = subprocess.run([velto, "check", "--jobs", str(jobs), path], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    end = time.monotonic()
    marks = {}
    paragraphs = []
    for line in done.stderr.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "velto-timing":
            if parts[1] == "paragraph":
                paragraphs.append(float(parts[2]))
            else:
                marks[parts[1]] = float(parts[2])
    return start, marks, paragraphs, end


def main():
    velto, instant, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    prose = fortunes()
    small, large, one = (os.path.join(outdir, n) for n in ("prose-5mb.txt", "prose-50mb.txt", "one-line.txt"))
    result = {"small_bytes": write_prose(small, SMALL_BYTES, prose),
              "large_bytes": write_prose(large, LARGE_BYTES, prose), "fortunes": len(prose)}
    with open(one, "w") as f:
        f.write(ONE_LINE)

    server = subprocess.Popen([instant], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    try:
        for name, path in (("small", small), ("large", large)):
            result[f"memory_{name}"] = peak_memory(
                velto, ["check", "--server", url, "--format", "json", path], outdir, name)
    finally:
        server.stdin.close()
        server.wait()

    result["first_finding_small"] = statistics.median(first_finding(velto, small) for _ in range(3))
    result["first_finding_one"] = statistics.median(first_finding(velto, one) for _ in range(REPEATS))

    rows = []
    for _ in range(REPEATS):
        start, marks, paragraphs, end = phases(velto, one)
        if not paragraphs or not {"main", "server", "component", "exit"} <= marks.keys():
            continue
        rows.append({"process_start": marks["main"] - start,
                     "server_start": marks["server"] - marks["main"],
                     "component_load": marks["component"] - marks["server"],
                     "first_check": paragraphs[0] - marks["component"],
                     "output_to_exit": end - paragraphs[0],
                     "total": end - start})
    result["one_line"] = {k: statistics.median(r[k] for r in rows) for k in rows[0]} if rows else None
    # The dictionary's share of the first check: a second paragraph of the same run, checked
    # after the first on one job, pays for no loading.
    two = os.path.join(outdir, "two-lines.txt")
    with open(two, "w") as f:
        f.write(ONE_LINE + "\nAnother mispeled line here.\n")
    seconds = []
    for _ in range(REPEATS):
        start, marks, paragraphs, end = phases(velto, two, jobs=1)
        if len(paragraphs) == 2 and "component" in marks:
            seconds.append(((paragraphs[0] - marks["component"]), (paragraphs[1] - paragraphs[0])))
    if seconds:
        result["first_check_one_job"] = statistics.median(s[0] for s in seconds)
        result["second_check_one_job"] = statistics.median(s[1] for s in seconds)
    json.dump(result, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
