#!/usr/bin/env python3
"""The reference server against hostile clients on loopback: endless header lines, a large
chunked body sent without the key, slow clients that outnumber the workers, and requests full
of words whose suggestions are slow. Prints one JSON object of figures.
Usage: hostile_clients.py VELTO_SERVER [SECONDS]"""
import json
import os
import socket
import subprocess
import sys
import threading
import time

KEY = "bench-key"
ATTACK_SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
SLOW_CLIENTS = 65
SLOW_WORD_REQUESTS = 16
# Invented long words, each different: the slowest kind for a suggestion search (German's
# dictionary is the slowest of the three).
SLOW_WORDS = " ".join("".join(chr(ord("a") + (i * 7 + k * k * 3 + k) % 26) for k in range(35 + i))
                      for i in range(60))
SLOW_LANGUAGE = "de-DE"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_server(binary):
    env = dict(os.environ, VELTO_SERVER_API_KEY=KEY)
    proc = subprocess.Popen([binary, "--port", "0"], stdout=subprocess.PIPE, env=env, text=True)
    url = proc.stdout.readline().strip()
    return proc, int(url.rsplit(":", 1)[1])


def connect(port, timeout=30.0):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return s


def post_check(port, text, timeout=60.0, language="en-US"):
    body = json.dumps({"text": text, "text-language": language}).encode()
    req = (f"POST /check HTTP/1.1\r\nHost: x\r\naccess_token: {KEY}\r\nConnection: close\r\n"
           f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body
    start = time.monotonic()
    try:
        s = connect(port, timeout)
        s.sendall(req)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        status = int(data.split(b" ", 2)[1]) if data else 0
    except OSError:
        status = 0
    return status, time.monotonic() - start


def flood(port, first, line, seconds):
    """Sends `first` and then `line` over and over for `seconds`; returns the bytes sent."""
    sent = 0
    try:
        s = connect(port, 5)
        s.sendall(first)
        sent += len(first)
        end = time.monotonic() + seconds
        block = line * 1000
        while time.monotonic() < end:
            s.sendall(block)
            sent += len(block)
        s.close()
    except OSError:
        pass
    return sent


def endless_headers(proc, port):
    before = rss_kib(proc.pid)
    sent = flood(port, b"GET /version HTTP/1.1\r\nHost: x\r\n", b"X-Pad: " + b"a" * 100 + b"\r\n",
                 ATTACK_SECONDS)
    time.sleep(0.5)
    return {"sent_mib": round(sent / 2**20, 1),
            "rss_growth_mib": round((rss_kib(proc.pid) - before) / 1024, 1)}


def chunked_without_key(proc, port):
    before = rss_kib(proc.pid)
    chunk = b"%x\r\n%s\r\n" % (65536, b"a" * 65536)
    results = []
    threads = [threading.Thread(target=lambda: results.append(flood(
        port, b"POST /check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        b"Transfer-Encoding: chunked\r\n\r\n", chunk, ATTACK_SECONDS))) for _ in range(3)]
    peak = before
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        peak = max(peak, rss_kib(proc.pid))
        time.sleep(0.05)
    return {"sent_mib": round(sum(results) / 2**20, 3),
            "peak_rss_growth_mib": round((peak - before) / 1024, 1)}


def slow_clients(port):
    """SLOW_CLIENTS connections that send a request one byte every half second; meanwhile one
    ordinary request is timed."""
    stop = threading.Event()

    def trickle():
        try:
            s = connect(port, 5)
            for b in b"POST /check HTTP/1.1\r\nHost: x\r\n" * 100:
                if stop.is_set():
                    break
                s.send(bytes([b]))
                stop.wait(0.5)
            s.close()
        except OSError:
            pass

    threads = [threading.Thread(target=trickle) for _ in range(SLOW_CLIENTS)]
    for t in threads:
        t.start()
    time.sleep(1.0)
    status, seconds = post_check(port, "A short text.", timeout=120)
    stop.set()
    for t in threads:
        t.join()
    return {"clients": SLOW_CLIENTS, "status": status, "ordinary_request_s": round(seconds, 2)}


def slow_words(port):
    single_status, single = post_check(port, SLOW_WORDS, 120, SLOW_LANGUAGE)
    results = []
    # Each request its own words, so that no cache helps.
    threads = [threading.Thread(target=lambda k=k: results.append(
        post_check(port, SLOW_WORDS.replace("a", "bcdefghijklmnopqrstuvwxyz"[k % 25]), 120, SLOW_LANGUAGE)))
               for k in range(SLOW_WORD_REQUESTS)]
    for t in threads:
        t.start()
    time.sleep(0.2)
    small_status, small = post_check(port, "A short text.", timeout=120)
    for t in threads:
        t.join()
    return {"one_request_s": round(single, 2), "status": single_status,
            "concurrent": SLOW_WORD_REQUESTS,
            "slowest_concurrent_s": round(max(r[1] for r in results), 2),
            "small_request_during_s": round(small, 2), "small_status": small_status}


def main():
    binary = sys.argv[1]
    figures = {}
    for name, run in (("endless_headers", endless_headers), ("chunked_without_key", chunked_without_key)):
        proc, port = start_server(binary)
        try:
            figures[name] = run(proc, port)
        finally:
            proc.terminate()
            proc.wait(30)
    for name, run in (("slow_clients", slow_clients), ("slow_words", slow_words)):
        proc, port = start_server(binary)
        try:
            figures[name] = run(port)
        finally:
            proc.terminate()
            proc.wait(30)
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
