#!/usr/bin/env bash
# Renders the artwork: res/sprite.svg -> res/sprite.png (656 x 608 RGBA, the sheet the app decodes on
# a 1x screen) and res/sprite@2x.png, res/sprite@3x.png (the same sheet at 1312 x 1216 and 1968 x 1824,
# decoded instead on a 2x and a 3x screen, so the artwork is drawn from the vectors at every scale),
# and the application icon (the "app-icon" group of the same SVG) -> res/icons/hicolor/*/apps/zanifon.*.
# Needs rsvg-convert (Debian: librsvg2-bin) and optipng. Run from anywhere; the PNGs are committed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
svg="$root/res/sprite.svg"
icons="$root/res/icons/hicolor"

command -v rsvg-convert >/dev/null || { echo "render-sprite: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }
command -v optipng >/dev/null || { echo "render-sprite: optipng not found (apt-get install optipng)" >&2; exit 1; }

rsvg-convert --format=png --width=656 --height=608 "$svg" -o "$root/res/sprite.png"
# The larger sheets are decoded while the window opens: stored without PNG row filters (-f0), which
# halves their decoding time (and here makes them smaller too), losslessly and still 8-bit RGBA
# (-nb -nc -np keep the bit depth, colour type and no palette). The 1x sheet stays as rsvg-convert
# writes it.
for scale in 2 3; do
  rsvg-convert --format=png --width=$((656 * scale)) --height=$((608 * scale)) "$svg" -o "$root/res/sprite@${scale}x.png"
  optipng -quiet -nb -nc -np -f0 -zc9 -zm8-9 -zs0-3 "$root/res/sprite@${scale}x.png"
done

for size in 16 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --format=png --export-id=app-icon --width="$size" --height="$size" "$svg" \
    -o "$icons/${size}x${size}/apps/zanifon.png"
done
mkdir -p "$icons/scalable/apps"
rsvg-convert --format=svg --export-id=app-icon "$svg" -o "$icons/scalable/apps/zanifon.svg"

# Each sheet must decode to exactly its size (the app takes a variant only at exactly 2 or 3 times the
# sheet's size), 8-bit RGBA. IHDR: width, height (32 bits each), bit depth 8, colour type 6.
check() {
  local file=$1 width=$2 height=$3 want header
  want="$(printf '%08x%08x0806' "$width" "$height")"
  header="$(od -An -tx1 -j16 -N10 "$root/res/$file" | tr -d ' \n')"
  if [ "$header" != "$want" ]; then
    echo "render-sprite: res/$file is not $width x $height RGBA (IHDR $header)" >&2
    exit 1
  fi
}
check sprite.png 656 608
check sprite@2x.png 1312 1216
check sprite@3x.png 1968 1824
echo "rendered res/sprite.png, res/sprite@2x.png, res/sprite@3x.png and res/icons/hicolor"
