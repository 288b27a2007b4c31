#!/usr/bin/env bash
# The component exports exactly one symbol of ours: its factory function.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | c++filt)
echo "$symbols"
# Instantiations of the standard library's and Boost's own templates are theirs, not ours.
ours=$(echo "$symbols" | grep -v -E '^(std::|__gnu_cxx::|(typeinfo|typeinfo name|vtable) for (std|boost)::|operator (new|delete))' || true)
[ "$ours" = "lingucomponent_Velto_get_implementation" ] || { echo "unexpected exports: $ours"; exit 1; }
