#!/usr/bin/env bash
# Fetches the SQLite3 Multiple Ciphers amalgamation shipped inside a pinned npm package,
# checks the tarball against the committed integrity hash and unpacks it into .deps/sqlite3mc.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE="better-sqlite3-multiple-ciphers@12.11.1"
INTEGRITY="$(cat scripts/sqlite3mc.integrity)"
DEST=.deps/sqlite3mc

if [ -f "$DEST/sqlite3.c" ] && [ "$(cat "$DEST/.integrity" 2>/dev/null)" = "$INTEGRITY" ]; then
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$PACKAGE" >/dev/null)
tarball="$(ls "$work"/*.tgz)"
actual="sha512-$(python3 -c 'import base64,hashlib,sys; print(base64.b64encode(hashlib.sha512(open(sys.argv[1],"rb").read()).digest()).decode())' "$tarball")"
if [ "$actual" != "$INTEGRITY" ]; then
    echo "fetch-sqlite3mc: integrity mismatch for $PACKAGE: got $actual" >&2
    exit 1
fi
tar -xzf "$tarball" -C "$work" package/deps/sqlite3
rm -rf "$DEST"
mkdir -p "$DEST"
cp "$work"/package/deps/sqlite3/sqlite3.c "$work"/package/deps/sqlite3/sqlite3.h "$work"/package/deps/sqlite3/sqlite3ext.h "$DEST"/
echo "$INTEGRITY" > "$DEST/.integrity"
