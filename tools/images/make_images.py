#!/usr/bin/python3
"""Draws the pictures of images/: tool pictures in their states, icons,
cursors, the graph gallery, the division pictures and the background.

The build never runs this; its outputs are committed. Run it again after a
change and commit what it writes:

    /usr/bin/python3 tools/images/make_images.py [output directory]

tools/images/check_images.py (a test) checks that images/ holds what this
script draws.

Needs Pillow (Debian: python3-pil) and the fonts of scripts/install-deps.

Tool pictures: a stem, the state digit and ".gif" -- 1 normal, 2 the pointer
over it (lighter, framed), 3 pressed (darker, sunken, the content one pixel
down and right), 4 disabled (grey), for the tools that can be disabled.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "images")

CJK_FONT = "/usr/share/fonts/truetype/arphic/uming.ttc"
SANS_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"

SS = 4  # supersampling of drawn shapes

# Colours
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
DARK = (64, 64, 64, 255)
NAVY = (0, 0, 128, 255)
BLUE = (30, 90, 200, 255)
SKY = (120, 170, 235, 255)
PALE = (225, 235, 250, 255)
GREEN = (30, 140, 60, 255)
LGREEN = (120, 200, 120, 255)
RED = (200, 30, 30, 255)
ORANGE = (240, 150, 30, 255)
YELLOW = (250, 215, 70, 255)
PAPER = (255, 255, 250, 255)
BROWN = (150, 100, 50, 255)
NONE = (0, 0, 0, 0)


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


# ---------------------------------------------------------------------------
# Drawing helpers. Icons are drawn in a 16 x 16 design space on a canvas
# SS times the target size, then reduced.

class Pen:
    def __init__(self, size):
        self.size = size
        self.k = size * SS / 16.0
        self.img = Image.new("RGBA", (size * SS, size * SS), NONE)
        self.d = ImageDraw.Draw(self.img)

    def p(self, *xy):
        return [v * self.k for v in xy]

    def w(self, width):
        return max(1, int(round(width * self.k)))

    def rect(self, x1, y1, x2, y2, fill=None, outline=None, width=1):
        self.d.rectangle(self.p(x1, y1, x2, y2), fill=fill, outline=outline, width=self.w(width) if outline else 0)

    def ellipse(self, x1, y1, x2, y2, fill=None, outline=None, width=1):
        self.d.ellipse(self.p(x1, y1, x2, y2), fill=fill, outline=outline, width=self.w(width) if outline else 0)

    def line(self, points, fill=BLACK, width=1):
        self.d.line(self.p(*points), fill=fill, width=self.w(width))

    def poly(self, points, fill=None, outline=None):
        self.d.polygon(self.p(*points), fill=fill, outline=outline)

    def pie(self, x1, y1, x2, y2, start, end, fill=None, outline=None):
        self.d.pieslice(self.p(x1, y1, x2, y2), start, end, fill=fill, outline=outline)

    def arc(self, x1, y1, x2, y2, start, end, fill=BLACK, width=1):
        self.d.arc(self.p(x1, y1, x2, y2), start, end, fill=fill, width=self.w(width))

    def text(self, x, y, s, size, fill=BLACK, path=SANS_BOLD):
        f = font(path, max(1, int(size * self.k)))
        self.d.text(self.p(x, y), s, font=f, fill=fill)

    def done(self):
        return self.img.resize((self.size, self.size), Image.LANCZOS)


def page(pen, x1=3, y1=1, x2=13, y2=15, fill=PAPER):
    pen.poly([x1, y1, x2 - 3, y1, x2, y1 + 3, x2, y2, x1, y2], fill=fill, outline=DARK)
    pen.line([x1, y1, x2 - 3, y1, x2, y1 + 3, x2, y2, x1, y2, x1, y1], fill=DARK, width=0.8)
    pen.line([x2 - 3, y1, x2 - 3, y1 + 3, x2, y1 + 3], fill=DARK, width=0.8)


def text_lines(pen, x1, x2, ys, colour=GREY):
    for y in ys:
        pen.line([x1, y, x2, y], fill=colour, width=0.9)


def arrow_right(pen, x, y, length, colour, head=3, width=1.6):
    pen.line([x, y, x + length - head, y], fill=colour, width=width)
    pen.poly([x + length - head - 0.5, y - head, x + length, y, x + length - head - 0.5, y + head], fill=colour)


def arrow_left(pen, x, y, length, colour, head=3, width=1.6):
    pen.line([x + head, y, x + length, y], fill=colour, width=width)
    pen.poly([x + head + 0.5, y - head, x, y, x + head + 0.5, y + head], fill=colour)


def arrow_down(pen, x, y, length, colour, head=3, width=1.6):
    pen.line([x, y, x, y + length - head], fill=colour, width=width)
    pen.poly([x - head, y + length - head - 0.5, x, y + length, x + head, y + length - head - 0.5], fill=colour)


def arrow_up(pen, x, y, length, colour, head=3, width=1.6):
    pen.line([x, y + head, x, y + length], fill=colour, width=width)
    pen.poly([x - head, y + head + 0.5, x, y, x + head, y + head + 0.5], fill=colour)


def magnifier(pen, cx=6.5, cy=6.5, r=4.5, glass=PALE):
    pen.ellipse(cx - r, cy - r, cx + r, cy + r, fill=glass, outline=DARK, width=1.4)
    pen.line([cx + r * 0.7, cy + r * 0.7, 15, 15], fill=BROWN, width=2.6)


def person(pen, cx, top, scale, colour, skin=(250, 210, 170, 255)):
    s = scale
    pen.ellipse(cx - 2 * s, top, cx + 2 * s, top + 4 * s, fill=skin, outline=DARK, width=0.5)
    pen.pie(cx - 4 * s, top + 4.5 * s, cx + 4 * s, top + 12.5 * s, 180, 360, fill=colour, outline=DARK)


def printer(pen):
    pen.rect(4, 1.5, 12, 7, fill=PAPER, outline=DARK, width=0.8)
    pen.rect(1.5, 6, 14.5, 12, fill=LIGHT, outline=DARK, width=0.9)
    pen.rect(4, 10, 12, 14.5, fill=PAPER, outline=DARK, width=0.8)
    text_lines(pen, 5, 11, [11.8, 13.2])
    pen.ellipse(12, 7.5, 13.4, 8.9, fill=LGREEN)


def floppy(pen, body=BLUE):
    pen.poly([1.5, 1.5, 13, 1.5, 14.5, 3, 14.5, 14.5, 1.5, 14.5], fill=body, outline=NAVY)
    pen.rect(4, 1.5, 12, 6.5, fill=WHITE, outline=NAVY, width=0.6)
    pen.rect(9.5, 2.3, 11, 5.8, fill=body)
    pen.rect(3.5, 9, 12.5, 14.5, fill=LIGHT, outline=NAVY, width=0.6)


# ---------------------------------------------------------------------------
# The 16 x 16 tool icons.

def ic_files(pen):
    pen.poly([1, 4, 6, 4, 7.5, 5.5, 15, 5.5, 15, 14, 1, 14], fill=YELLOW, outline=BROWN)
    pen.line([1, 4, 6, 4, 7.5, 5.5, 15, 5.5, 15, 14, 1, 14, 1, 4], fill=BROWN, width=0.8)
    pen.poly([1, 14, 3, 8, 16, 8, 15, 14], fill=(255, 235, 140, 255))
    pen.line([1, 14, 3, 8, 16, 8, 15, 14], fill=BROWN, width=0.8)


def ic_print(pen):
    printer(pen)


def ic_query(pen):
    page(pen, 1, 1, 11, 14)
    text_lines(pen, 3, 8, [5, 7, 9])
    magnifier(pen, 9.5, 9.5, 3.5)


def ic_sort(pen):
    pen.text(0.5, -0.5, "A", 7, fill=NAVY)
    pen.text(0.5, 7.5, "Z", 7, fill=RED)
    arrow_down(pen, 12, 1, 14, GREEN, head=3, width=1.8)


def ic_column(pen):
    pen.rect(1, 2, 15, 14, fill=WHITE, outline=DARK, width=0.9)
    pen.rect(1, 2, 15, 5, fill=SKY, outline=DARK, width=0.9)
    for x in (5.7, 10.3):
        pen.line([x, 2, x, 14], fill=DARK, width=0.8)
    pen.rect(5.7, 5, 10.3, 14, fill=(255, 240, 180, 255), outline=DARK, width=0.8)


def ic_font(pen):
    pen.text(0, -1, "A", 12, fill=NAVY, path=SERIF_BOLD)
    pen.text(8.5, 3.5, "a", 10, fill=RED, path=SERIF_BOLD)


def ic_rowheight(pen):
    pen.rect(1, 2, 10, 14, fill=WHITE, outline=DARK, width=0.9)
    for y in (5, 8, 11):
        pen.line([1, y, 10, y], fill=DARK, width=0.8)
    arrow_up(pen, 13, 1, 7, BLUE, head=2.5, width=1.4)
    arrow_down(pen, 13, 8, 7, BLUE, head=2.5, width=1.4)


def ic_zoom(pen):
    magnifier(pen)
    pen.line([4, 6.5, 9, 6.5], fill=NAVY, width=1.4)
    pen.line([6.5, 4, 6.5, 9], fill=NAVY, width=1.4)


def ic_out(pen):
    pen.rect(1, 1, 11, 14, fill=(235, 250, 235, 255), outline=GREEN, width=1)
    for y in (4.5, 8, 11.5):
        pen.line([1, y, 11, y], fill=GREEN, width=0.6)
    pen.line([5, 1, 5, 14], fill=GREEN, width=0.6)
    pen.text(2.2, 2.5, "X", 7, fill=GREEN)
    arrow_right(pen, 8, 11, 8, BLUE, head=3, width=1.8)


def ic_add(pen):
    page(pen)
    pen.ellipse(6.5, 6.5, 15.5, 15.5, fill=GREEN)
    pen.line([8.3, 11, 13.7, 11], fill=WHITE, width=1.6)
    pen.line([11, 8.3, 11, 13.7], fill=WHITE, width=1.6)


def ic_insert(pen):
    pen.rect(4, 1, 15, 15, fill=WHITE, outline=DARK, width=0.9)
    for y in (4.5, 8, 11.5):
        pen.line([4, y, 15, y], fill=DARK, width=0.7)
    pen.rect(4, 8, 15, 11.5, fill=(255, 240, 180, 255), outline=DARK, width=0.7)
    arrow_right(pen, 0, 9.75, 6, GREEN, head=2.8, width=1.6)


def ic_delete(pen):
    page(pen)
    pen.line([5.5, 5.5, 14.5, 14.5], fill=RED, width=2.6)
    pen.line([14.5, 5.5, 5.5, 14.5], fill=RED, width=2.6)


def ic_save(pen):
    floppy(pen)


def ic_first(pen):
    pen.rect(2, 3, 3.8, 13, fill=BLUE)
    pen.poly([4.5, 8, 10, 3, 10, 13], fill=BLUE)
    pen.poly([9.5, 8, 15, 3, 15, 13], fill=BLUE)


def ic_prior(pen):
    pen.poly([3, 8, 12, 2.5, 12, 13.5], fill=BLUE)


def ic_next(pen):
    pen.poly([13, 8, 4, 2.5, 4, 13.5], fill=BLUE)


def ic_last(pen):
    pen.poly([11.5, 8, 6, 3, 6, 13], fill=BLUE)
    pen.poly([6.5, 8, 1, 3, 1, 13], fill=BLUE)
    pen.rect(12.2, 3, 14, 13, fill=BLUE)


def ic_clean(pen):
    pen.poly([2, 10, 8, 3, 14, 8, 8, 15], fill=(240, 140, 160, 255), outline=DARK)
    pen.poly([2, 10, 5, 6.5, 11, 11.5, 8, 15], fill=(90, 120, 220, 255), outline=DARK)
    pen.line([9, 15, 15, 15], fill=GREY, width=1)


TOOLS = {
    # stem: (icon, caption, width in pixels, states)
    "files": (ic_files, "文件", 64, 3),
    "print": (ic_print, "打印", 52, 3),
    "query": (ic_query, "查询", 55, 3),
    "sort": (ic_sort, "排序", 53, 3),
    "column": (ic_column, "显示列", 65, 3),
    "font": (ic_font, "字体", 54, 3),
    "rowheight": (ic_rowheight, "行高", 53, 3),
    "zoom": (ic_zoom, "缩放", 55, 3),
    "out": (ic_out, "导出", 54, 3),
    "add": (ic_add, "增加", 54, 4),
    "insert": (ic_insert, "插入", 54, 4),
    "delete": (ic_delete, "删除", 55, 4),
    "save": (ic_save, "保存", 55, 4),
    "first": (ic_first, "首页", 43, 3),
    "prior": (ic_prior, "上页", 43, 3),
    "next": (ic_next, "下页", 43, 3),
    "last": (ic_last, "尾页", 43, 3),
}

TOOL_HEIGHT = 22


def icon(fn, size=16):
    pen = Pen(size)
    fn(pen)
    return pen.done()


def greyed(img):
    """The disabled look: the picture in light greys with a white shadow."""
    alpha = img.getchannel("A").point(lambda a: 255 if a >= 110 else 0)
    grey = img.convert("L").point(lambda v: 120 + v * 110 // 255)
    shape = Image.merge("RGBA", (grey, grey, grey, alpha))
    out = Image.new("RGBA", img.size, NONE)
    out.paste(Image.new("RGBA", img.size, WHITE), (1, 1), alpha)
    out.alpha_composite(shape)
    return out


def tool_picture(stem, state):
    fn, caption, width, _ = TOOLS[stem]
    content = Image.new("RGBA", (width, TOOL_HEIGHT), NONE)
    narrow = width < 48
    content.alpha_composite(icon(fn), (1 if narrow else 3, 3))
    d = ImageDraw.Draw(content)
    d.fontmode = "1"
    f = font(CJK_FONT, 12)
    d.text((18 if narrow else 21, 5), caption, font=f, fill=BLACK)
    if stem == "files":
        d.polygon([(53, 9), (59, 9), (56, 13)], fill=BLACK)

    img = Image.new("RGBA", (width, TOOL_HEIGHT), NONE)
    d = ImageDraw.Draw(img)
    if state == 2:
        d.rectangle([0, 0, width - 1, TOOL_HEIGHT - 1], fill=(255, 246, 214, 255), outline=(49, 106, 197, 255))
        img.alpha_composite(content)
    elif state == 3:
        d.rectangle([0, 0, width - 1, TOOL_HEIGHT - 1], fill=(190, 200, 222, 255))
        d.line([(0, 0), (width - 1, 0)], fill=GREY)
        d.line([(0, 0), (0, TOOL_HEIGHT - 1)], fill=GREY)
        d.line([(0, TOOL_HEIGHT - 1), (width - 1, TOOL_HEIGHT - 1)], fill=WHITE)
        d.line([(width - 1, 0), (width - 1, TOOL_HEIGHT - 1)], fill=WHITE)
        shifted = Image.new("RGBA", img.size, NONE)
        shifted.alpha_composite(content, (1, 1))
        img.alpha_composite(shifted)
    elif state == 4:
        img = greyed(content)
    else:
        img.alpha_composite(content)
    return img


# ---------------------------------------------------------------------------
# Writers. GIF pictures keep one transparent colour; edges are decided at
# half opacity.

KEY = (255, 0, 255)


def save_gif(img, name):
    img = img.convert("RGBA")
    mask = img.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    rgb = Image.new("RGB", img.size, KEY)
    rgb.paste(img.convert("RGB"), (0, 0), mask)
    transparent = mask.getextrema()[0] == 0
    pal = rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
    path = os.path.join(OUT, name)
    if transparent:
        palette = pal.getpalette()
        index = None
        for i in range(len(palette) // 3):
            if tuple(palette[3 * i:3 * i + 3]) == KEY:
                index = i
                break
        pal.save(path, transparency=index) if index is not None else pal.save(path)
    else:
        pal.save(path)


def save_png(img, name):
    img.save(os.path.join(OUT, name), optimize=True)


def save_bmp(img, name, background=WHITE):
    flat = Image.new("RGB", img.size, background[:3])
    flat.paste(img.convert("RGB"), (0, 0), img.getchannel("A"))
    flat.save(os.path.join(OUT, name))


def save_ico(fn, name, sizes=(16, 32)):
    big = icon(fn, 64)
    big.save(os.path.join(OUT, name), sizes=[(s, s) for s in sizes])


# ---------------------------------------------------------------------------
# Icons of windows, cursors and small pictures.

def ic_key(pen):
    pen.ellipse(1, 1, 8, 8, fill=YELLOW, outline=BROWN, width=1)
    pen.ellipse(3.3, 3.3, 5.7, 5.7, fill=NONE, outline=BROWN, width=0.8)
    pen.poly([6.5, 6, 15, 14.5, 13.5, 15.5, 5.5, 7.5], fill=YELLOW, outline=BROWN)
    pen.line([11, 11, 9.5, 12.5], fill=BROWN, width=1.2)
    pen.line([13, 13, 11.5, 14.5], fill=BROWN, width=1.2)


def ic_move(pen):
    arrow_up(pen, 8, 0.5, 7, NAVY, head=2.6, width=1.4)
    arrow_down(pen, 8, 8.5, 7, NAVY, head=2.6, width=1.4)
    arrow_left(pen, 0.5, 8, 7, NAVY, head=2.6, width=1.4)
    arrow_right(pen, 8.5, 8, 7, NAVY, head=2.6, width=1.4)


def ic_dragrec(pen):
    for x1, y1, x2, y2 in ((4, 5, 15, 5), (15, 5, 15, 15), (15, 15, 4, 15), (4, 15, 4, 5)):
        steps = 6
        for i in range(steps):
            if i % 2 == 0:
                t1, t2 = i / steps, (i + 1) / steps
                pen.line([x1 + (x2 - x1) * t1, y1 + (y2 - y1) * t1, x1 + (x2 - x1) * t2, y1 + (y2 - y1) * t2], fill=DARK, width=0.9)
    pen.poly([0, 0, 0, 9, 2.3, 7, 4, 10.5, 5.5, 9.8, 3.8, 6.5, 6.5, 6.5], fill=WHITE, outline=BLACK)


def ic_user(pen):
    person(pen, 8, 1, 1.2, BLUE)


def ic_time(pen):
    pen.ellipse(1, 1, 15, 15, fill=WHITE, outline=NAVY, width=1.4)
    for i in range(12):
        a = math.radians(i * 30)
        pen.line([8 + 5.3 * math.sin(a), 8 - 5.3 * math.cos(a), 8 + 6.1 * math.sin(a), 8 - 6.1 * math.cos(a)], fill=DARK, width=0.6)
    pen.line([8, 8, 8, 3.5], fill=BLACK, width=1.1)
    pen.line([8, 8, 11.5, 9.5], fill=BLACK, width=1.1)


def ic_arrow(pen):
    pen.poly([4, 3, 12, 8, 4, 13], fill=BLACK)


def ic_help(pen):
    pen.ellipse(0.5, 0.5, 15.5, 15.5, fill=BLUE, outline=NAVY, width=0.6)
    pen.text(4.3, 0.8, "?", 12, fill=WHITE)


def ic_pim(pen):
    pen.rect(0.5, 0.5, 15.5, 15.5, fill=(40, 80, 160, 255), outline=NAVY, width=0.6)
    colours = [ORANGE, LGREEN, YELLOW, (240, 120, 140, 255)]
    for i, (cx, cy) in enumerate([(4.5, 4), (11.5, 4), (4.5, 10), (11.5, 10)]):
        person(pen, cx, cy - 2.6, 0.55, colours[i])
    pen.line([8, 1.5, 8, 14.5], fill=WHITE, width=0.6)
    pen.line([1.5, 8, 14.5, 8], fill=WHITE, width=0.6)


def ic_printer32(pen):
    printer(pen)


def portrait(size=32):
    pen = Pen(size)
    page(pen, 3.5, 0.5, 12.5, 15.5)
    pen.text(5.2, 3.5, "A", 7, fill=NAVY, path=SERIF_BOLD)
    return pen.done()


def landscape(size=32):
    pen = Pen(size)
    pen.poly([0.5, 3.5, 12.5, 3.5, 15.5, 6.5, 15.5, 12.5, 0.5, 12.5], fill=PAPER, outline=DARK)
    pen.line([0.5, 3.5, 12.5, 3.5, 15.5, 6.5, 15.5, 12.5, 0.5, 12.5, 0.5, 3.5], fill=DARK, width=0.8)
    pen.line([12.5, 3.5, 12.5, 6.5, 15.5, 6.5], fill=DARK, width=0.8)
    txt = Image.new("RGBA", (size * SS, size * SS), NONE)
    tp = ImageDraw.Draw(txt)
    tp.text((0, 0), "A", font=font(SERIF_BOLD, int(7 * pen.k)), fill=NAVY)
    txt = txt.crop(txt.getbbox()).rotate(90, expand=True)
    pen.img.alpha_composite(txt, (int(5 * pen.k), int(5.2 * pen.k)))
    return pen.done()


def page_sketch():
    """A printed page with its margin lines and a table: 99 x 130."""
    w, h = 99, 130
    img = Image.new("RGBA", (w, h), NONE)
    d = ImageDraw.Draw(img)
    d.rectangle([4, 2, w - 3, h - 1], fill=(90, 90, 90, 255))
    d.rectangle([1, 0, w - 6, h - 4], fill=WHITE, outline=BLACK)
    m = 12
    for x in (m, w - 6 - m):
        for y in range(1, h - 4, 4):
            d.line([(x, y), (x, y + 1)], fill=GREY)
    for y in (m, h - 4 - m):
        for x in range(2, w - 6, 4):
            d.line([(x, y), (x + 1, y)], fill=GREY)
    left, right, top = m + 4, w - 6 - m - 4, m + 5
    d.rectangle([left, top, right, top + 6], fill=(180, 200, 235, 255), outline=DARK)
    rows = 10
    for r in range(rows + 1):
        y = top + 6 + r * 7
        d.line([(left, y), (right, y)], fill=DARK)
    for x in (left, left + 18, left + 38, right):
        d.line([(x, top), (x, top + 6 + rows * 7)], fill=DARK)
    return img


# ---------------------------------------------------------------------------
# The division pictures: four rows of six students, dealt in a serpentine.

def division_picture(rows):
    w, h = 88, 135
    img = Image.new("RGBA", (w, h), WHITE)
    d = ImageDraw.Draw(img)
    small = font(SANS_BOLD, 8)
    col_x = [7 + i * 14.8 for i in range(6)]
    row_top = [4 + r * 33 for r in range(4)]
    centres = []
    for r, numbers in enumerate(rows):
        for c, n in enumerate(numbers):
            cx, top = col_x[c], row_top[r]
            colour = (60, 110, 210, 255) if r % 2 == 0 else (220, 110, 60, 255)
            d.ellipse([cx - 3, top, cx + 3, top + 6], fill=(250, 210, 170, 255), outline=DARK)
            d.pieslice([cx - 5, top + 7, cx + 5, top + 19], 180, 360, fill=colour, outline=DARK)
            d.rectangle([cx - 5, top + 13, cx + 5, top + 14], fill=colour)
            tw = d.textlength(str(n), font=small)
            d.text((cx - tw / 2, top + 17), str(n), font=small, fill=BLACK)
            centres.append((cx, top + 12))
    # The red line runs through the students in the order they are dealt:
    # along a row, down at its end, back along the next row.
    path = []
    for r in range(4):
        cells = list(range(5, -1, -1)) if r % 2 == 0 else list(range(6))
        for c in cells:
            path.append((col_x[c], row_top[r] + 11))
    d.line(path, fill=RED, width=1)
    return img


# ---------------------------------------------------------------------------
# The graph type gallery: six columns and three rows of graph icons on a
# grid that starts 25 units across and 30 down (in pixels 32 units = 7 and
# 4 units = 1), cells 287 x 308 units, with the caption of each cell where
# the gallery lays its highlight label.

GALLERY_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def ux(units):
    return units * 7.0 / 32.0


def uy(units):
    return units / 4.0


def gallery():
    w, h = 392, 248
    img = Image.new("RGB", (w, h), (192, 192, 192))
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    small = font(SANS_FONT, 9)
    bold = font(SANS_BOLD, 9)
    c_dark, c_white = (128, 128, 128), (255, 255, 255)
    s1, s2, s3 = (0, 0, 255), (255, 0, 0), (255, 255, 0)
    shade = {s1: (0, 0, 128), s2: (128, 0, 0), s3: (128, 128, 0)}

    def cell(col, row):
        x = ux(25 + 287 * (col - 1))
        y = uy(30 + 308 * (row - 1))
        return x, y, x + ux(287), y + uy(308)

    def frame(x1, y1, x2, y2, title):
        # an etched group frame with its title on the top edge
        d.rectangle([x1, y1, x2, y2], outline=c_dark)
        d.rectangle([x1 + 1, y1 + 1, x2 + 1, y2 + 1], outline=c_white)
        d.rectangle([x1, y1, x2, y2], outline=c_dark)
        tw = d.textlength(title, font=bold)
        d.rectangle([x1 + 6, y1 - 5, x1 + 10 + tw, y1 + 5], fill=(192, 192, 192))
        d.text((x1 + 8, y1 - 6), title, font=bold, fill=(0, 0, 0))

    # frames: 2D and 3D bands, then three groups of two
    g = [cell(c, r) for r in (1, 2, 3) for c in range(1, 7)]
    frame(int(g[0][0]) + 1, int(g[0][1]) + 6, int(g[5][2]) - 1, int(g[0][3]) - 3, "2D")
    frame(int(g[6][0]) + 1, int(g[6][1]) + 6, int(g[11][2]) - 1, int(g[6][3]) - 3, "3D")
    for i, title in enumerate(("Stacked", "Solid", "Stacked/Solid")):
        a, b = g[12 + 2 * i], g[13 + 2 * i]
        frame(int(a[0]) + 1, int(a[1]) + 6, int(b[2]) - 1, int(a[3]) - 3, title)

    def box(x1, y1, x2, y2, fill, depth=0):
        if depth:
            dk = shade.get(fill, (0, 0, 0))
            d.polygon([(x1, y1), (x1 + depth, y1 - depth), (x2 + depth, y1 - depth), (x2, y1)], fill=fill, outline=(0, 0, 0))
            d.polygon([(x2, y1), (x2 + depth, y1 - depth), (x2 + depth, y2 - depth), (x2, y2)], fill=dk, outline=(0, 0, 0))
        d.rectangle([x1, y1, x2, y2], fill=fill, outline=(0, 0, 0))

    def axes(x, y, solid=False):
        if solid:
            # a floor and a back wall behind the series
            d.polygon([(x, y + 30), (x + 5, y + 25), (x + 45, y + 25), (x + 40, y + 30)], fill=(255, 255, 255), outline=(0, 0, 0))
            d.line([(x + 5, y + 25), (x + 5, y - 3)], fill=(0, 0, 0))
        d.line([(x, y), (x, y + 30), (x + 42, y + 30)], fill=(0, 0, 0))

    def draw_icon(kind, x, y, band3d=False):
        # x, y: top-left of a 44 x 34 icon area
        if band3d and kind != "pie3d":
            axes(x, y, solid=True)
        if kind in ("area", "area3d"):
            axes(x, y)
            dep = 4 if kind == "area3d" else 0
            if dep:
                d.polygon([(x + 1 + dep, y + 29 - dep), (x + 1 + dep, y + 18 - dep), (x + 14 + dep, y + 8 - dep), (x + 27 + dep, y + 14 - dep), (x + 40 + dep, y + 4 - dep), (x + 40 + dep, y + 29 - dep)], fill=(128, 0, 0), outline=(0, 0, 0))
            d.polygon([(x + 1, y + 29), (x + 1, y + 18), (x + 14, y + 8), (x + 27, y + 14), (x + 40, y + 4), (x + 40, y + 29)], fill=s2, outline=(0, 0, 0))
            d.polygon([(x + 1, y + 29), (x + 1, y + 24), (x + 14, y + 19), (x + 27, y + 23), (x + 40, y + 17), (x + 40, y + 29)], fill=s1, outline=(0, 0, 0))
        elif kind in ("bar", "bar3d", "barstack", "bar3dobj", "barstack3dobj"):
            axes(x, y)
            dep = 3 if "3d" in kind else 0
            for i, length in enumerate((30, 20, 36)):
                top = y + 3 + i * 9
                if "stack" in kind:
                    box(x + 1, top, x + 1 + length * 0.6, top + 6, s1, dep)
                    box(x + 1 + length * 0.6, top, x + 1 + length, top + 6, s2, dep)
                else:
                    box(x + 1, top, x + 1 + length, top + 6, [s1, s2, s3][i], dep)
        elif kind in ("col", "col3d", "colstack", "col3dobj", "colstack3dobj"):
            axes(x, y)
            dep = 3 if "3d" in kind else 0
            for i, height in enumerate((18, 27, 12, 22)):
                left = x + 4 + i * 9
                if "stack" in kind:
                    box(left, y + 30 - height, left + 6, y + 30 - height * 0.45, s2, dep)
                    box(left, y + 30 - height * 0.45, left + 6, y + 29, s1, dep)
                else:
                    box(left, y + 30 - height, left + 6, y + 29, [s1, s2, s3, s1][i], dep)
        elif kind in ("line", "line3d"):
            axes(x, y)
            pts1 = [(x + 2, y + 22), (x + 14, y + 10), (x + 27, y + 17), (x + 40, y + 5)]
            pts2 = [(x + 2, y + 27), (x + 14, y + 22), (x + 27, y + 25), (x + 40, y + 15)]
            if kind == "line3d":
                for pts, col in ((pts1, s2), (pts2, s1)):
                    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                        d.polygon([(ax, ay), (bx, by), (bx + 4, by - 4), (ax + 4, ay - 4)], fill=col, outline=(0, 0, 0))
            else:
                d.line(pts1, fill=s2, width=2)
                d.line(pts2, fill=s1, width=2)
        elif kind in ("pie", "pie3d"):
            cx, cy = x + 22, y + 15
            if kind == "pie3d":
                d.ellipse([cx - 18, cy - 7, cx + 18, cy + 13], fill=(0, 0, 128), outline=(0, 0, 0))
                d.rectangle([cx - 18, cy - 3, cx + 18, cy + 3], fill=(0, 0, 128))
                d.line([(cx - 18, cy - 3), (cx - 18, cy + 3)], fill=(0, 0, 0))
                d.line([(cx + 18, cy - 3), (cx + 18, cy + 3)], fill=(0, 0, 0))
                bb = [cx - 18, cy - 13, cx + 18, cy + 7]
            else:
                bb = [cx - 15, cy - 15, cx + 15, cy + 15]
            d.pieslice(bb, 0, 140, fill=s1, outline=(0, 0, 0))
            d.pieslice(bb, 140, 250, fill=s2, outline=(0, 0, 0))
            d.pieslice(bb, 250, 360, fill=s3, outline=(0, 0, 0))
        elif kind == "scatter":
            axes(x, y)
            for px, py in ((6, 20), (12, 12), (18, 22), (24, 8), (30, 16), (36, 5), (38, 24)):
                d.rectangle([x + px - 1, y + py - 1, x + px + 1, y + py + 1], fill=s1)

    kinds = [
        ["area", "bar", "col", "line", "pie", "scatter"],
        ["area3d", "bar3d", "col3d", "line3d", "pie3d", None],
        ["barstack", "colstack", "bar3dobj", "col3dobj", "barstack3dobj", "colstack3dobj"],
    ]
    titles1 = ["Area", "Bar", "Column", "Line", "Pie", "Scatter"]
    titles3 = ["Bar", "Column", "Bar", "Column", "Bar", "Column"]
    for r in range(3):
        for c in range(6):
            kind = kinds[r][c]
            if kind is None:
                continue
            x1, y1, x2, y2 = cell(c + 1, r + 1)
            draw_icon(kind, int(x1 + 9), int(y1 + 11), band3d=(r == 1))
            caption = (titles3 if r == 2 else titles1)[c]
            lx1, lx2 = x1 + ux(50), x1 + ux(251)
            ly1 = y1 + uy(184 + 10 * (r + 1))
            tw = d.textlength(caption, font=small)
            d.text((int((lx1 + lx2 - tw) / 2), int(ly1 + 2)), caption, font=small, fill=(0, 0, 0))

    pal = Image.new("P", (1, 1))
    flat = []
    for c in GALLERY_PALETTE:
        flat.extend(c)
    pal.putpalette(flat + [0] * (768 - len(flat)))
    return img.quantize(palette=pal, dither=Image.Dither.NONE)


# ---------------------------------------------------------------------------
# Navigation pictures (32 x 32).

def nv_students(pen):
    person(pen, 5, 3, 0.9, ORANGE)
    person(pen, 11, 3, 0.9, LGREEN)
    person(pen, 8, 5, 1.05, BLUE)


def nv_guide(pen):
    pen.line([2, 14, 11, 5], fill=DARK, width=1.8)
    pen.line([10, 6, 12, 4], fill=YELLOW, width=2)
    for x, y, r in ((12.5, 2.5, 1.6), (14.5, 7, 1), (8.5, 1.5, 1)):
        pen.poly([x, y - r * 1.6, x + r * 0.4, y - r * 0.4, x + r * 1.6, y, x + r * 0.4, y + r * 0.4, x, y + r * 1.6,
                  x - r * 0.4, y + r * 0.4, x - r * 1.6, y, x - r * 0.4, y - r * 0.4], fill=ORANGE)


def nv_classes(pen):
    pen.rect(1, 3, 15, 14, fill=(40, 110, 70, 255), outline=BROWN, width=1)
    pen.text(3, 4.2, "1 2", 4.5, fill=WHITE)
    pen.text(3, 8.7, "3 4", 4.5, fill=WHITE)


def nv_subjects(pen):
    pen.poly([1, 3, 8, 4.5, 8, 15, 1, 13.5], fill=BLUE, outline=NAVY)
    pen.poly([15, 3, 8, 4.5, 8, 15, 15, 13.5], fill=SKY, outline=NAVY)
    text_lines(pen, 9.5, 13.5, [7, 9, 11], WHITE)


def nv_conditions(pen):
    pen.rect(2, 1, 14, 15, fill=WHITE, outline=DARK, width=0.9)
    for y in (4, 8, 12):
        pen.rect(3.5, y - 1.3, 6, y + 1.2, fill=WHITE, outline=DARK, width=0.6)
        pen.line([3.9, y, 4.8, y + 0.9, 6.3, y - 1.6], fill=GREEN, width=0.9)
        pen.line([7.5, y, 12.5, y], fill=GREY, width=0.9)


def nv_codes(pen):
    pen.rect(1.5, 1.5, 14.5, 14.5, fill=WHITE, outline=DARK, width=0.9)
    for i, y in enumerate((3, 7, 11)):
        pen.text(2.5, y - 0.7, str(i + 1), 3.5, fill=NAVY)
        pen.line([6.5, y + 1.4, 13, y + 1.4], fill=GREY, width=1)


def nv_order(pen):
    for i, y in enumerate((1.5, 6, 10.5)):
        pen.rect(1, y, 9, y + 3.5, fill=[SKY, LGREEN, YELLOW][i], outline=DARK, width=0.6)
        pen.text(3.6, y - 0.4, str(i + 1), 3.2, fill=BLACK)
    arrow_down(pen, 12.5, 1, 14, RED, head=3, width=1.6)


def nv_analysis(pen):
    pen.line([1.5, 1, 1.5, 14.5, 15, 14.5], fill=DARK, width=1)
    for i, hgt in enumerate((6, 10, 4, 8)):
        pen.rect(3 + i * 3, 14 - hgt, 5 + i * 3, 14, fill=[BLUE, RED, GREEN, ORANGE][i])


def nv_roster(pen):
    page(pen, 2, 1, 14, 15)
    for y in (5, 8, 11):
        pen.ellipse(3.8, y - 1, 5.6, y + 0.8, fill=BLUE)
        pen.line([7, y, 12, y], fill=GREY, width=0.9)


def nv_list(pen):
    pen.rect(1, 2, 15, 14, fill=WHITE, outline=DARK, width=0.9)
    pen.rect(1, 2, 15, 5, fill=SKY, outline=DARK, width=0.9)
    for y in (7.5, 10, 12.5):
        pen.line([2.5, y, 13.5, y], fill=GREY, width=0.9)


def nv_report(pen):
    page(pen, 3, 1, 13, 15)


def nv_users(pen):
    person(pen, 5.5, 2, 1.0, LGREEN)
    person(pen, 10.5, 4, 1.05, BLUE)


def nv_password(pen):
    ic_key(pen)


def nv_login(pen):
    pen.rect(7, 1, 14.5, 15, fill=BROWN, outline=DARK, width=0.9)
    pen.ellipse(8.2, 7.5, 9.4, 8.7, fill=YELLOW)
    arrow_right(pen, 0.5, 8, 8, GREEN, head=3, width=2)


def nv_menu(pen):
    pen.rect(2, 1.5, 14, 14.5, fill=WHITE, outline=DARK, width=0.9)
    pen.rect(2, 1.5, 14, 4, fill=BLUE, outline=DARK, width=0.9)
    for y in (6.5, 9, 11.5):
        pen.rect(3.5, y - 0.7, 4.9, y + 0.7, fill=NAVY)
        pen.line([6.5, y, 12.5, y], fill=GREY, width=0.9)


def nv_backup(pen):
    floppy(pen, body=(60, 130, 200, 255))
    arrow_up(pen, 8, 7.5, 7, GREEN, head=2.5, width=1.5)


def nv_restore(pen):
    floppy(pen, body=(60, 130, 200, 255))
    arrow_down(pen, 8, 7.5, 7, ORANGE, head=2.5, width=1.5)


def nv_clean(pen):
    pen.line([12.5, 1, 7, 9], fill=BROWN, width=1.4)
    pen.poly([3, 9, 10, 9, 12, 15, 1, 15], fill=YELLOW, outline=BROWN)
    for x in (3, 5.5, 8, 10.5):
        pen.line([x, 10.5, x - 0.4, 14.5], fill=BROWN, width=0.5)


def nv_about(pen):
    pen.ellipse(0.5, 0.5, 15.5, 15.5, fill=BLUE, outline=NAVY, width=0.6)
    pen.rect(7, 6.5, 9, 12.5, fill=WHITE)
    pen.ellipse(6.8, 2.8, 9.2, 5.2, fill=WHITE)


NAV = {
    "nav_students.png": nv_students, "nav_guide.png": nv_guide, "nav_classes.png": nv_classes,
    "nav_subjects.png": nv_subjects, "nav_conditions.png": nv_conditions, "nav_codes.png": nv_codes,
    "nav_order.png": nv_order, "nav_analysis.png": nv_analysis, "nav_roster.png": nv_roster,
    "nav_list.png": nv_list, "nav_report.png": nv_report, "nav_users.png": nv_users,
    "nav_password.png": nv_password, "nav_login.png": nv_login, "nav_menu.png": nv_menu,
    "nav_backup.png": nv_backup, "nav_restore.png": nv_restore, "nav_clean.png": nv_clean,
    "nav_about.png": nv_about,
}


# Stock pictures of the tab pages and buttons ("Name!" is looked up as name.png).

def st_custom026(pen):
    pen.rect(1, 2.5, 15, 13.5, fill=PALE, outline=NAVY, width=0.9)
    person(pen, 5, 4, 0.7, BLUE)
    text_lines(pen, 8.5, 13.5, [6, 8.5, 11], NAVY)


def st_preview(pen):
    page(pen, 1, 1, 11, 14)
    text_lines(pen, 3, 8, [5, 7, 9])
    magnifier(pen, 9.5, 9.5, 3.2)


def st_unionreturn(pen):
    pen.line([2, 3, 2, 9, 12, 9], fill=NAVY, width=1.6)
    pen.line([7, 3, 7, 9], fill=NAVY, width=1.6)
    pen.poly([11, 5.5, 15, 9, 11, 12.5], fill=NAVY)


def st_print(pen):
    printer(pen)


def st_listbox(pen):
    pen.rect(1, 1.5, 15, 14.5, fill=WHITE, outline=DARK, width=0.9)
    pen.rect(11.5, 1.5, 15, 14.5, fill=LIGHT, outline=DARK, width=0.9)
    pen.rect(1.8, 5, 11, 7.5, fill=BLUE)
    for y in (3.5, 9.5, 12):
        pen.line([3, y, 10, y], fill=GREY, width=0.9)


def st_nestedreturn(pen):
    pen.line([2, 2, 2, 12, 12, 12], fill=NAVY, width=1.5)
    pen.line([6, 2, 6, 8, 12, 8], fill=BLUE, width=1.5)
    pen.poly([11, 9.5, 15, 12, 11, 14.5], fill=NAVY)
    pen.poly([11, 5.5, 15, 8, 11, 10.5], fill=BLUE)


STOCK = {
    "custom026.png": st_custom026, "preview.png": st_preview, "unionreturn.png": st_unionreturn,
    "print.png": st_print, "listbox.png": st_listbox, "nestedreturn.png": st_nestedreturn,
}


# ---------------------------------------------------------------------------
# The program's icon (the desktop's application menu and the windows' icon):
# a blackboard with the class numbers above three pupils.

def ic_program(pen):
    pen.rect(0.5, 0.5, 15.5, 15.5, fill=(214, 228, 245, 255), outline=NAVY, width=0.5)
    pen.rect(2, 1.8, 14, 8.6, fill=(40, 110, 70, 255), outline=BROWN, width=0.7)
    pen.text(3.3, 2.2, "1 2 3", 3.6, fill=WHITE)
    person(pen, 4.2, 9.2, 0.55, ORANGE)
    person(pen, 11.8, 9.2, 0.55, LGREEN)
    person(pen, 8, 9.6, 0.6, BLUE)


PROGRAM_ICON = "varn.png"


def program_icon():
    save_png(icon(ic_program, 128), PROGRAM_ICON)


# ---------------------------------------------------------------------------

def background():
    """The work area's picture while no list is open: a quiet gradient with
    the classroom motif and the system's name."""
    w, h = 800, 600
    img = Image.new("RGB", (w, h))
    top, bottom = (214, 228, 245), (150, 180, 220)
    px = img.load()
    for y in range(h):
        t = y / (h - 1)
        row = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        for x in range(w):
            px[x, y] = row
    layer = Image.new("RGBA", (w, h), NONE)
    d = ImageDraw.Draw(layer)
    # rows of desks, fading towards the back
    for r in range(5):
        y = 330 + r * 48
        for c in range(6):
            x = 120 + c * 96 + (r % 2) * 10
            a = 40 + r * 12
            d.rounded_rectangle([x, y, x + 64, y + 16], radius=4, fill=(255, 255, 255, a))
            d.ellipse([x + 24, y - 22, x + 40, y - 6], fill=(255, 255, 255, a))
    d.rounded_rectangle([150, 120, 650, 250], radius=16, fill=(255, 255, 255, 90))
    title = font(CJK_FONT, 44)
    sub = font(SANS_BOLD, 22)
    text = "学生分班管理系统"
    tw = d.textlength(text, font=title)
    d.text(((w - tw) / 2, 140), text, font=title, fill=(30, 60, 120, 230))
    name = "Solvane"
    sw = d.textlength(name, font=sub)
    d.text(((w - sw) / 2, 205), name, font=sub, fill=(30, 60, 120, 200))
    img = Image.alpha_composite(img.convert("RGBA"), layer).convert("RGB")
    img.save(os.path.join(OUT, "background.jpg"), quality=90, optimize=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    for stem, (_, _, _, states) in TOOLS.items():
        for state in range(1, states + 1):
            save_gif(tool_picture(stem, state), "%s%d.gif" % (stem, state))

    clean = Image.new("RGBA", (20, 20), NONE)
    clean.alpha_composite(icon(ic_clean), (2, 2))
    save_gif(clean, "clean1.gif")
    save_gif(greyed(clean), "clean2.gif")

    save_gif(icon(ic_arrow), "arrow.gif")
    save_gif(icon(ic_user, 24), "user.gif")
    save_gif(icon(ic_time), "time.gif")
    save_gif(icon(ic_help, 32), "help.gif")
    save_gif(portrait(), "p_1.gif")
    save_gif(landscape(), "p_2.gif")
    save_gif(page_sketch(), "p_3.gif")
    save_gif(division_picture([[6, 5, 4, 3, 2, 1], [1, 2, 3, 4, 5, 6], [6, 5, 4, 3, 2, 1], [1, 2, 3, 4, 5, 6]]), "varn1.gif")
    save_gif(division_picture([[3, 6, 1, 5, 2, 4], [5, 2, 4, 1, 6, 3], [2, 4, 6, 3, 1, 5], [4, 1, 3, 6, 5, 2]]), "varn2.gif")
    gallery().save(os.path.join(OUT, "grgallry.gif"))

    save_ico(ic_key, "key.ico")
    save_ico(ic_printer32, "printer.ico")
    save_ico(ic_move, "move.ico")
    save_ico(ic_dragrec, "dragrec.ico")
    save_bmp(icon(ic_key, 40), "key.bmp")
    save_bmp(icon(ic_pim, 32), "pim.bmp")

    for name, fn in NAV.items():
        save_png(icon(fn, 32), name)
    for name, fn in STOCK.items():
        save_png(icon(fn, 16), name)

    program_icon()
    background()


if __name__ == "__main__":
    main()
