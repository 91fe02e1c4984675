/*
 * Reads values one by one and cuts them into records of `columns` entries, with row ends decided
 * by the count alone. When it fails, rows finished before the error remain in `out`, so the return
 * value decides whether they count.
 */
#include "runtime/dw/import/reportdata.h"

#include "runtime/dw/syntax/reader.h"

namespace rt::dw {

bool readReportData(const QString &body, int columns, std::vector<ImportRecord> &out, QString &error)
{
    out.clear();
    if (columns < 1) {
        error = QStringLiteral("the report has no columns");
        return false;
    }
    detail::SyntaxReader r(body);
    ImportRecord rec;
    rec.reserve(size_t(columns));
    while (true) {
        r.skipBlanks();
        if (r.atEnd())
            break;
        AttrValue v;
        if (!r.readValue(v)) {
            error = r.error();
            return false;
        }
        // Only an unquoted null, in any letter case, makes an empty entry; a quoted "null" stays
        // text.
        if (v.quote == Quote::Bare && v.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            rec.emplace_back();
        else
            rec.emplace_back(v.text);
        if (int(rec.size()) == columns) {
            out.push_back(std::move(rec));
            rec = ImportRecord();
            rec.reserve(size_t(columns));
        }
    }
    // With 3 columns, 7 values leave one over and fail; an empty body succeeds with no rows.
    if (!rec.empty()) {
        error = QStringLiteral("the data of the report ends inside a row");
        return false;
    }
    return true;
}

} // namespace rt::dw
