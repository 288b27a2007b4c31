#!/usr/bin/env bash
# nginx from Debian on a free loopback port, in its own temporary prefix, ends TLS with a
# certificate from a test CA and balances over two velto-server processes. velto check, trusting
# that CA through "SSLCAFile", goes through it over HTTPS, and every paragraph stays checked when
# one backend stops in the middle of a run.
# usage: nginx_test.sh NGINX VELTO VELTO_SERVER
set -euo pipefail
nginx=$1 velto=$2 server=$3
readonly BACKENDS=2 PARAGRAPHS=40 LONG_RUN_PARAGRAPHS=2000 REQUESTS_BEFORE_STOP=50

work=$(mktemp -d)
backend_pids=() nginx_started=""
cleanup() {
  if [ -n "$nginx_started" ] && [ -f "$work/nginx.pid" ]; then
    "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" -s stop 2>/dev/null || true
  fi
  local pid
  for pid in "${backend_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/error.log" ] && tail -20 "$work/error.log" >&2; exit 1; }
# nginx's workers run as nobody when the test runs as root: they must reach their temp folders.
chmod 0711 "$work"

# A CA and a server certificate for 127.0.0.1 signed by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velto test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$work/san.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/san.ext" -out "$work/server.pem" 2>/dev/null

# The backends, each on a free port that it prints once it listens.
start_backend() {
  local index=$1 url
  exec {fd}< <(exec "$server" --port 0 2>"$work/backend$index.err")
  backend_pids[index]=$!
  read -r -t 30 -u "$fd" url || fail "backend $index printed no URL: $(cat "$work/backend$index.err")"
  backend_ports[index]=${url##*:}
}
backend_ports=()
for ((i = 0; i < BACKENDS; i++)); do start_backend "$i"; done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "pid $work/nginx.pid;"
  echo "error_log $work/error.log info;"
  echo "events { worker_connections 256; }"
  echo "http {"
  echo "  log_format upstreams '\$upstream_addr \$status';"
  echo "  access_log $work/access.log upstreams;"
  for kind in client_body proxy fastcgi uwsgi scgi; do echo "  ${kind}_temp_path $work/$kind;"; done
  echo "  upstream velto_servers {"
  for p in "${backend_ports[@]}"; do echo "    server 127.0.0.1:$p max_fails=1 fail_timeout=60s;"; done
  echo "    keepalive 16;"
  echo "  }"
  echo "  server {"
  echo "    listen 127.0.0.1:$port ssl;"
  echo "    ssl_certificate $work/server.pem;"
  echo "    ssl_certificate_key $work/server.key;"
  echo "    client_max_body_size 1m;"
  echo "    location /api/ {"
  echo "      proxy_pass http://velto_servers/;"
  echo "      proxy_http_version 1.1;"
  echo "      proxy_set_header Connection \"\";"
  echo "      proxy_next_upstream error timeout http_502 http_503 non_idempotent;"
  echo "      proxy_connect_timeout 2s;"
  echo "    }"
  echo "  }"
  echo "}"
} >"$work/nginx.conf"
# Without "daemon off" nginx returns once it listens and has written its pid file.
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" || fail "nginx did not start"
nginx_started=yes

# The component checks nginx's certificate against the test CA named in the settings file.
printf '{"Velto": {"SSLCertVerify": true, "SSLCAFile": "%s"}}\n' "$work/ca.pem" >"$work/settings.json"
printf '{"Velto": {"SSLCertVerify": true}}\n' >"$work/system-cas.json"
base_url=https://127.0.0.1:$port/api

write_text() { # paragraphs file: each paragraph differs, so each is its own request
  local i
  for ((i = 1; i <= $1; i++)); do
    printf 'Paragraph %d of the text has a sentense with a mistake.\nIts second line %d ends here.\n\n' "$i" "$i"
  done >"$2"
}
check() { # text output
  local status=0
  env -u VELTO_CONFIG -u VELTO_API_KEY "$velto" check --config "$work/settings.json" --server "$base_url" \
    --format json "$1" >"$2" 2>"$2.err" || status=$?
  [ "$status" -eq 1 ] || fail "velto check exited $status: $(cat "$2.err")"
}
count_checked() { # output expected
  python3 - "$1" "$2" <<'PY'
import json, sys
paragraphs = json.load(open(sys.argv[1]))["paragraphs"]
expected = int(sys.argv[2])
unchecked = [p["line"] for p in paragraphs if not p["checked"]]
spelling = [p["line"] for p in paragraphs if not any(f["rule"] == "SPELLING" for f in p["findings"])]
if len(paragraphs) != expected or unchecked or spelling:
    sys.exit(f"{len(paragraphs)} paragraphs of {expected}; not checked: {unchecked[:10]}; without the spelling finding: {spelling[:10]}")
PY
}

# Every paragraph of a text is checked through the proxy, and both backends answered.
write_text "$PARAGRAPHS" "$work/text.txt"
# Against the system's CAs alone the test certificate is refused.
status=0
env -u VELTO_CONFIG -u VELTO_API_KEY "$velto" check --config "$work/system-cas.json" --server "$base_url" \
  "$work/text.txt" >/dev/null 2>"$work/untrusted.err" || status=$?
[ "$status" -eq 3 ] || fail "an untrusted certificate gave status $status: $(cat "$work/untrusted.err")"
check "$work/text.txt" "$work/result.json"
count_checked "$work/result.json" "$PARAGRAPHS" || fail "through nginx"
for p in "${backend_ports[@]}"; do
  grep -q "^127.0.0.1:$p 200$" "$work/access.log" || fail "backend on port $p answered no request"
done

# One backend stops while a long run is under way: the run still checks every paragraph.
write_text "$LONG_RUN_PARAGRAPHS" "$work/long.txt"
: >"$work/access.log"
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" -s reopen
env -u VELTO_CONFIG -u VELTO_API_KEY "$velto" check --config "$work/settings.json" --server "$base_url" \
  --format json "$work/long.txt" >"$work/long.json" 2>"$work/long.err" &
check_pid=$!
# Waits for requests, not for time: the run has made REQUESTS_BEFORE_STOP of them.
for ((tries = 0; tries < 3000; tries++)); do
  [ "$(wc -l <"$work/access.log")" -ge "$REQUESTS_BEFORE_STOP" ] && break
  kill -0 "$check_pid" 2>/dev/null || break
  sleep 0.01
done
# The run is held while the backend stops, so the rest of it surely comes after the stop.
kill -STOP "$check_pid" 2>/dev/null || fail "the run ended before the backend stopped"
# Stopped as an administrator stops it: it finishes the requests under way and closes.
kill -TERM "${backend_pids[0]}"
wait "${backend_pids[0]}" || fail "backend 0 did not stop cleanly"
stopped_at=$(wc -l <"$work/access.log")
kill -CONT "$check_pid"
status=0
wait "$check_pid" || status=$?
[ "$status" -eq 1 ] || fail "velto check exited $status around the stop: $(cat "$work/long.err")"
count_checked "$work/long.json" "$LONG_RUN_PARAGRAPHS" || fail "with a backend stopped mid-run"
[ "$stopped_at" -ge "$REQUESTS_BEFORE_STOP" ] || fail "the run ended before the backend stopped"
total=$(wc -l <"$work/access.log")
[ "$total" -gt "$stopped_at" ] || fail "no request came after the backend stopped"
after=$(tail -n +"$((stopped_at + 1))" "$work/access.log")
echo "$after" | grep -q -E "(^|, )127\.0\.0\.1:${backend_ports[1]} 200$" || fail "the other backend took no request after the stop"
if echo "$after" | grep -v -q " 200$"; then fail "a request failed after the stop: $(echo "$after" | grep -v ' 200$' | head -3)"; fi
echo "nginx on port $port: $PARAGRAPHS and $LONG_RUN_PARAGRAPHS paragraphs checked over ${BACKENDS} backends;" \
  "$((total - stopped_at)) requests after one stopped, $(grep -c ', ' "$work/access.log" || true) of them passed on"
