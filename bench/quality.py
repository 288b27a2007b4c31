#!/usr/bin/env python3
"""Figure 9: the quality of the reference server on the sentences of bench/quality/*.tsv (known
errors marked with [ ], and correct sentences): recall per kind and false alarms per 100 correct
sentences, with `hunspell -l` as the spelling baseline; and how often the top suggestion is the
intended word on bench/quality/en-misspellings.txt, against Hunspell's own top suggestion.
Usage: quality.py VELTO_SERVER [OUTFILE]; prints a Markdown table and writes the figures as JSON."""
import http.client
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LANGUAGES = (("en", "en-US", "en_US"), ("de", "de-DE", "de_DE"), ("fr", "fr-FR", "fr_FR"))
KINDS = ("orth", "gram")


def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


def read_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            kind, marked = line.split("\t", 1)
            span = None
            if "[" in marked:
                start = marked.index("[")
                end = marked.index("]")
                inner = marked[start + 1:end]
                text = marked[:start] + inner + marked[end + 1:]
                span = (utf16_len(marked[:start]), utf16_len(marked[:start]) + utf16_len(inner), inner)
            else:
                text = marked
            cases.append((kind, text, span))
    return cases


def check(conn, text, language):
    conn.request("POST", "/check", json.dumps({"text": text, "text-language": language}),
                 {"Content-Type": "application/json"})
    r = conn.getresponse()
    body = r.read()
    if r.status != 200:
        raise RuntimeError(f"status {r.status}: {body[:200]!r}")
    return json.loads(body)["check-positions"]


def hunspell_words(text, dictionary):
    out = subprocess.run(["hunspell", "-i", "utf-8", "-l", "-d", dictionary], input=text, capture_output=True,
                         text=True, check=True).stdout
    # hunspell -l keeps a sentence-final period on the word it lists.
    return [w.rstrip(".") for w in out.split("\n") if w]


def hunspell_top(word, dictionary):
    out = subprocess.run(["hunspell", "-i", "utf-8", "-a", "-d", dictionary], input=word + "\n",
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("&"):
            return line.split(":", 1)[1].split(",")[0].strip()
    return None


def overlaps(finding, span):
    begin, end = finding["offset"], finding["offset"] + finding["length"]
    return begin < span[1] and span[0] < end


def main():
    server = sys.argv[1]
    outfile = sys.argv[2] if len(sys.argv) > 2 else None
    proc = subprocess.Popen([server, "--port", "0"], stdout=subprocess.PIPE, text=True)
    figures = {}
    try:
        port = int(proc.stdout.readline().strip().rsplit(":", 1)[1])
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        for tag, language, dictionary in LANGUAGES:
            cases = read_cases(os.path.join(HERE, "quality", f"{tag}.tsv"))
            row = {"sentences": len(cases)}
            missed = {k: [] for k in KINDS}
            alarms = []
            hunspell_found = hunspell_total = hunspell_alarms = 0
            for kind, text, span in cases:
                findings = check(conn, text, language)
                if kind == "ok":
                    alarms += [(text, f["errorcode"]) for f in findings]
                    hunspell_alarms += len(hunspell_words(text, dictionary))
                    continue
                if not any(f["type"] == kind and overlaps(f, span) for f in findings):
                    missed[kind].append(text)
                if kind == "orth":
                    hunspell_total += 1
                    hunspell_found += span[2] in hunspell_words(text, dictionary)
            correct = sum(1 for c in cases if c[0] == "ok")
            for k in KINDS:
                total = sum(1 for c in cases if c[0] == k)
                row[f"{k}_total"] = total
                row[f"{k}_recall"] = (total - len(missed[k])) / total if total else None
                row[f"{k}_missed"] = missed[k]
            row["correct"] = correct
            row["false_alarms_per_100"] = 100 * len(alarms) / correct if correct else None
            row["false_alarms"] = alarms
            row["hunspell_orth_recall"] = hunspell_found / hunspell_total if hunspell_total else None
            row["hunspell_false_alarms_per_100"] = 100 * hunspell_alarms / correct if correct else None
            figures[tag] = row

        # The top suggestion against the intended word.
        pairs = []
        with open(os.path.join(HERE, "quality", "en-misspellings.txt"), encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    wrong, right = line.split(None, 1)
                    pairs.append((wrong, right.strip()))
        ours = theirs = 0
        for wrong, right in pairs:
            findings = [f for f in check(conn, wrong, "en-US") if f["errorcode"] == "SPELLING"]
            ours += bool(findings and findings[0]["proposals"] and findings[0]["proposals"][0] == right)
            theirs += hunspell_top(wrong, "en_US") == right
        figures["top_suggestion"] = {"words": len(pairs), "server": ours, "hunspell": theirs}
    finally:
        proc.terminate()
        proc.wait(30)

    pct = lambda v: "—" if v is None else f"{100 * v:.0f} %"
    print("| Language | Sentences | Spelling recall (hunspell -l) | Grammar recall | False alarms / 100 correct (hunspell -l) |")
    print("|---|---|---|---|---|")
    for tag, _, _ in LANGUAGES:
        r = figures[tag]
        print(f"| {tag} | {r['sentences']} ({r['orth_total']} spelling, {r['gram_total']} grammar, {r['correct']} correct) "
              f"| {pct(r['orth_recall'])} ({pct(r['hunspell_orth_recall'])}) | {pct(r['gram_recall'])} "
              f"| {r['false_alarms_per_100']:.1f} ({r['hunspell_false_alarms_per_100']:.1f}) |")
    t = figures["top_suggestion"]
    print(f"\nTop suggestion right on {t['words']} common English misspellings: server {t['server']}, "
          f"Hunspell {t['hunspell']}.")
    if outfile:
        with open(outfile, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
