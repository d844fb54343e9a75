#!/usr/bin/env bash
# A host loads a bundle with dlopen: thread-local storage of the dynamic models (a DTPMOD
# relocation) is then allocated with malloc on each thread's first use, the audio thread's
# included. Every bundle must hold only static (initial-exec) thread-local storage.
set -euo pipefail
status=0
for module in "$@"; do
    if [[ ! -f "$module" ]]; then
        echo "missing: $module"
        status=1
        continue
    fi
    relocations=$(readelf -rW "$module")
    dynamic=$(grep -c 'R_X86_64_DTPMOD64' <<<"$relocations" || true)
    if [[ "$dynamic" != 0 ]]; then
        echo "$module: $dynamic dynamic thread-local relocation(s):"
        grep 'R_X86_64_DTPMOD64\|R_X86_64_DTPOFF64' <<<"$relocations" || true
        status=1
    else
        echo "$module: static thread-local storage only"
    fi
done
exit $status
