#!/usr/bin/env python3
"""Figure 8: checking real prose (Debian's fortunes, English and German) with the local reference
server: `velto check` at --jobs 1 and 8, and the server alone with a direct HTTP client at 1 and 8
connections. Prints the figures as JSON.
Usage: prose_bench.py VELTO VELTO_SERVER OUTDIR [MAX_PARAGRAPHS]"""
import glob
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time

FORTUNES = "/usr/share/games/fortunes"
LANGUAGES = (("en-US", FORTUNES), ("de-DE", FORTUNES + "/de"))


def fortunes_text(folder, max_paragraphs):
    """The fortunes of one folder as paragraphs: each fortune, its lines kept."""
    paragraphs = []
    for path in sorted(glob.glob(folder + "/*")):
        if not os.path.isfile(path) or os.path.islink(path) or path.endswith((".dat", ".u8")):
            continue
        with open(path, "rb") as f:
            raw = f.read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("latin-1")
        for entry in re.split(r"\n%\n", text):
            for paragraph in re.split(r"\n\s*\n", entry.strip("%\n")):
                if paragraph.strip():
                    paragraphs.append(paragraph.strip("\n"))
    return paragraphs[:max_paragraphs] if max_paragraphs else paragraphs


def run_cli(velto, path, language, jobs, outdir, tag):
    out = os.path.join(outdir, f"prose-{tag}-{jobs}")
    with open(out + ".out", "wb") as o, open(out + ".err", "wb") as e:
        start = time.monotonic()
        status = subprocess.call([velto, "check", "--color", "never", "--lang", language,
                                  "--jobs", str(jobs), path], stdout=o, stderr=e)
        seconds = time.monotonic() - start
    with open(out + ".err", errors="replace") as e:
        lines = e.read().strip().splitlines()
    last = lines[-1] if lines else ""
    m = re.search(r"(\d+) paragraphs? checked, (\d+) findings?, (\d+) not checked", last)
    return {"status": status, "seconds": seconds, "summary": last,
            "checked": int(m.group(1)) if m else None, "not_checked": int(m.group(3)) if m else None,
            "paragraphs_per_second": (int(m.group(1)) / seconds) if m else 0.0}


def run_direct(port, paragraphs, language, connections):
    """Each connection posts its share of the paragraphs on one kept-alive connection."""
    failures = []

    def worker(k):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        for text in paragraphs[k::connections]:
            body = json.dumps({"text": text, "text-language": language,
                               "correction-proposals": True})
            c.request("POST", "/check", body, {"Content-Type": "application/json"})
            r = c.getresponse()
            r.read()
            if r.status != 200:
                failures.append(r.status)
        c.close()

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(connections)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - start
    return {"seconds": seconds, "failures": len(failures),
            "paragraphs_per_second": len(paragraphs) / seconds}


def main():
    velto, server, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    limit = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    result = {}
    for language, folder in LANGUAGES:
        paragraphs = fortunes_text(folder, limit)
        tag = language.split("-")[0]
        path = os.path.join(outdir, f"prose-{tag}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n\n".join(paragraphs) + "\n")
        entry = {"paragraphs": len(paragraphs), "bytes": os.path.getsize(path)}
        for jobs in (1, 8):
            entry[f"cli_jobs{jobs}"] = run_cli(velto, path, language, jobs, outdir, tag)
        # A fresh server per client count, so that neither starts with a warm cache.
        for connections in (1, 8):
            proc = subprocess.Popen([server, "--port", "0"], stdout=subprocess.PIPE, text=True)
            try:
                port = int(proc.stdout.readline().strip().rsplit(":", 1)[1])
                entry[f"direct{connections}"] = run_direct(port, paragraphs, language, connections)
            finally:
                proc.terminate()
                proc.wait(30)
        result[tag] = entry
    json.dump(result, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
