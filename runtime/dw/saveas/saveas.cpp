#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"
#include "runtime/dw/syntax/definition.h"

#include <QHash>

namespace rt::dw {

namespace {

QHash<int, SaveAsWriter> &writers()
{
    static QHash<int, SaveAsWriter> table{
        {int(SaveAsType::Text), writeText},
        {int(SaveAsType::CSV), writeCsv},
    };
    return table;
}

bool put(QIODevice &out, const QString &text, QString &error)
{
    const QByteArray b = text.toUtf8();
    if (out.write(b) != b.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}

bool isTextColumn(DWBase &dw, int col)
{
    const Definition *def = dw.definition();
    const ColumnDef *c = def ? def->column(col) : nullptr;
    return !c || c->kind() == ValueKind::String;
}

QString csvQuoted(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

void registerSaveAsWriter(SaveAsType type, SaveAsWriter writer)
{
    writers().insert(int(type), std::move(writer));
}

SaveAsWriter saveAsWriter(SaveAsType type)
{
    return writers().value(int(type));
}

std::vector<SaveColumn> saveColumns(DWBase &dw)
{
    std::vector<SaveColumn> out;
    const Definition *def = dw.definition();
    if (!def)
        return out;
    for (int i = 1; i <= def->columnCount(); ++i) {
        const QString name = def->column(i)->name;
        // a column that is not on the layout is not shown, so not saved
        // either (a user list's password)
        const DwObject *obj = def->objectForColumn(i);
        if (!obj)
            continue;
        const QString visible = obj->attrs.value(QStringLiteral("visible")).trimmed().toLower();
        if (visible == QLatin1String("0") || visible == QLatin1String("no") || visible == QLatin1String("false"))
            continue;
        SaveColumn c;
        c.column = i;
        c.name = name;
        const DwObject *header = def->objectByName(name + QStringLiteral("_t"));
        c.heading = header && header->kind == QLatin1String("text") ? header->attrs.value(QStringLiteral("text")) : name;
        out.push_back(c);
    }
    return out;
}

bool writeText(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    if (!put(out, QStringLiteral("\xFEFF"), error))
        return false;
    if (heading) {
        QStringList h;
        for (const SaveColumn &c : cols)
            h << c.heading;
        if (!put(out, h.join(u'\t') + QStringLiteral("\r\n"), error))
            return false;
    }
    const long rows = dw.rowCount();
    for (long r = 1; r <= rows; ++r) {
        QString line;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u'\t';
            line += dw.getItemString(r, cols[k].column);
        }
        line += QStringLiteral("\r\n");
        if (!put(out, line, error))
            return false;
    }
    return true;
}

bool writeCsv(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    if (!put(out, QStringLiteral("\xFEFF"), error))
        return false;
    if (heading) {
        QStringList h;
        for (const SaveColumn &c : cols)
            h << csvQuoted(c.heading);
        if (!put(out, h.join(u',') + QStringLiteral("\r\n"), error))
            return false;
    }
    std::vector<bool> text;
    for (const SaveColumn &c : cols)
        text.push_back(isTextColumn(dw, c.column));
    const long rows = dw.rowCount();
    for (long r = 1; r <= rows; ++r) {
        QString line;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u',';
            const QVariant v = dw.getItem(r, cols[k].column);
            if (isNull(v))
                continue;
            const QString s = dw.getItemString(r, cols[k].column);
            line += text[k] ? csvQuoted(s) : s;
        }
        line += QStringLiteral("\r\n");
        if (!put(out, line, error))
            return false;
    }
    return true;
}

} // namespace rt::dw
