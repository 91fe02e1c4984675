#!/usr/bin/python3
"""Checks that images/ holds exactly what make_images.py draws.

Runs make_images.py into a temporary folder and compares each picture with
the one of the same name in images/: byte for byte, and where the bytes
differ, pixel for pixel (every frame and size, colours with transparency),
so that a picture encoded differently but looking the same passes. Fails
naming every picture that differs, that images/ lacks, or that images/ holds
and the script does not draw.

    /usr/bin/python3 tools/images/check_images.py [images folder]

Needs what make_images.py needs: Pillow (python3-pil) and the fonts of
scripts/install-deps.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "make_images.py")


def frames(path):
    """Every frame or size of a picture as (size, RGBA bytes)."""
    from PIL import Image, ImageSequence

    with Image.open(path) as img:
        if img.format == "ICO":
            sizes = sorted(img.info.get("sizes", {img.size}))
            out = []
            for size in sizes:
                img.size = size
                out.append((size, img.convert("RGBA").tobytes()))
            return out
        return [(frame.size, frame.convert("RGBA").tobytes()) for frame in ImageSequence.Iterator(img)]


def same_pixels(a, b):
    try:
        return frames(a) == frames(b)
    except Exception:  # a file Pillow cannot read is not the same picture
        return False


def versions():
    from PIL import __version__, features

    return f"Pillow {__version__}, FreeType {features.version('freetype2')}"


def main(argv):
    images = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "images"))
    with tempfile.TemporaryDirectory(prefix="varn-images-") as drawn:
        made = subprocess.run([sys.executable, MAKE, drawn], capture_output=True, text=True)
        if made.returncode != 0:
            print(f"make_images.py failed ({made.returncode}):\n{made.stdout}{made.stderr}")
            return 1
        ours = set(os.listdir(drawn))
        committed = set(f for f in os.listdir(images) if not f.startswith("."))

        differ, encoded = [], []
        for name in sorted(ours & committed):
            a, b = os.path.join(drawn, name), os.path.join(images, name)
            with open(a, "rb") as fa, open(b, "rb") as fb:
                if fa.read() == fb.read():
                    continue
            (encoded if same_pixels(a, b) else differ).append(name)

    faults = 0
    for name in differ:
        print(f"differs from what make_images.py draws: images/{name}")
    for name in sorted(ours - committed):
        print(f"drawn by make_images.py but not in images/: {name}")
    for name in sorted(committed - ours):
        print(f"in images/ but not drawn by make_images.py: {name}")
    faults = len(differ) + len(ours ^ committed)
    for name in encoded:
        print(f"same pixels, other bytes: images/{name}")
    if faults:
        print(f"{faults} picture(s) do not match ({versions()}); run tools/images/make_images.py "
              "and commit what it writes, or mend the script")
        return 1
    print(f"images/ matches make_images.py: {len(ours)} pictures ({versions()})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
