#!/usr/bin/env python3
"""Figure 6: `velto check` on a generated text with the local reference server, at --jobs 1 and
--jobs 8: paragraphs per second, and peak memory (from /usr/bin/time -v) against the input size;
and /dev/zero as an input, whose peak memory stays within the input bound.
Usage: program_bench.py VELTO OUTDIR BYTES; prints the figures as JSON."""
import json
import os
import re
import subprocess
import sys
import time

WORDS = ("the committee report meeting proposal decision member minutes office project budget "
         "schedule review question answer country garden window morning evening letter writer "
         "sentence paragraph language grammar spelling careful quickly really very often "
         "because although however therefore between through without").split()
MISSPELT_EVERY = 20
MISSPELT = ["recieve", "oportunity", "definately", "seperate", "untill", "wich", "adress"]


def paragraph(index):
    """About 400 bytes of prose, different for every index; one paragraph in MISSPELT_EVERY has a
    misspelt word (the reference server's spelling suggestions cost milliseconds each)."""
    words = []
    state = index * 2654435761 % 2**32
    while sum(len(w) + 1 for w in words) < 380:
        state = (state * 1103515245 + 12345) % 2**31
        words.append(WORDS[state % len(WORDS)])
    if index % MISSPELT_EVERY == 0:
        words[len(words) // 2] = MISSPELT[index // MISSPELT_EVERY % len(MISSPELT)]
    text = f"Paragraph {index} says that " + " ".join(words) + "."
    # Two lines per paragraph, as in a wrapped text file.
    middle = text.find(" ", len(text) // 2)
    return text[:middle] + "\n" + text[middle + 1:] + "\n"


def generate(path, size):
    count = 0
    written = 0
    with open(path, "w", encoding="utf-8") as out:
        while written < size:
            block = paragraph(count) + "\n"
            out.write(block)
            written += len(block.encode())
            count += 1
    return count, written


def run(velto, text, jobs, outdir):
    args = ["/usr/bin/time", "-v", "-o", os.path.join(outdir, f"program-{jobs}.time"),
            velto, "check", "--color", "never", "--jobs", str(jobs), text]
    with open(os.path.join(outdir, f"program-{jobs}.out"), "wb") as out, \
            open(os.path.join(outdir, f"program-{jobs}.err"), "wb") as err:
        start = time.monotonic()
        status = subprocess.call(args, stdout=out, stderr=err)
        seconds = time.monotonic() - start
    with open(os.path.join(outdir, f"program-{jobs}.time")) as f:
        timing = f.read()
    peak_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", timing).group(1))
    with open(os.path.join(outdir, f"program-{jobs}.err"), errors="replace") as f:
        summary = f.read().strip().splitlines()
    last = summary[-1] if summary else ""
    checked = re.search(r"(\d+) paragraphs? checked", last)
    return {"status": status, "seconds": seconds, "peak_bytes": peak_kib * 1024, "summary": last,
            "checked": int(checked.group(1)) if checked else None}


def main():
    velto, outdir, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    text = os.path.join(outdir, "text.txt")
    paragraphs, written = generate(text, size)
    result = {"paragraphs": paragraphs, "input_bytes": written}
    # The program's own floor (dictionaries, server, libraries): one paragraph.
    small = os.path.join(outdir, "one-paragraph.txt")
    generate(small, 1)
    result["baseline_peak_bytes"] = run(velto, small, 1, outdir)["peak_bytes"]
    for jobs in (1, 8):
        run_result = run(velto, text, jobs, outdir)
        run_result["paragraphs_per_second"] = paragraphs / run_result["seconds"]
        result[f"jobs{jobs}"] = run_result
    # An endless input: refused at the input bound, with memory no larger than the bound.
    result["endless"] = run(velto, "/dev/zero", 1, outdir)
    json.dump(result, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
