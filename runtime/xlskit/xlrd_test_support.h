#pragma once
// Reads a workbook back with python3-xlrd, a reader nobody here wrote, and
// answers what it found as JSON:
//   {"sheets": [{"name", "nrows", "ncols",
//                "cells": [[[type, value, xf], ...], ...],   // xlrd's cell types
//                "merged": [[r1, r2, c1, c2], ...],          // r2, c2 exclusive
//                "widths": {"col": width},
//                "breaks": [row, ...],                         // horizontal page breaks
//                "grid": bool,                                 // grid lines shown
//                "heights": {"row": [twips, custom]}}],        // rows with a height of their own
//    "xf": [{"font", "format", "halign", "borders": [l, r, t, b],
//            "pattern", "fill"}],                            // fill pattern, its colour index
//    "fonts": [{"name", "height", "bold", "colour"}],         // colour index
//    "colours": {"index": "RRGGBB"}, "error": "..."}
// Types: 0 empty, 1 text, 2 number, 3 date, 4 boolean, 5 error, 6 blank.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace rt::xls::test {

inline QJsonObject readWithXlrd(const QString &path, bool withCells = true)
{
    static const char *script = R"PY(
import json, sys, xlrd
out = {}
try:
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    sheets = []
    for sh in book.sheets():
        s = {"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
             "merged": [list(m) for m in sh.merged_cells],
             "widths": {str(c): ci.width for c, ci in sh.colinfo_map.items()},
             "breaks": [b[0] for b in sh.horizontal_page_breaks],
             "grid": bool(sh.show_grid_lines),
             "heights": {str(r): [ri.height, bool(ri.height_mismatch)] for r, ri in sh.rowinfo_map.items()}}
        if sys.argv[2] == "1":
            s["cells"] = [[[c.ctype, c.value, c.xf_index] for c in sh.row(r)] for r in range(sh.nrows)]
        sheets.append(s)
    out["sheets"] = sheets
    out["xf"] = [{"font": x.font_index, "format": book.format_map[x.format_key].format_str,
                  "halign": x.alignment.hor_align,
                  "borders": [x.border.left_line_style, x.border.right_line_style,
                              x.border.top_line_style, x.border.bottom_line_style],
                  "pattern": x.background.fill_pattern,
                  "fill": x.background.pattern_colour_index} for x in book.xf_list]
    out["fonts"] = [{"name": f.name, "height": f.height, "bold": bool(f.bold), "colour": f.colour_index}
                    for f in book.font_list]
    out["colours"] = {str(i): "%02X%02X%02X" % c for i, c in book.colour_map.items() if c is not None}
except Exception as e:
    out["error"] = "%s: %s" % (type(e).__name__, e)
print(json.dumps(out, ensure_ascii=False))
)PY";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), path, withCells ? QStringLiteral("1") : QStringLiteral("0")});
    if (!py.waitForFinished(300000))
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("python3 did not finish")}};
    const QByteArray out = py.readAllStandardOutput();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &pe);
    if (doc.isNull())
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(py.readAllStandardError() + out.left(500))}};
    return doc.object();
}

// Cell (r, c) of sheet s: [type, value, xf]; an empty array past the end.
inline QJsonArray cellOf(const QJsonObject &book, int s, int r, int c)
{
    const QJsonArray rows = book.value(QStringLiteral("sheets")).toArray().at(s).toObject().value(QStringLiteral("cells")).toArray();
    return rows.at(r).toArray().at(c).toArray();
}

} // namespace rt::xls::test
