#!/usr/bin/env bash
# Starts the standalone program from the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
exec "$BUILD_DIR/plugin/QZVCorvantaOT_artefacts/Release/Standalone/QZV Corvanta - Orsk Talvo" "$@"
