// The student register's import: a tab-separated text (or comma-separated
// .csv) or dBASE file is read whole and every field checked against its
// column before one student is added; a refused file adds nobody and the
// reason names the record and the column.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/import/importers.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

long uo_varn_xsxx::importStudents(const QString &ls_path, QString &ls_why)
{
    QFile f(ls_path);
    if (!f.open(QIODevice::ReadOnly)) {
        ls_why = QStringLiteral("文件格式无法识别或文件无法读取。");
        return -1;
    }
    const QByteArray bytes = f.readAll();
    const QString ls_ext = QFileInfo(ls_path).suffix().toLower();
    const long ll_cols = dw_1->columnCount();

    std::vector<rt::dw::ImportRecord> records;
    // For each column (1-based), the field of a record that fills it; -1 none.
    std::vector<int> fieldOf(size_t(ll_cols) + 1, -1);
    // The file's line of each record, for the messages of a text file.
    std::vector<long> lineOf;
    bool lb_text = true;
    int li_rc = 0;
    if (ls_ext == QLatin1String("dbf")) {
        lb_text = false;
        QString err;
        li_rc = rt::dw::readDbf(bytes, records, err);
        // Fields named as the list's columns go to those columns; a file
        // none of whose names match goes by position.
        const QStringList names = dbfFieldNames(bytes);
        bool lb_named = false;
        for (long c = 1; c <= ll_cols; ++c) {
            const QString ls_col = dw_1->columnName(int(c));
            int field = -1;
            for (int i = 0; i < names.size() && field < 0; ++i)
                if (names.at(i).compare(ls_col, Qt::CaseInsensitive) == 0)
                    field = i;
            fieldOf[size_t(c)] = field;
            lb_named = lb_named || field >= 0;
        }
        if (!lb_named)
            for (long c = 1; c <= ll_cols; ++c)
                fieldOf[size_t(c)] = int(c - 1);
    } else {
        const QString text = rt::dw::decodeImportText(bytes);
        li_rc = ls_ext == QLatin1String("csv") ? rt::dw::readCsvText(text, records) : rt::dw::readTabText(text, records, &lineOf);
        for (long c = 1; c <= ll_cols; ++c)
            fieldOf[size_t(c)] = int(c - 1);
    }
    if (li_rc == rt::dw::ImportUnknownFormat || li_rc == rt::dw::ImportUnreadable) {
        ls_why = QStringLiteral("文件格式无法识别或文件无法读取。");
        return -1;
    }
    // Blank lines stand between students and count as lines (the tab
    // reader answers the line each record starts on).
    if (lineOf.size() != records.size()) {
        std::vector<rt::dw::ImportRecord> kept;
        lineOf.clear();
        long ll_line = 0;
        for (rt::dw::ImportRecord &r : records) {
            ++ll_line;
            if (lb_text && emptyRecord(r))
                continue;
            kept.push_back(std::move(r));
            lineOf.push_back(ll_line);
        }
        records.swap(kept);
    }
    if (records.empty()) {
        ls_why = QStringLiteral("文件中没有学生记录。");
        return -1;
    }

    // Every field checked and converted before anything is added.
    std::vector<std::vector<QVariant>> values;
    values.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const rt::dw::ImportRecord &r = records[i];
        const long ll_rec = long(i) + 1;
        if (lb_text && long(r.size()) != ll_cols) {
            ls_why = QStringLiteral("第 %1 行有 %2 个字段，应为 %3 个").arg(lineOf[i]).arg(r.size()).arg(ll_cols);
            return -1;
        }
        std::vector<QVariant> row(size_t(ll_cols) + 1);
        for (long c = 1; c <= ll_cols; ++c) {
            const int field = fieldOf[size_t(c)];
            if (field < 0 || field >= int(r.size()))
                continue;
            const QVariant raw = r[size_t(field)];
            QString ls_value = rt::isNull(raw) ? QString() : raw.typeId() == QMetaType::QDate ? raw.toDate().toString(Qt::ISODate) : raw.toString();
            const QString ls_col = dw_1->columnName(int(c));
            const QString ls_type = rt::lower(dw_1->describe(ls_col + QStringLiteral(".ColType")));
            const QString ls_head = dw_1->describe(ls_col + QStringLiteral("_t.Text"));
            const QString ls_name = ls_head == QLatin1String("!") || ls_head == QLatin1String("?") ? ls_col : ls_head;
            auto refuse = [&](const QString &what) {
                ls_why = QStringLiteral("第 %1 条记录的第 %2 个字段（%3）%4。").arg(ll_rec).arg(c).arg(ls_name, what);
                return -1;
            };
            if (ls_type.startsWith(QLatin1String("char"))) {
                const long ll_max = ls_type.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).toLong();
                if (ll_max > 0 && rt::len(ls_value) > ll_max)
                    return refuse(QStringLiteral("太长"));
                row[size_t(c)] = ls_value.isNull() ? QString("") : ls_value;
                continue;
            }
            ls_value = ls_value.trimmed();
            if (ls_value.isEmpty())
                continue;
            bool ok = false;
            const double ld_value = ls_value.toDouble(&ok);
            if (!ok || !std::isfinite(ld_value))
                return refuse(QStringLiteral("不是数字"));
            if (ls_type == QLatin1String("long") || ls_type == QLatin1String("int") || ls_type == QLatin1String("ulong")) {
                if (ld_value != std::floor(ld_value))
                    return refuse(QStringLiteral("不是整数"));
                if (ld_value > double(std::numeric_limits<qint32>::max()) || ld_value < double(std::numeric_limits<qint32>::min()))
                    return refuse(QStringLiteral("太大"));
                if (ls_col == QLatin1String("sex") && ld_value != 0 && ld_value != 1)
                    return refuse(QStringLiteral("只能是 0 或 1"));
                row[size_t(c)] = QVariant::fromValue<qlonglong>(qlonglong(ld_value));
            } else {
                // Scores and totals are stored with 10 digits before the point.
                if (std::fabs(ld_value) >= 1e10)
                    return refuse(QStringLiteral("超出范围"));
                row[size_t(c)] = ld_value;
            }
        }
        values.push_back(std::move(row));
    }

    dw_1->setRedraw(false);
    for (const std::vector<QVariant> &row : values) {
        const long ll_row = dw_1->insertRow(0);
        for (long c = 1; c <= ll_cols; ++c)
            dw_1->setItem(ll_row, int(c), row[size_t(c)]);
    }
    dw_1->setRedraw(true);
    return long(values.size());
}
