#!/usr/bin/env bash
# Renders the artwork: res/sprite.svg -> res/sprite.png (656 x 608 RGBA, the sheet the app decodes),
# and the application icon (the "app-icon" group of the same SVG) -> res/icons/hicolor/*/apps/zanifon.*.
# Needs rsvg-convert (Debian: librsvg2-bin). Run from anywhere; the PNGs are committed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
svg="$root/res/sprite.svg"
icons="$root/res/icons/hicolor"

command -v rsvg-convert >/dev/null || { echo "render-sprite: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }

rsvg-convert --format=png --width=656 --height=608 "$svg" -o "$root/res/sprite.png"

for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --format=png --export-id=app-icon --width="$size" --height="$size" "$svg" \
    -o "$icons/${size}x${size}/apps/zanifon.png"
done
mkdir -p "$icons/scalable/apps"
rsvg-convert --format=svg --export-id=app-icon "$svg" -o "$icons/scalable/apps/zanifon.svg"

# The sheet must decode to exactly this size, with an alpha channel.
header="$(od -An -tx1 -j16 -N10 "$root/res/sprite.png" | tr -d ' \n')"
if [ "$header" != "00000290000002600806" ]; then
  echo "render-sprite: res/sprite.png is not 656 x 608 RGBA (IHDR $header)" >&2
  exit 1
fi
echo "rendered res/sprite.png and res/icons/hicolor"
