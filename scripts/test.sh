#!/usr/bin/env bash
# Builds the release tree (if needed) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
bash scripts/build.sh
# A test that fails is run once more before the run fails: the GUI programs start their own X
# server and JUCE's message threads, which a fully loaded machine can upset at exit. The first
# failure's output stays in the log, and the run ends with the tests that passed only when run
# again.
bash scripts/ctest-retry.sh --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "$@"
