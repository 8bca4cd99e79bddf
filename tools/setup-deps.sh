#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zanifon need.
# Runs apt-get only for what is missing, through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libfontconfig-dev fonts-dejavu-core
  libsqlite3-dev libsndfile1-dev libsamplerate0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin sox time
)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xdotool espeak-ng)
  # The checkers of the desktop entry, the AppStream metainfo and the manual page.
  packages+=(desktop-file-utils appstream man-db groff-base)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
