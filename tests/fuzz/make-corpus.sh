#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/<target>/): a few small valid inputs
# of each kind, as far apart as the reader's paths are. Run once; the corpus is committed. Needs sox
# and python3.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus
rm -rf "$out"
mkdir -p "$out"/{sound_file,layout,png_reader,save_name,wav_duration}

# Sound files: 5 ms of a tone in the formats libsndfile reads, at several rates and widths; the first
# is the render's pass-through format.
tone() { sox -q -n "$@" synth 0.005 sine 440 vol 0.5; }
s="$out/sound_file"
tone -r 22050 -c 1 -b 16 "$s/mono-22050-pcm16.wav"
tone -r 44100 -c 2 -b 8 -e unsigned-integer "$s/stereo-44100-u8.wav"
tone -r 8000 -c 1 -b 32 -e floating-point "$s/mono-8000-float.wav"
tone -r 48000 -c 3 -b 24 "$s/three-48000-pcm24.wav"
tone -r 22050 -c 1 -b 16 "$s/aiff.aiff"
tone -r 11025 -c 1 -e u-law "$s/ulaw.au"
tone -r 22050 -c 1 -b 16 "$s/flac.flac"
tone -r 22050 -c 2 -b 16 "$s/wave64.w64"
tone -r 16000 -c 1 -b 16 "$s/nist.sph"
tone -r 22050 -c 1 -b 16 "$s/caf.caf"
tone -r 8000 -c 1 -b 8 -e unsigned-integer "$s/voc.voc"
tone -r 22050 -c 1 -b 16 "$s/ircam.sf"
tone -r 8000 -c 1 -e a-law "$s/alaw.wav"
tone -r 22050 -c 1 -e ima-adpcm "$s/ima-adpcm.wav"

# Layouts: the app's own, and the smallest of each kind.
cp ../../res/layouts/*.res "$out/layout/"
printf 'form 0 0 240 400\n' > "$out/layout/form-only.res"
printf 'popup 1 2 100 50 "T\\n\\"q\\""\nEditField f 0 0 10 10 "x" limit=3\nButton b 0 10 10 10 enter escape\n' > "$out/layout/popup-options.res"

# PNG files: each colour type, bit depths, a palette with transparency, Adam7 interlacing.
python3 - "$out/png_reader" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
def png(name, w, h, depth, ctype, rows, extra=b"", interlace=0):
    raw = b"".join(b"\x00" + r for r in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    data += extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(f"{out}/{name}.png", "wb").write(data)
png("rgba-2x2", 2, 2, 8, 6, [b"\xff\x00\x00\xff\x00\xff\x00\x80", b"\x00\x00\xff\x00\xff\xff\xff\xff"])
png("rgb-3x1", 3, 1, 8, 2, [b"\x10\x20\x30\x40\x50\x60\x70\x80\x90"])
png("gray-1bit-8x2", 8, 2, 1, 0, [b"\xa5", b"\x5a"])
png("gray-alpha-16bit-1x1", 1, 1, 16, 4, [b"\x12\x34\xff\xff"])
png("palette-trns-4x1", 4, 1, 2, 3, [b"\x1b"],
    chunk(b"PLTE", b"\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff") + chunk(b"tRNS", b"\x00\x80"))
# Interlaced 3x3 gray: the rows of the passes that hold pixels (1, 4, 5, 6, 7), each with its filter
# byte.
data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 3, 8, 0, 0, 0, 1))
data += chunk(b"IDAT", zlib.compress(b"\x00\x11" + b"\x00\x22" + b"\x00\x33\x44" + b"\x00\x55" + b"\x00\x66"
                                      + b"\x00\x77\x88\x99")) + chunk(b"IEND", b"")
open(f"{out}/gray-interlaced-3x3.png", "wb").write(data)
PY

# Save names: an ordinary one, one at the length limit, and some the check refuses.
n="$out/save_name"
printf 'my voice' > "$n/plain"
printf '%0251d' 0 > "$n/longest"
printf '../escape' > "$n/dots"
printf 'a\001b' > "$n/control"
printf '\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80' > "$n/utf8"
printf '\xff\xfe' > "$n/invalid-utf8"

# WAV files for the duration walker: plain, with a chunk before the data, with an odd-sized chunk,
# cut short, and with the data before its format.
python3 - "$out/wav_duration" <<'PY'
import struct, sys
out = sys.argv[1]
def ck(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\x00" if len(body) % 2 else b"")
fmt = ck(b"fmt ", struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16))
def wav(name, *chunks, cut=None):
    body = b"WAVE" + b"".join(chunks)
    data = b"RIFF" + struct.pack("<I", len(body)) + body
    open(f"{out}/{name}.wav", "wb").write(data[:cut] if cut else data)
wav("plain", fmt, ck(b"data", b"\x01\x00" * 50))
wav("list-first", ck(b"LIST", b"INFOISFT\x04\x00\x00\x00zan\x00"), fmt, ck(b"data", b"\x02\x00" * 20))
wav("odd-chunk", fmt, ck(b"junk", b"abc"), ck(b"data", b"\x03\x00" * 10))
wav("cut-short", fmt, ck(b"data", b"\x04\x00" * 100), cut=80)
wav("data-first", ck(b"data", b"\x05\x00" * 10), fmt)
PY
