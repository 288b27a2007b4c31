#!/usr/bin/env bash
# The host library exports its API only: names of its own namespaces, no instantiation of
# Boost, RapidJSON or the standard library, and what the component needs from it.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | c++filt)
ours='^((typeinfo|typeinfo name|vtable) for )?(comphelper|config|cppu|i18n|linguistic|logging|strings|timing|tools|Translate|com::vix::orel)::'
foreign=$(echo "$symbols" | grep -v -E "$ours" || true)
[ -z "$foreign" ] || { echo "exports outside the host's API:"; echo "$foreign"; exit 1; }
for needed in 'cppu::OWeakObject::acquire()' 'linguistic::http::post(linguistic::http::Request const&)' \
              'typeinfo for cppu::OWeakObject'; do
  echo "$symbols" | grep -q -F -x "$needed" || { echo "missing export: $needed"; exit 1; }
done
echo "$(echo "$symbols" | wc -l) exported symbols, all of the host's API"
