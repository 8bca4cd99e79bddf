#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zanifon need.
# --test adds what the tests use, --bench the peers of the benchmarks. Runs apt-get only for what
# is missing, through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev
  libpng-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
  libsqlite3-dev libsndfile1-dev libsoxr-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin optipng sox time
)
for option in "$@"; do
  case $option in
    # What the tests use (the window test's screenshots with xwd from x11-apps, pitch with aubio, the
    # content database with sqlite3, xwininfo from x11-utils and the core fonts of SDL's message boxes
    # under Xvfb), with the checkers of the desktop entry, the AppStream metainfo and the manual page,
    # and clang with its libFuzzer runtime for the fuzz targets.
    --test) packages+=(xvfb xdotool x11-apps x11-utils xfonts-base espeak-ng aubio-tools sqlite3
      desktop-file-utils appstream man-db groff-base clang libclang-rt-14-dev) ;;
    # The peers bench/render_vs_peers.sh times zanifon against (it skips a missing one).
    --bench) packages+=(xvfb espeak-ng soundstretch rubberband-cli) ;;
    *) echo "setup-deps: unknown option '$option' (--test, --bench)" >&2; exit 1 ;;
  esac
done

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
