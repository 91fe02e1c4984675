#!/usr/bin/env python3
"""Refuses a text outside ASCII in a Latin-1 literal.

The source files are UTF-8: a Chinese text written into QLatin1String,
QLatin1StringView, QLatin1Char or a "..."_L1 literal is read back as its
UTF-8 bytes taken one by one as Latin-1 letters, so it never equals the same
text made any other way (QStringLiteral, u"..."). Such a literal compiles and
is silently wrong; this check fails on each one, naming its file and line.
Escapes ("\\xE9") are the writer's explicit bytes and pass.

    tools/literals/check_latin1.py           check this tree, exit 1 on a fault
    tools/literals/check_latin1.py --root D  check the tree at D

Standard library only.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "includes"))
from check_includes import source_files  # noqa: E402  (the same files as the layer check)

LATIN1_TYPES = {"QLatin1String", "QLatin1StringView", "QLatin1Char", "QLatin1Literal"}
LATIN1_SUFFIX = "_L1"

IDENT = re.compile(rb"[A-Za-z_][A-Za-z0-9_]*")
SUFFIX = re.compile(rb"[A-Za-z_][A-Za-z0-9_]*")
NUMBER = re.compile(rb"[0-9][0-9A-Za-z_.']*")
STRING_PREFIX = re.compile(rb"(u8|u|U|L)?(R)?([\"'])")


def tokens(text):
    """(kind, body, suffix, line) of the identifiers, literals ("str",
    "chr") and punctuation of C++ source given as bytes; comments left out."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i:i + 1]
        if c == b"\n":
            line += 1
            i += 1
        elif c in b" \t\r\f\v\\":
            i += 1
        elif text.startswith(b"//", i):
            end = text.find(b"\n", i)
            i = n if end < 0 else end
        elif text.startswith(b"/*", i):
            end = text.find(b"*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count(b"\n", i, end)
            i = end
        else:
            m = STRING_PREFIX.match(text, i)
            # (an identifier is always read whole below: a literal's prefix
            # is only ever met at the start of a token)
            if m:
                prefix, raw, quote = m.group(1), m.group(2), m.group(3)
                start_line = line
                j = m.end()
                if raw and quote == b'"':
                    open_paren = text.find(b"(", j)
                    delim = text[j:open_paren]
                    close = text.find(b")" + delim + b'"', open_paren)
                    close = n if close < 0 else close
                    body = text[open_paren + 1:close]
                    j = close + len(delim) + 2
                else:
                    k = j
                    while k < n and text[k:k + 1] != quote and text[k:k + 1] != b"\n":
                        k += 2 if text[k:k + 1] == b"\\" else 1
                    body = text[j:k]
                    j = k + 1
                line += text.count(b"\n", i, j)
                s = SUFFIX.match(text, j)
                suffix = s.group(0).decode("ascii") if s else ""
                j = s.end() if s else j
                yield ("str" if quote == b'"' else "chr", body, suffix, start_line, (prefix or b"").decode())
                i = j
                continue
            m = IDENT.match(text, i)
            if m:
                yield ("ident", m.group(0), "", line, "")
                i = m.end()
                continue
            if c.isdigit():
                # numbers, with their separators and suffixes ('1'000)
                m = NUMBER.match(text, i)
                i = m.end()
                continue
            yield ("punct", c, "", line, "")
            i += 1


def outside_ascii(body):
    return any(b >= 0x80 for b in body)


CASTS = {b"static_cast", b"reinterpret_cast", b"const_cast"}
DEFINE = re.compile(rb"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+(.*)$", re.M)
ALIAS = re.compile(rb"\busing\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(?:[A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)\s*;"
                   rb"|\btypedef\s+(?:[A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)\s+([A-Za-z_][A-Za-z0-9_]*)\s*;")


def file_names(text):
    """The file's own names for a Latin-1 type (using L1 = QLatin1String;)
    and its object-like macros that stand for a text outside ASCII
    (#define DOWN "向下"), which a literal may hide behind."""
    types = set(t.encode("ascii") for t in LATIN1_TYPES)
    for m in ALIAS.finditer(text):
        name, aliased = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
        if aliased in types:
            types.add(name)
    macros = set()
    for m in DEFINE.finditer(text):
        body = [t for t in tokens(m.group(2)) if t[0] != "punct" or t[1] not in b"()"]
        if body and all(t[0] in ("str", "chr") for t in body) and any(outside_ascii(t[1]) for t in body):
            macros.add(m.group(1))
    return types, macros


def opening_is_transparent(toks, k):
    """Whether the bracket at toks[k] only groups or casts what it holds, so
    that a literal inside it is still the Latin-1 literal's text; a call's
    or another object's brackets make a value of their own."""
    if toks[k][1] == b"[":
        return False
    prev = toks[k - 1] if k > 0 else None
    if prev is None:
        return True
    if prev[0] == "ident":
        return False
    if prev[0] == "punct" and prev[1] == b">":
        # a cast<...>(...) or a template's call f<...>(...)
        depth, j = 0, k - 1
        while j >= 0:
            if toks[j][0] == "punct" and toks[j][1] == b">":
                depth += 1
            elif toks[j][0] == "punct" and toks[j][1] == b"<":
                depth -= 1
                if depth == 0:
                    break
            j -= 1
        return j > 0 and toks[j - 1][0] == "ident" and toks[j - 1][1] in CASTS
    return not (prev[0] == "punct" and prev[1] in (b")", b"]")) and prev[0] not in ("str", "chr")


def faults_in(text):
    """(line, literal as written) of every Latin-1 literal holding a
    character outside ASCII: a "..."_L1, and the texts a Latin-1 type is
    made of, called (QLatin1String("...")) or declared (QLatin1String
    name("...")), through grouping brackets, casts, the file's own aliases
    of the type and its own macros. (A text reached through a variable or a
    function's answer is out of the check's reach.)"""
    toks = list(tokens(text))
    types, macros = file_names(text)
    found = []
    for idx, (kind, body, suffix, line, prefix) in enumerate(toks):
        if kind in ("str", "chr") and not prefix and suffix == LATIN1_SUFFIX and outside_ascii(body):
            found.append((line, body))
        if kind != "ident" or body not in types:
            continue
        opening = idx + 1
        if opening + 1 < len(toks) and toks[opening][0] == "ident" and toks[opening + 1][0] == "punct" \
                and toks[opening + 1][1] in (b"(", b"{"):
            opening += 1   # a declaration: QLatin1String name("...")
        if opening >= len(toks) or toks[opening][0] != "punct" or toks[opening][1] not in (b"(", b"{"):
            continue
        # the literals inside the brackets, through brackets that only
        # group or cast: "a" "b", a ? "b" : "c", ("b"), (const char *)u8"b"
        frames = []
        for k in range(opening, len(toks)):
            tk = toks[k]
            if tk[0] == "punct" and tk[1] in (b"(", b"{", b"["):
                frames.append(k == opening or (frames[-1] and opening_is_transparent(toks, k)))
            elif tk[0] == "punct" and tk[1] in (b")", b"}", b"]"):
                frames.pop()
                if not frames:
                    break
            elif frames and frames[-1]:
                if tk[0] in ("str", "chr") and outside_ascii(tk[1]):
                    found.append((tk[3], tk[1]))
                elif tk[0] == "ident" and tk[1] in macros:
                    found.append((tk[3], tk[1]))
    return sorted(set(found))


def check(root, out):
    """Prints every fault; returns the number of faults."""
    faults = 0
    for path in source_files(root):
        with open(os.path.join(root, path), "rb") as f:
            text = f.read()
        for line, body in faults_in(text):
            faults += 1
            shown = body.decode("utf-8", errors="replace")
            print(f"{path}:{line}: Latin-1 literal holds text outside ASCII: \"{shown}\" "
                  f"(write QStringLiteral or u\"...\" instead)", file=out)
    return faults


def main(argv=None):
    parser = argparse.ArgumentParser(description="Refuses a text outside ASCII in a Latin-1 literal.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."),
                        help="top of the tree (default: this repository)")
    args = parser.parse_args(argv)
    faults = check(os.path.abspath(args.root), sys.stdout)
    if faults:
        print(f"{faults} Latin-1 literal(s) outside ASCII", file=sys.stdout)
        return 1
    print("every Latin-1 literal is ASCII")
    return 0


if __name__ == "__main__":
    sys.exit(main())
