#!/usr/bin/env bash
# The Debian package as a user gets it: CPack builds velto_<version>_<arch>.deb from this build,
# dpkg -x unpacks it into a fresh root (not the system's: the test must not change the machine),
# and the installed programs run from there with an empty environment.
# usage: package_test.sh BUILD_DIR CONSUMER_SOURCE_DIR BINDIR LIBDIR VERSION SOVERSION
set -euo pipefail
build=$1 consumer=$2 bindir=$3 libdir=$4 version=$5 soversion=$6
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_status() { # expected command...
  local expected=$1 status=0; shift
  "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || { cat "$work/out" "$work/err" >&2; fail "$* exited $status, not $expected"; }
}

cpack --config "$build/CPackConfig.cmake" -B "$work/dist" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/dist/velto_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"

# The dependencies come from the shared libraries the files link, and this system has them.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libboost-locale1.74.0 libcurl4 libicu72 libstdc++6; do
  [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  name=$(echo "$entry" | awk '{print $1}')
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || fail "dependency $name is not installed"
done

# What `apt install ./velto_<version>_<arch>.deb` would do here, without doing it: install this
# package and nothing else, since every dependency is present.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot install the package"; }
[ "$(grep '^Inst ' "$work/apt.log" | awk '{print $2}' | tr '\n' ' ')" = "velto " ] || { cat "$work/apt.log"; fail "apt would install more than the package"; }

root=$work/root
dpkg -x "$deb" "$root"
for file in "$bindir/velto" "$bindir/velto-server" "$libdir/libvelto-host.so.$soversion" "$libdir/libvelto.so.$soversion" \
            /usr/share/man/man1/velto.1.gz /usr/share/man/man1/velto-server.1.gz /lib/systemd/system/velto-server.service \
            /usr/share/bash-completion/completions/velto /usr/share/zsh/vendor-completions/_velto \
            /usr/share/fish/vendor_completions.d/velto.fish /usr/share/doc/velto/copyright \
            /usr/share/doc/velto/changelog.gz \
            /usr/share/locale/de/LC_MESSAGES/svt.mo; do
  [ -e "$root/${file#/}" ] || [ -e "$root/usr/${file#/}" ] || fail "the package lacks $file"
done
velto=$root$bindir/velto
server=$root$bindir/velto-server
# The host library comes from the unpacked root, not from the build tree.
host_library=$(ldd "$velto" | awk -v name="libvelto-host.so.$soversion" '$1 == name {print $3}')
[ "$(realpath "$host_library")" = "$(realpath "$root$libdir/libvelto-host.so.$soversion")" ] ||
  { ldd "$velto"; fail "velto does not find the packaged host library"; }

run() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }
expect_status 0 run "$velto" --version
[ "$(cat "$work/out")" = "velto $version" ] || fail "velto --version: $(cat "$work/out")"
expect_status 0 run "$server" --version
[ "$(cat "$work/out")" = "velto-server $version" ] || fail "velto-server --version: $(cat "$work/out")"

# The embedded server and the component found relative to the program.
example=$root/usr/share/doc/velto/examples/en.txt
expect_status 1 run "$velto" check "$example"
grep -q 'velto: 3 paragraphs checked, 6 findings, 0 not checked' "$work/err" || { cat "$work/err"; fail "velto check: summary"; }
grep -q 'spelling SPELLING' "$work/out" || fail "velto check: no spelling finding"
# The catalogs found relative to the host library in the multiarch folder.
expect_status 0 run "$velto" info --ui-lang de-DE --format json
grep -q '"displayName":"Velto Satzwacht' "$work/out" || { cat "$work/out"; fail "velto info: no German display name"; }
# The environment still names other ones.
mkdir "$work/no-catalogs"
expect_status 0 run VELTO_LOCALE_DIR="$work/no-catalogs" "$velto" info --ui-lang de-DE --format json
grep -q '"displayName":"Velto Satzwacht Remote Grammar Checker"' "$work/out" || { cat "$work/out"; fail "VELTO_LOCALE_DIR"; }
expect_status 2 run VELTO_COMPONENT="$work/none/libvelto.so.$soversion" "$velto" info
grep -q "^velto: cannot load the component $work/none/libvelto.so.$soversion: " "$work/err" || { cat "$work/err"; fail "VELTO_COMPONENT"; }

# The packaged server with a key from a file, checked by the packaged command line.
printf 'package-test-key\n' >"$work/key"
exec 3< <(exec env -i PATH=/usr/bin:/bin "$server" --port 0 --api-key-file "$work/key" 2>"$work/server.err")
server_pid=$!
read -r -t 30 -u 3 url || { cat "$work/server.err"; fail "velto-server printed no URL"; }
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail "velto-server printed $url"
expect_status 1 run VELTO_API_KEY=package-test-key "$velto" check --server "$url" "$example"
# The embedded defaults (style rules, the word list) apply to any server the settings leave them to.
grep -q 'velto: 3 paragraphs checked, 6 findings, 0 not checked' "$work/err" || { cat "$work/err"; fail "check against velto-server"; }
expect_status 3 run "$velto" check --server "$url" "$example"

# Both ways of serving report a port that is taken the same way.
port=${url##*:}
expect_status 2 run "$server" --port "$port"
grep -q "^velto-server: cannot start the reference server on 127.0.0.1:$port: " "$work/err" || { cat "$work/err"; fail "velto-server on a taken port"; }
expect_status 2 run "$velto" serve --port "$port"
grep -q "^velto: cannot start the reference server on 127.0.0.1:$port: " "$work/err" || { cat "$work/err"; fail "velto serve on a taken port"; }

kill -TERM "$server_pid"
status=0; wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || fail "velto-server exited $status after SIGTERM"

# A host program built against the unpacked tree, once with the CMake package, once with pkg-config.
cmake -S "$consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer-cmake" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "building with find_package(Velto)"; }
expected='{"tag":"en-US","url":"http://127.0.0.1:1"}'
output=$("$work/consumer-cmake/velto-consumer")
[ "$output" = "$expected" ] || fail "CMake-built host program printed $output"

export PKG_CONFIG_PATH=$root$libdir/pkgconfig
[ "$(pkg-config --modversion velto-host)" = "$version" ] || fail "pkg-config --modversion velto-host"
# shellcheck disable=SC2046
c++ -std=c++20 "$consumer/main.cpp" -o "$work/velto-consumer-pc" $(pkg-config --cflags --libs velto-host) ||
  fail "building with pkg-config velto-host"
output=$(LD_LIBRARY_PATH=$(pkg-config --variable=libdir velto-host) "$work/velto-consumer-pc")
[ "$output" = "$expected" ] || fail "pkg-config-built host program printed $output"
echo "package $(basename "$deb") installs and runs; Depends: $depends"
