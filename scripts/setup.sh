#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Runs as root on a fresh Debian 12 machine; does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  librsvg2-dev libfontconfig-dev fonts-wqy-microhei libpixman-1-dev
  libcurl4-openssl-dev libssl-dev libsqlite3-dev libqrencode-dev libpng-dev libjpeg-dev
  nlohmann-json3-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zbar-tools curl librsvg2-bin xvfb xdotool
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
