#!/usr/bin/python3
"""The picture check on a copy of images/ with pictures changed, missing,
added and re-encoded."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, PngImagePlugin

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_images.py")
IMAGES = os.path.join(HERE, "..", "..", "images")


def check(folder):
    result = subprocess.run([sys.executable, CHECK, folder], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class CheckImagesTest(unittest.TestCase):
    def test_names_each_picture_that_does_not_match(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in os.listdir(IMAGES):
                shutil.copy(os.path.join(IMAGES, name), folder)
            # one pixel of a tool picture and of one size of an icon
            with Image.open(os.path.join(folder, "save1.gif")) as img:
                img.load()
                changed = img.convert("RGBA")
            changed.putpixel((8, 8), (255, 0, 255, 255))
            changed.save(os.path.join(folder, "save1.gif"))
            with Image.open(os.path.join(folder, "key.ico")) as img:
                img.size = (32, 32)
                big = img.convert("RGBA")
            big.putpixel((0, 0), (255, 0, 255, 255))
            big.save(os.path.join(folder, "key.ico"), sizes=[(16, 16), (32, 32)])
            os.remove(os.path.join(folder, "print1.gif"))
            shutil.copy(os.path.join(IMAGES, "varn.png"), os.path.join(folder, "stray.png"))
            # the same pixels with a text chunk more: not a fault
            with Image.open(os.path.join(IMAGES, "preview.png")) as img:
                info = PngImagePlugin.PngInfo()
                info.add_text("Software", "another encoder")
                img.save(os.path.join(folder, "preview.png"), pnginfo=info)

            code, out = check(folder)

        self.assertEqual(code, 1, out)
        for line in ("differs from what make_images.py draws: images/save1.gif",
                     "differs from what make_images.py draws: images/key.ico",
                     "drawn by make_images.py but not in images/: print1.gif",
                     "in images/ but not drawn by make_images.py: stray.png",
                     "same pixels, other bytes: images/preview.png",
                     "4 picture(s) do not match"):
            self.assertIn(line, out)
        self.assertNotIn("images/varn.png", out)


if __name__ == "__main__":
    unittest.main()
