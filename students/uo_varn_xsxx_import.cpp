// The student register's import: a tab-separated text (or comma-separated
// .csv) or dBASE file is read whole and every field checked against its
// column before one student is added; a refused file adds nobody and the
// reason names the record and the column.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/import/importers.h"
#include "runtime/dw/import/importfield.h"
#include "runtime/sys/allocator.h"
#include "runtime/ui/messagebox.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The field names of a dBASE file's header, in file order (upper case as
// stored); empty when the header cannot be read.
QStringList dbfFieldNames(const QByteArray &bytes)
{
    QStringList names;
    if (bytes.size() < 33)
        return names;
    const int headerSize = quint8(bytes.at(8)) | (quint8(bytes.at(9)) << 8);
    for (int at = 32; at + 32 <= bytes.size() && at + 32 <= headerSize && bytes.at(at) != '\r'; at += 32) {
        const QByteArray raw = bytes.mid(at, 11);
        const qsizetype nul = raw.indexOf('\0');
        names << QString::fromLatin1(nul < 0 ? raw : raw.left(nul)).trimmed();
    }
    return names;
}

bool emptyRecord(const rt::dw::ImportRecord &r)
{
    return r.size() == 1 && (rt::isNull(r.front()) || r.front().toString().isEmpty());
}

// What a column takes from a file, read from the list's definition once.
struct ColumnCheck {
    QString name;
    QString shown;          // the heading, or the name when there is none
    rt::dw::ImportColumn column;
    bool sex = false;       // only 0 or 1
};

// Checks one field against its column and converts it (the import's rule;
// a sex only 0 or 1). Answers why the field is refused, empty when it is
// taken.
QString checkField(const ColumnCheck &col, QStringView field, QVariant &out)
{
    QString why = rt::dw::checkImportField(col.column, field, &out);
    if (why.isEmpty() && col.sex && !rt::isNull(out) && out.toLongLong() != 0 && out.toLongLong() != 1)
        why = QStringLiteral("只能是 0 或 1");
    return why;
}

// A record's values, empty, `n` of them. One more fits: the list's row made
// of them takes a few bytes more than they, and so takes the room each
// record gives back as it becomes a row, instead of as much again.
std::vector<QVariant> newRecord(long n)
{
    std::vector<QVariant> values;
    values.reserve(size_t(n) + 1);
    values.resize(size_t(n));
    return values;
}

// The text of an import file. Where its bytes read as well in UTF-8 as in
// the code page, the user is shown the first line the two readings differ
// on and picks one.
QString importText(const QByteArray &bytes, const QString &title)
{
    rt::dw::ImportText read = rt::dw::readImportText(bytes);
    if (!read.unclear)
        return std::move(read.text);
    const rt::dw::TextEncoding other = read.other;
    QString otherText = rt::dw::readImportText(bytes, other).text;
    const QStringList a = read.text.split(QLatin1Char('\n')), b = otherText.split(QLatin1Char('\n'));
    qsizetype line = 0;
    while (line < a.size() && line < b.size() && a[line] == b[line])
        ++line;
    auto shown = [line](const QStringList &l) { return line < l.size() ? l[line].trimmed().left(60) : QString(); };
    const QString question = QStringLiteral("无法确定文件的编码，第 %1 行两种读法不同：\n按 %2 读：%3\n按 %4 读：%5\n\n是否按 %2 读取？（选“否”按 %4 读取）")
                                 .arg(line + 1)
                                 .arg(rt::dw::encodingName(read.used), shown(a), rt::dw::encodingName(other), shown(b));
    if (rt::messageBox(title, question, rt::Question, rt::YesNo, 1) == 1)
        return std::move(read.text);
    return otherText;
}

} // namespace

long uo_varn_xsxx::importStudents(const QString &ls_path, QString &ls_why)
{
    QFile f(ls_path);
    if (!f.open(QIODevice::ReadOnly)) {
        ls_why = QStringLiteral("文件格式无法识别或文件无法读取。");
        return -1;
    }
    // A file the memory cannot hold is refused before it is read.
    QString ls_size;
    if (!rt::dw::importFitsMemory(f.size(), ls_size)) {
        ls_why = QStringLiteral("文件格式无法识别或文件无法读取。\n") + ls_size;
        return -1;
    }
    QByteArray bytes = f.readAll();
    f.close();
    const QString ls_ext = QFileInfo(ls_path).suffix().toLower();
    if (ls_ext != QLatin1String("dbf") && rt::dw::importIsBinary(bytes)) {
        // A workbook or another binary file is no text to split.
        ls_why = QStringLiteral("不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。");
        return -1;
    }
    const long ll_cols = dw_1->columnCount();

    std::vector<ColumnCheck> checks(static_cast<size_t>(ll_cols));
    for (long c = 1; c <= ll_cols; ++c) {
        ColumnCheck &k = checks[size_t(c - 1)];
        k.name = dw_1->columnName(int(c));
        const QString ls_head = dw_1->describe(k.name + QStringLiteral("_t.Text"));
        k.shown = ls_head == QLatin1String("!") || ls_head == QLatin1String("?") ? k.name : ls_head;
        k.column = rt::dw::ImportColumn::ofType(dw_1->describe(k.name + QStringLiteral(".ColType")));
        // every column of the list that is no text takes a number
        if (k.column.kind == rt::dw::ImportColumn::Other)
            k.column.kind = rt::dw::ImportColumn::Number;
        k.sex = k.column.kind == rt::dw::ImportColumn::Whole && k.name == QLatin1String("sex");
    }
    auto refusal = [&](long ll_rec, long c, const QString &what) {
        return QStringLiteral("第 %1 条记录的第 %2 个字段（%3）%4。").arg(ll_rec).arg(c).arg(checks[size_t(c - 1)].shown, what);
    };

    // Every field checked and converted before anything is added.
    std::vector<std::vector<QVariant>> values;
    if (ls_ext != QLatin1String("dbf") && ls_ext != QLatin1String("csv")) {
        // Tab-separated text: each record checked as it is split, its
        // fields converted straight from the text.
        QString text = importText(bytes, boxTitle());
        bytes = QByteArray();
        values.reserve(size_t(std::count(text.cbegin(), text.cend(), u'\n')) + 1);
        rt::dw::forEachTabRecord(text, [&](long ll_line, const std::vector<QStringView> &fields) {
            if (long(fields.size()) != ll_cols) {
                ls_why = QStringLiteral("第 %1 行有 %2 个字段，应为 %3 个").arg(ll_line).arg(fields.size()).arg(ll_cols);
                return false;
            }
            const long ll_rec = long(values.size()) + 1;
            rt::adviseHeapGrowth();
            std::vector<QVariant> row = newRecord(ll_cols);
            for (long c = 1; c <= ll_cols; ++c) {
                const QString what = checkField(checks[size_t(c - 1)], fields[size_t(c - 1)], row[size_t(c - 1)]);
                if (!what.isEmpty()) {
                    ls_why = refusal(ll_rec, c, what);
                    return false;
                }
            }
            values.push_back(std::move(row));
            return true;
        });
        if (!ls_why.isEmpty())
            return -1;
        if (values.empty()) {
            ls_why = QStringLiteral("文件中没有学生记录。");
            return -1;
        }
    } else {
        std::vector<rt::dw::ImportRecord> records;
        // The line of each record of a comma-separated text, for the messages.
        std::vector<long> lineOf;
        // For each column (0-based), the field of a record that fills it; -1 none.
        std::vector<int> fieldOf(static_cast<size_t>(ll_cols), -1);
        int li_rc = 0;
        if (ls_ext == QLatin1String("dbf")) {
            QString err;
            li_rc = rt::dw::readDbf(bytes, records, err);
            // Fields named as the list's columns go to those columns; a file
            // none of whose names match goes by position.
            const QStringList names = dbfFieldNames(bytes);
            bool lb_named = false;
            for (long c = 0; c < ll_cols; ++c) {
                int field = -1;
                for (int i = 0; i < names.size() && field < 0; ++i)
                    if (names.at(i).compare(checks[size_t(c)].name, Qt::CaseInsensitive) == 0)
                        field = i;
                fieldOf[size_t(c)] = field;
                lb_named = lb_named || field >= 0;
            }
            if (!lb_named)
                for (long c = 0; c < ll_cols; ++c)
                    fieldOf[size_t(c)] = int(c);
        } else {
            li_rc = rt::dw::readCsvText(importText(bytes, boxTitle()), records);
            for (long c = 0; c < ll_cols; ++c)
                fieldOf[size_t(c)] = int(c);
            // Blank records stand between students and count as lines.
            std::vector<rt::dw::ImportRecord> kept;
            for (size_t i = 0; i < records.size(); ++i) {
                if (emptyRecord(records[i]))
                    continue;
                kept.push_back(std::move(records[i]));
                lineOf.push_back(long(i) + 1);
            }
            records.swap(kept);
        }
        if (li_rc == rt::dw::ImportUnknownFormat || li_rc == rt::dw::ImportUnreadable) {
            ls_why = QStringLiteral("文件格式无法识别或文件无法读取。");
            return -1;
        }
        if (records.empty()) {
            ls_why = QStringLiteral("文件中没有学生记录。");
            return -1;
        }
        values.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const rt::dw::ImportRecord &r = records[i];
            if (!lineOf.empty() && long(r.size()) != ll_cols) {
                ls_why = QStringLiteral("第 %1 行有 %2 个字段，应为 %3 个").arg(lineOf[i]).arg(r.size()).arg(ll_cols);
                return -1;
            }
            std::vector<QVariant> row(static_cast<size_t>(ll_cols));
            for (long c = 1; c <= ll_cols; ++c) {
                const int field = fieldOf[size_t(c - 1)];
                if (field < 0 || field >= int(r.size()))
                    continue;
                const QVariant &raw = r[size_t(field)];
                const QString ls_value = rt::isNull(raw) ? QString() : raw.typeId() == QMetaType::QDate ? raw.toDate().toString(Qt::ISODate) : raw.toString();
                const QString what = checkField(checks[size_t(c - 1)], ls_value, row[size_t(c - 1)]);
                if (!what.isEmpty()) {
                    ls_why = refusal(long(i) + 1, c, what);
                    return -1;
                }
            }
            values.push_back(std::move(row));
        }
    }

    // The students go after the rows of the list, as new rows whose every
    // item was set.
    const long ll_added = long(values.size());
    dw_1->setRedraw(false);
    dw_1->appendRows(std::move(values));
    dw_1->setRedraw(true);
    return ll_added;
}
