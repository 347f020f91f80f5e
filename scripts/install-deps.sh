#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: does nothing when all packages are already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev llvm lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xcompmgr openbox libxtst-dev python3 python3-xlrd
  # libraries
  libtinyxml-dev libtinyxml2-dev libjpeg-dev zlib1g-dev libminizip-dev
  libcurl4-openssl-dev libssl-dev libfmt-dev
  libavcodec-dev libavutil-dev libswscale-dev libspandsp-dev libsdl2-dev
  libx11-dev libgtk-3-dev libcairo2-dev libpango1.0-dev libwebkit2gtk-4.1-dev
  fonts-wqy-microhei
)
# npm fetches the map pages' drawing library (resources/map/package-lock.json);
# a nodesource nodejs already bundles npm, and Debian's npm would clash with it.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
