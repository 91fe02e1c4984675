#!/usr/bin/env python3
"""Refuses a text outside ASCII in a Latin-1 literal.

The source files are UTF-8: a Chinese text written into QLatin1String,
QLatin1StringView, QLatin1Char or a "..."_L1 literal, or handed to what reads
its bytes as Latin-1 (QString::fromLatin1, QChar::fromLatin1, a Latin-1
QStringDecoder), is read back as its UTF-8 bytes taken one by one as Latin-1
letters, so it never equals the same text made any other way
(QStringLiteral, u"..."). Such a literal compiles and is silently wrong; this
check fails on each one, naming its file and line: in the brackets of the
type or the function, through grouping brackets, casts and byte arrays made
of it (QByteArray("..."), "..."_ba), and where a Latin-1 type is a template
argument: static_cast<QLatin1String>("..."), std::make_optional<QLatin1String>
("..."), std::pair<QLatin1String, int> p("...", 1).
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
# Functions reading the bytes they are given as Latin-1: Class::function.
LATIN1_FUNCTIONS = {(b"QString", b"fromLatin1"), (b"QChar", b"fromLatin1")}
# Decoders made for Latin-1: QStringDecoder(QStringDecoder::Latin1)("...").
DECODERS = {b"QStringDecoder"}
# Byte arrays made of a literal hold its UTF-8 bytes as they are.
BYTE_ARRAYS = {b"QByteArray", b"QByteArrayView", b"QByteArrayLiteral"}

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


def matching(toks, k):
    """The index of the bracket closing the one at toks[k]."""
    depth = 0
    for j in range(k, len(toks)):
        if toks[j][0] == "punct" and toks[j][1] in (b"(", b"{", b"["):
            depth += 1
        elif toks[j][0] == "punct" and toks[j][1] in (b")", b"}", b"]"):
            depth -= 1
            if depth == 0:
                return j
    return len(toks) - 1


def is_punct(tok, chars):
    return tok[0] == "punct" and tok[1] in chars


def qualified_call(toks, idx):
    """Whether toks[idx] (an identifier) is Class::function of
    LATIN1_FUNCTIONS."""
    return idx >= 3 and is_punct(toks[idx - 1], (b":",)) and is_punct(toks[idx - 2], (b":",)) \
        and toks[idx - 3][0] == "ident" and (toks[idx - 3][1], toks[idx][1]) in LATIN1_FUNCTIONS


def template_opening(toks, idx):
    """Where a Latin-1 type at toks[idx] is an argument of a template
    (static_cast<QLatin1String>, std::optional<QLatin1StringView>,
    std::pair<QLatin1String, int>): the bracket after the template's closing
    `>` (and a declared name), or None."""
    depth, j = 0, idx - 1
    while j >= 0:
        t = toks[j]
        if is_punct(t, (b">",)):
            depth += 1
        elif is_punct(t, (b"<",)):
            if depth == 0:
                break
            depth -= 1
        elif is_punct(t, (b";", b"{", b"}", b"(", b")")):
            return None
        j -= 1
    if j <= 0 or toks[j - 1][0] != "ident":
        return None
    depth, k = 0, idx + 1
    while k < len(toks):
        t = toks[k]
        if is_punct(t, (b"<",)):
            depth += 1
        elif is_punct(t, (b">",)):
            if depth == 0:
                break
            depth -= 1
        elif is_punct(t, (b";", b"{", b"}", b"(", b")")):
            return None
        k += 1
    k += 1
    if k + 1 < len(toks) and toks[k][0] == "ident" and is_punct(toks[k + 1], (b"(", b"{")):
        k += 1   # a declaration: std::pair<QLatin1String, int> p("...", 1)
    if k < len(toks) and is_punct(toks[k], (b"(", b"{")):
        return k
    return None


def decoder_opening(toks, idx):
    """Where a decoder made for Latin-1 at toks[idx]
    (QStringDecoder(QStringDecoder::Latin1)) is called on a text at once:
    the bracket of its call or of .decode(...), or None."""
    if idx + 1 >= len(toks) or not is_punct(toks[idx + 1], (b"(", b"{")):
        return None
    close = matching(toks, idx + 1)
    if not any(t[0] == "ident" and t[1] == b"Latin1" for t in toks[idx + 2:close]):
        return None
    k = close + 1
    if k + 2 < len(toks) and is_punct(toks[k], (b".",)) and toks[k + 1][0] == "ident" and toks[k + 1][1] == b"decode":
        k += 2
    if k < len(toks) and is_punct(toks[k], (b"(",)):
        return k
    return None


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
        # a byte array made of the literal, used as it is (not one of its
        # members' answers: QByteArray("...").size())
        if prev[1] in BYTE_ARRAYS:
            close = matching(toks, k)
            after = toks[close + 1] if close + 1 < len(toks) else None
            return not (after and after[0] == "punct" and after[1] in (b".", b"-"))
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
    made of, called (QLatin1String("...")), declared (QLatin1String
    name("...")) or as a template's argument (static_cast<QLatin1String>
    ("...")), and those a Latin-1 function or decoder reads
    (QString::fromLatin1("...")), through grouping brackets, casts, byte
    arrays, the file's own aliases of the type and its own macros. (A text
    reached through a variable or a function's answer is out of the check's
    reach.)"""
    toks = list(tokens(text))
    types, macros = file_names(text)
    found = []
    for idx, (kind, body, suffix, line, prefix) in enumerate(toks):
        if kind in ("str", "chr") and not prefix and suffix == LATIN1_SUFFIX and outside_ascii(body):
            found.append((line, body))
        if kind != "ident":
            continue
        opening = None
        if body in types:
            opening = idx + 1
            if opening + 1 < len(toks) and toks[opening][0] == "ident" and toks[opening + 1][0] == "punct" \
                    and toks[opening + 1][1] in (b"(", b"{"):
                opening += 1   # a declaration: QLatin1String name("...")
            if opening >= len(toks) or toks[opening][0] != "punct" or toks[opening][1] not in (b"(", b"{"):
                opening = template_opening(toks, idx)
        elif qualified_call(toks, idx):
            opening = idx + 1 if idx + 1 < len(toks) and is_punct(toks[idx + 1], (b"(",)) else None
        elif body in DECODERS:
            opening = decoder_opening(toks, idx)
        if opening is None:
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
                # (u"...", U"..." and L"..." are no bytes: no Latin-1 reads them)
                if tk[0] in ("str", "chr") and tk[4] not in ("u", "U", "L") and outside_ascii(tk[1]):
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
