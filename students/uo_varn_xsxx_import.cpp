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

// The lines of a text (LF, CR LF and CR end a line).
std::vector<QStringView> textLines(const QString &text)
{
    std::vector<QStringView> out;
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        out.push_back(QStringView(text).sliced(from, i - from));
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    out.push_back(QStringView(text).sliced(from));
    return out;
}

// Line `line` (1-based) of the lines, its blanks trimmed, cut to 60
// characters.
QString shownLine(const std::vector<QStringView> &lines, long line)
{
    return line >= 1 && size_t(line) <= lines.size() ? lines[size_t(line - 1)].trimmed().left(60).toString() : QString();
}

// "第 3、17、25 行（共 4 行）": the first few of the lines, in their order
// (the most likely read wrongly first).
QString namedLines(const std::vector<long> &lines)
{
    QStringList first;
    for (size_t i = 0; i < lines.size() && i < 5; ++i)
        first << QString::number(lines[i]);
    QString out = QStringLiteral("第 %1 行").arg(first.join(u'、'));
    if (lines.size() > size_t(first.size()))
        out += QStringLiteral("（共 %1 行）").arg(lines.size());
    return out;
}

// The text of an import file. A text of the code page that may be Big5 is
// asked about before anything else: 否, the default, imports nothing.
// Where some of its lines read wrongly, maybe, in the reading taken, or it
// is too short to tell, the user is shown the line most likely read wrongly
// in both readings, those lines named (the most likely first), and picks
// one reading or cancels: too short to tell, the reading that reads better
// is the default; else 取消.
// False with `why` when the file is refused, with `why` empty when the user
// cancelled.
bool importText(const QByteArray &bytes, const QString &title, QString &text, QString &why)
{
    rt::dw::ImportText read = rt::dw::readImportText(bytes);
    why = rt::dw::importTextRefusal(read);
    if (!why.isEmpty())
        return false;
    if (read.big5AskLine > 0 && rt::messageBox(title, rt::dw::importBig5Question(read), rt::Question, rt::YesNo, 2) != 1)
        return false;
    if (!read.unclear) {
        text = std::move(read.text);
        return true;
    }
    rt::dw::ImportText other = rt::dw::readImportText(bytes, read.other);
    const QString otherRefused = rt::dw::importTextRefusal(other);
    const QString usedName = rt::dw::encodingName(read.used), otherName = rt::dw::encodingName(read.other);
    const std::vector<QStringView> usedLines = textLines(read.text), otherLines = textLines(other.text);
    const long line = read.named.front();
    // (a reading that is no text is shown by why)
    const QString otherShown = otherRefused.isEmpty() ? shownLine(otherLines, line) : QStringLiteral("（%1）").arg(otherRefused);
    QString question;
    if (read.tooShort)
        question = QStringLiteral("无法确定文件的编码，第 %1 行两种读法不同：\n按 %2 读：%3\n按 %4 读：%5")
                       .arg(line)
                       .arg(usedName, shownLine(usedLines, line), otherName, otherShown);
    else
        question = QStringLiteral("文件按 %1 读取时，%2可能有乱码：\n第 %3 行按 %1 读：%4\n按 %5 读：%6")
                       .arg(usedName, namedLines(read.named))
                       .arg(line)
                       .arg(shownLine(usedLines, line), otherName, otherShown);
    if (otherRefused.isEmpty() && !other.named.empty())
        question += QStringLiteral("\n（按 %1 读取时，%2可能有乱码。）").arg(otherName, namedLines(other.named));
    question += QStringLiteral("\n\n是否按 %1 读取？（选“否”按 %2 读取，选“取消”不导入）").arg(usedName, otherName);
    switch (rt::messageBox(title, question, rt::Question, rt::YesNoCancel, read.tooShort ? 1 : 3)) {
    case 1:
        text = std::move(read.text);
        return true;
    case 2:
        why = otherRefused;
        if (!why.isEmpty())
            return false;
        text = std::move(other.text);
        return true;
    default:
        why.clear();
        return false;
    }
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
    if (ls_ext != QLatin1String("dbf")) {
        // A workbook or another binary file is no text to split.
        ls_why = rt::dw::importNotText(bytes);
        if (!ls_why.isEmpty())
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
        QString text;
        if (!importText(bytes, boxTitle(), text, ls_why))
            return -1;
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
            QString text;
            if (!importText(bytes, boxTitle(), text, ls_why))
                return -1;
            std::vector<long> csvLines;
            li_rc = rt::dw::readCsvText(text, records, &csvLines);
            for (long c = 0; c < ll_cols; ++c)
                fieldOf[size_t(c)] = int(c);
            // Blank records stand between students and count as lines.
            std::vector<rt::dw::ImportRecord> kept;
            for (size_t i = 0; i < records.size(); ++i) {
                if (emptyRecord(records[i]))
                    continue;
                kept.push_back(std::move(records[i]));
                lineOf.push_back(i < csvLines.size() ? csvLines[i] : long(i) + 1);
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
