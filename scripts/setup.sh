#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, and fetches the pinned
# SQLite3 Multiple Ciphers amalgamation into .deps/ (checked against the committed hash).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    build-essential binutils cmake ninja-build pkg-config git python3 ca-certificates
    juce-modules-source libcurl4-openssl-dev zlib1g-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libfftw3-dev libsoxr-dev libconcurrentqueue-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format-14 libclang-rt-14-dev lld
    xvfb xauth x11-utils imagemagick jackd2 jack-tools liblilv-dev lilv-utils lv2-dev sordi
    sox ffmpeg valgrind zip unzip locales python3-sympy openssl
    fonts-inter fonts-dseg fonts-dejavu-core
    groff poppler-utils perl
    # Benchmarks only: a peer LV2 amplifier for bench/lv2/Lv2SideBySide.cpp.
    guitarix-lv2
)

stamp=/var/tmp/pyrane-apt-updated
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +720 2>/dev/null)" ]; then
    $SUDO apt-get update
    $SUDO touch "$stamp"
fi
# jackd2 asks about real-time priority; answer without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
if ! command -v npm >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends npm
fi

# A comma-decimal locale for the locale-independence tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen
fi

bash scripts/fetch-sqlite3mc.sh
