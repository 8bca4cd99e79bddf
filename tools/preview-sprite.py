#!/usr/bin/env python3
"""Composes mock-ups of the main screen from res/sprite.png, to look at the artwork in place.

Not the app's renderer: it lays the sheet's pieces on a 240 x 400 picture in the order and at the
spots the screen drawing uses, and renders each state at 1x and 2x (nearest neighbour, as the window
scales) with rsvg-convert.

    tools/preview-sprite.py [OUT_DIR]        (default: /tmp/zanifon-preview)
"""
import math
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHEET = os.path.join(ROOT, "res", "sprite.png")


def piece(sx, sy, w, h, dx, dy):
    """A sheet rectangle copied 1:1 to a screen spot."""
    return (f'<svg x="{dx}" y="{dy}" width="{w}" height="{h}" viewBox="{sx} {sy} {w} {h}">'
            f'<image xlink:href="sprite.png" width="656" height="608" image-rendering="optimizeSpeed"/></svg>')


def number(text, large, pen_x, pen_y):
    """Digits right-aligned on a pen point, lowest digit rightmost."""
    out = []
    for ch in reversed(text):
        d = ord(ch) - 48
        if large:
            out.append(piece(623, 61 * d, 33, 54, pen_x - 33, pen_y - 54))
            pen_x -= 33
        else:
            k = min(max(d - 1, 0), 4)
            out.append(piece(324, 400 + 25 * k, 17, 24, pen_x - 17, pen_y - 24))
            pen_x -= 17
    return out


def waveform():
    """A made-up speech-like strip in white on the display background, like the recording's strip."""
    pts = []
    for x in range(161):
        env = max(0.0, math.sin(x / 160 * math.pi * 3.2)) ** 0.7 * (0.85 if x < 110 else 0.5)
        y = 39 - env * 34 * math.sin(x * 1.7) * (0.6 + 0.4 * math.sin(x * 0.37))
        pts.append(f"{x + 0.5:.1f},{y:.1f}")
    return (piece(272, 2, 161, 77, 70, 35) +
            f'<polyline transform="translate(70,35)" points="{" ".join(pts)}" fill="none" '
            f'stroke="#FFFFFF" stroke-width="1"/>')


def screen(recording=False, playing=False, wave=False, tick=30, effect=0, volume=3,
           panel=False, pressed=(), held_level=None):
    busy = recording or playing
    p = [piece(0, 0, 240, 400, 0, 0)]
    p.append(piece(240, 374, 127, 18, 62 if busy else 11, 364))
    p.append(piece(240, 0, 194, 81, 38, 33))
    if wave:
        p.append(waveform())
    elif recording:
        w = 48 if tick % 2 else 33
        p.append(piece(361, 352, w, 21, 115, 63))
    else:
        p.append(piece(240, 352, 121, 21, 85, 63))
    p.append(piece(0, 547, 193, 41, 38, 33))
    if recording:
        p.append(piece(435, 444, 108, 70, 15, 155))
        p += number(str(tick), True, 200, 217)
    if playing:
        p.append(piece(435, 512, 87, 60, 33, 160))
        p += number(str(tick), True, 200, 217)
    # buttons in list order
    x = 147 if recording else 0
    p.append(piece(x, 473 if "record" in pressed else 400, 73, 73, 2, 38))
    if not recording:
        x = 147 if playing else 73
        p.append(piece(x, 473 if "play" in pressed else 400, 73, 73, 2, 280))
        p.append(piece(220, 452 if "save" in pressed else 400, 52, 52, 172, 294))
    if not busy:
        p.append(piece(220, 544 if "about" in pressed else 504, 85, 40, 152, 355))
        for i, (sy, dx) in enumerate(((0, -5), (148, 73), (296, 151))):
            p.append(piece(529 if effect == i + 1 else 435, sy, 94, 148, dx, 114))
    if not recording:
        if panel:
            p.append('<rect x="88.5" y="127.5" width="71" height="224" rx="5" fill="#FF8200" '
                     'stroke="#FFFFFF" stroke-width="1"/>')
        p.append(piece(272, 452 if panel else 400, 52, 52, 98, 294))
    if panel:
        for level in range(5, 0, -1):
            y = 137 + 30 * (5 - level)
            if level == volume:
                p.append(f'<rect x="89" y="{y}" width="70" height="30" fill="#FFFFFF"/>')
            if level == held_level:
                p.append(f'<rect x="89" y="{y}" width="70" height="30" fill="#C8C8C8"/>')
            p += number(str(level), False, 130, y + 25)
    if not recording:
        p += number(str(volume), False, 139, 331)
    return p


STATES = {
    "idle": dict(),
    "idle-chosen": dict(wave=True, effect=1, pressed=("record", "save")),
    "recording": dict(recording=True, tick=27),
    "recording-even": dict(recording=True, tick=8),
    "playing": dict(playing=True, wave=True, tick=5, effect=2, pressed=("play",)),
    "volume": dict(wave=True, effect=3, volume=3, panel=True, held_level=4),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/zanifon-preview"
    os.makedirs(out, exist_ok=True)
    # rsvg-convert only loads images that lie beside (or below) the SVG that references them
    shutil.copyfile(SHEET, os.path.join(out, "sprite.png"))
    head = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="{w}" height="{h}" shape-rendering="crispEdges">')
    for name, state in STATES.items():
        one = os.path.join(out, f"{name}-1x.png")
        src = os.path.join(out, f"{name}.svg")
        with open(src, "w") as f:
            f.write(head.format(w=240, h=400) + "".join(screen(**state)) + "</svg>")
        subprocess.run(["rsvg-convert", src, "-o", one], check=True)
        two = os.path.join(out, f"{name}-2x.svg")
        with open(two, "w") as f:
            f.write(head.format(w=480, h=800) + f'<image xlink:href="{name}-1x.png" width="480" height="800" '
                    'image-rendering="optimizeSpeed"/></svg>')
        subprocess.run(["rsvg-convert", two, "-o", os.path.join(out, f"{name}-2x.png")], check=True)
    # all states side by side at 1x, for a quick look
    names = list(STATES)
    with open(os.path.join(out, "all.svg"), "w") as f:
        f.write(head.format(w=250 * len(names), h=400))
        for i, name in enumerate(names):
            f.write(f'<image x="{250 * i}" xlink:href="{name}-1x.png" '
                    'width="240" height="400"/>')
        f.write("</svg>")
    subprocess.run(["rsvg-convert", os.path.join(out, "all.svg"), "-o", os.path.join(out, "all.png")],
                   check=True)
    print(out)


if __name__ == "__main__":
    main()
