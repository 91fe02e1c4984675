// The report file: the definition as DataWindow.Syntax gives it, then one
// data(...) item with the rows, a line each: every column of the table in
// order, "text" with ~ escapes, numbers bare, null. Columns that are not
// shown are written as null, so they never leave the program.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"
#include "runtime/dw/syntax/reader.h"

#include <QStringView>

namespace rt::dw {

bool writePsReport(DWBase &dw, QIODevice &out, bool, QString &error)
{
    const Definition *def = dw.definition();
    if (!def) {
        error = QStringLiteral("没有数据窗口对象。");
        return false;
    }
    // The text the DataWindow describes as its syntax: with the rows its
    // drop-down DataWindows offer, so the report shows what the list shows.
    Definition copy;
    QString parseError;
    if (!parseDefinition(dw.describe(QStringLiteral("DataWindow.Syntax")), copy, parseError))
        copy = *def;
    std::erase_if(copy.rawItems, [](const RawItem &i) { return i.keyword.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0; });
    const auto cols = saveColumns(dw);
    std::vector<const SaveColumn *> shown(size_t(def->columnCount()), nullptr);
    for (const SaveColumn &c : cols)
        shown[size_t(c.column - 1)] = &c;

    SaveOutput o(out, error);
    o.utf8(writeDefinition(copy));
    o.bytes("data(\n");
    const long rows = dw.rowCount();
    QString line;
    for (long r = 1; r <= rows && o.ok(); ++r) {
        line.clear();
        for (size_t c = 0; c < shown.size(); ++c) {
            if (c)
                line += u' ';
            const SaveColumn *sc = shown[c];
            const QVariant v = sc ? dw.getItem(r, sc->column) : QVariant();
            if (!sc || isNull(v))
                line += QLatin1String("null");
            else if (sc->numeric())
                line += dw.getItemString(r, sc->column);
            else
                line += u'"' + detail::escapeQuoted(dw.getItemString(r, sc->column), u'"') + u'"';
        }
        line += u'\n';
        o.utf8(line);
    }
    o.bytes(")\n");
    return o.finish();
}

} // namespace rt::dw
