#!/usr/bin/env bash
# Fails when any given binary exports (or dynamically imports) a symbol beginning with sqlite3_.
set -euo pipefail
status=0
for binary in "$@"; do
    if [ ! -f "$binary" ]; then
        echo "missing binary: $binary" >&2
        status=1
        continue
    fi
    found=$(nm -D "$binary" 2>/dev/null | awk '{print $NF}' | grep -E '^sqlite3_' || true)
    if [ -n "$found" ]; then
        echo "$binary exposes SQLite symbols:" >&2
        echo "$found" | head -5 >&2
        status=1
    fi
done
exit $status
