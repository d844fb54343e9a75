#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time over its seed corpus.
# Usage: run-fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$1"
seconds="${2:-60}"
list="$build/fuzzers.txt"
[ -f "$list" ] || { echo "no fuzz targets listed in $list"; exit 0; }
status=0
while IFS='|' read -r name binary corpus max_len; do
    [ -n "$name" ] || continue
    work="$(mktemp -d)"
    if [ -n "$corpus" ] && [ -d "$corpus" ]; then cp -r "$corpus"/. "$work"/; fi
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
    if [ -n "$max_len" ]; then options+=(-max_len="$max_len"); fi
    echo "fuzzing $name for ${seconds}s"
    if ! "$binary" "${options[@]}" "$work" > "$build/fuzz-$name.log" 2>&1; then
        echo "fuzz target $name failed:"
        tail -40 "$build/fuzz-$name.log"
        status=1
    fi
    rm -rf "$work"
done < "$list"
exit $status
