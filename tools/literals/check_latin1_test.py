#!/usr/bin/env python3
"""The Latin-1 literal check on small trees made in a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_latin1.py")

# Latin-1 literals of ASCII, other texts outside ASCII, and look-alikes the
# check must pass over.
CLEAN = {
    "runtime/core/strings.cpp": (
        'bool a(const QString &t) { return t == QLatin1String("General") || t.startsWith(QLatin1Char(\'[\')); }\n'
        'const QString up = QStringLiteral("向上");\n'
        'const auto down = u"向下"_s;\n'
        '// QLatin1String("向下") in a comment is no literal\n'
        '/* nor "已取消"_L1 in a block comment */\n'
        'const QLatin1String bom("\\xEF\\xBB\\xBF");   // bytes by escape\n'
        'const char q = \'"\'; const char *e = "\\"中\\"";\n'
        'const auto s2 = "abc"_L1 + QString::fromUtf8("中");\n'
        'const int big = 1\'000\'000;\n'
        'const auto raw = QStringLiteral(R"x(QLatin1String("中"))x");\n'
        'auto f = QLatin1String(name("中"));   // the call inside is not Latin-1\n'
        'auto g = QLatin1String(QByteArray("中").constData());\n'
        'auto h = QLatin1String(static_cast<const char *>(buffer), size("中"));\n'
        '#define UP "向上"\n'
        'const QString up2 = QStringLiteral(UP);   // the macro in no Latin-1 literal\n'
        'using Text = QString;\n'
        'const Text t2 = Text(u"向下");\n'
        'QLatin1String kind(bool up) { return up ? QLatin1String("u") : QLatin1String("d"); }\n'
        'const QString a2 = QString::fromLatin1("General") + QString::fromUtf8("中");\n'
        'const QString a3 = QString::fromLatin1(QByteArray("abc")) + QString::fromUtf8(QByteArray("中"));\n'
        'const auto n3 = QString::fromLatin1(bytes, size("中"));   // the call inside is not Latin-1\n'
        'const auto n4 = QString::fromLatin1(QByteArray("中").toBase64());   // a byte array\'s member\n'
        'const QChar c3 = QChar::fromLatin1(\'x\'); const auto o = std::make_optional<QString>(u"中");\n'
        'std::pair<QLatin1String, QString> p2(QLatin1String("x"), u"中"_s);\n'
        'const auto cmp = a < QLatin1String("x") && b > u"中"_s;\n'
        'const QString d2 = QStringDecoder(QStringDecoder::Utf8).decode("中");\n'
        'const QString d3 = QStringDecoder(QStringDecoder::Latin1).decode("abc");\n'
        'const QString fl = fromLatin1("中");   // no Qt class\'s\n'),
    # not this tree's code
    "build/query/moc_w_replace.cpp": 'bool b = t == QLatin1String("向下");\n',
    "third_party/x/y.h": 'bool b = t == QLatin1String("向下");\n',
    "query/notes.txt": 'QLatin1String("向下")\n',
}

# Each fault alone in an otherwise clean tree, with the file:line the check
# must name.
FAULTS = [
    ("call", {"query/w_replace.cpp": 'int x;\nbool b = range == QLatin1String("向下");\n'}, "query/w_replace.cpp:2"),
    ("view", {"runtime/sql/a.cpp": 'auto v = QLatin1StringView("没有回应");\n'}, "runtime/sql/a.cpp:1"),
    ("braces", {"runtime/sql/a.cpp": 'auto v = QLatin1String{"é"};\n'}, "runtime/sql/a.cpp:1"),
    ("char", {"runtime/sql/a.h": 'auto c = QLatin1Char(\'é\');\n'}, "runtime/sql/a.h:1"),
    ("suffix", {"runtime/sql/a.cpp": '\n\nauto s = "已取消"_L1;\n'}, "runtime/sql/a.cpp:3"),
    ("joined over lines", {"runtime/sql/a.cpp": 'auto s = QLatin1String("abc"\n    "中");\n'}, "runtime/sql/a.cpp:2"),
    ("either side of a choice", {"runtime/sql/a.cpp": 'auto s = QLatin1String(up ? "up" : "向下");\n'}, "runtime/sql/a.cpp:1"),
    ("declared", {"runtime/sql/a.cpp": 'const QLatin1String down("向下");\n'}, "runtime/sql/a.cpp:1"),
    ("declared with braces", {"runtime/sql/a.cpp": 'static constexpr QLatin1StringView kStopped{"已取消"};\n'},
     "runtime/sql/a.cpp:1"),
    ("in grouping brackets", {"runtime/sql/a.cpp": 'bool b = t == QLatin1String(("向下"));\n'}, "runtime/sql/a.cpp:1"),
    ("a u8 literal cast", {"runtime/sql/a.cpp": 'auto s = QLatin1String(reinterpret_cast<const char *>(u8"向下"));\n'},
     "runtime/sql/a.cpp:1"),
    ("a u8 literal cast the C way", {"runtime/sql/a.cpp": 'auto s = QLatin1String((const char *)u8"向下");\n'},
     "runtime/sql/a.cpp:1"),
    ("behind the file's macro", {"runtime/sql/a.cpp": '#define DOWN "向下"\nbool b = t == QLatin1String(DOWN);\n'},
     "runtime/sql/a.cpp:2"),
    ("under the file's alias", {"runtime/sql/a.cpp": 'using L1 = QLatin1String;\nbool b = t == L1("向下");\n'},
     "runtime/sql/a.cpp:2"),
    ("after a comment", {"runtime/sql/a.cpp": '/* "x */ auto s = QLatin1String("中"); // "\n'}, "runtime/sql/a.cpp:1"),
    # what reads the bytes it is given as Latin-1
    ("QString::fromLatin1", {"runtime/sql/a.cpp": 'auto s = QString::fromLatin1("已取消");\n'}, "runtime/sql/a.cpp:1"),
    ("QString::fromLatin1 with a length", {"runtime/sql/a.cpp": 'auto s = QString::fromLatin1("已取消", 9);\n'},
     "runtime/sql/a.cpp:1"),
    ("QString::fromLatin1 of a byte array", {"runtime/sql/a.cpp": 'auto s = QString::fromLatin1(QByteArray("已取消"));\n'},
     "runtime/sql/a.cpp:1"),
    ("QString::fromLatin1 of a byte array literal", {"runtime/sql/a.cpp": 'auto s = QString::fromLatin1("已取消"_ba);\n'},
     "runtime/sql/a.cpp:1"),
    ("QString::fromLatin1 of a byte array view", {"runtime/sql/a.cpp": 'auto s = QLatin1StringView(QByteArrayView("已取消"));\n'},
     "runtime/sql/a.cpp:1"),
    ("QChar::fromLatin1", {"runtime/sql/a.cpp": 'auto c = QChar::fromLatin1(\'é\');\n'}, "runtime/sql/a.cpp:1"),
    ("a Latin-1 decoder", {"runtime/sql/a.cpp": 'auto s = QStringDecoder(QStringConverter::Latin1).decode("已取消");\n'},
     "runtime/sql/a.cpp:1"),
    ("a Latin-1 decoder called", {"runtime/sql/a.cpp": 'QString s = QStringDecoder{QStringDecoder::Latin1}("已取消");\n'},
     "runtime/sql/a.cpp:1"),
    # a Latin-1 type as a template's argument
    ("a cast to the type", {"runtime/sql/a.cpp": 'auto s = static_cast<QLatin1String>("已取消");\n'}, "runtime/sql/a.cpp:1"),
    ("a template's call", {"runtime/sql/a.cpp": 'auto s = std::make_optional<QLatin1StringView>("已取消");\n'},
     "runtime/sql/a.cpp:1"),
    ("a template made", {"runtime/sql/a.cpp": 'auto s = std::optional<QLatin1StringView>(std::in_place, "已取消");\n'},
     "runtime/sql/a.cpp:1"),
    ("a template declared", {"runtime/sql/a.cpp": 'const std::pair<QLatin1String, int> kDone("已取消", 1);\n'},
     "runtime/sql/a.cpp:1"),
    ("a template declared with braces", {"runtime/sql/a.cpp": 'const std::tuple<int, QLatin1Char> kMark{1, \'é\'};\n'},
     "runtime/sql/a.cpp:1"),
    ("a fromLatin1 behind the file's macro", {"runtime/sql/a.cpp": '#define DONE "已取消"\nauto s = QString::fromLatin1(DONE);\n'},
     "runtime/sql/a.cpp:2"),
    ("a fromLatin1 of a u8 literal cast", {"runtime/sql/a.cpp": 'auto s = QString::fromLatin1(reinterpret_cast<const char *>(u8"已取消"));\n'},
     "runtime/sql/a.cpp:1"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class CheckLatin1Test(unittest.TestCase):
    def test_a_tree_of_ascii_latin1_literals_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn("every Latin-1 literal is ASCII", out)

    def test_each_form_of_the_fault_fails_naming_its_line(self):
        for name, files, where in FAULTS:
            with self.subTest(name):
                code, out = run({**CLEAN, **files})
                self.assertEqual(code, 1, out)
                self.assertIn(where + ":", out)
                self.assertIn("1 Latin-1 literal(s) outside ASCII", out)

    def test_every_fault_of_a_tree_is_named(self):
        tree = dict(CLEAN)
        for _, files, _ in FAULTS:
            for path, text in files.items():
                tree[path] = tree.get(path, "") + text
        code, out = run(tree)
        self.assertEqual(code, 1, out)
        self.assertIn(f"{len(FAULTS)} Latin-1 literal(s)", out)


if __name__ == "__main__":
    unittest.main()
