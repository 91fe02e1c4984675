#include "runtime/dw/dwbase_p.h"
#include "runtime/dw/data/inparts.h"
#include "runtime/sys/allocator.h"

#include <algorithm>

namespace rt {

const ImportError &lastImportError()
{
    return importErrorStore();
}

const ImportRecords &lastImportRecords()
{
    return importRecordsStore();
}

// ---- import ------------------------------------------------------------------------------

long DWBase::Private::appendImported(const std::vector<dw::ImportRecord> &records, const std::vector<long> &lines)
{
    ImportError &err = importErrorStore();
    ImportRecords &shape = importRecordsStore();
    shape = ImportRecords{};
    const auto &cols = store.columns();
    std::vector<Row *> made;
    made.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Row *r = store.makeRow();
        made.push_back(r);
        const auto &rec = records[i];
        QVariant *values = r->values.mutableData();
        for (size_t c = 0; c < cols.size(); ++c) {
            if (c >= rec.size()) {
                values[c] = cols[c].type.nullValue();
                continue;
            }
            QVariant v;
            const dw::Conv res = dw::convertValue(cols[c].type, rec[c], v);
            if (res != dw::Conv::Ok) {
                err.row = long(i) + 1;
                err.line = i < lines.size() ? lines[i] : err.row;
                err.column = int(c) + 1;
                err.tooLong = res == dw::Conv::TooLong;
                err.text = err.tooLong ? QStringLiteral("第 %1 行第 %2 个字段（%3）太长，最多 %4 个字节。")
                                             .arg(err.line)
                                             .arg(c + 1)
                                             .arg(cols[c].name)
                                             .arg(cols[c].type.size)
                                       : QStringLiteral("第 %1 行第 %2 个字段（%3）的数据不能放入该列（%4）。")
                                             .arg(err.line)
                                             .arg(c + 1)
                                             .arg(cols[c].name, cols[c].type.text());
                for (Row *m : made)
                    store.destroyRow(m);
                return dw::ImportBadValue;
            }
            values[c] = v;
        }
        r->status = RowStatus::NewModified;
    }
    shape.lines.reserve(records.size());
    shape.fields.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        shape.lines.push_back(i < lines.size() ? lines[i] : long(i) + 1);
        shape.fields.push_back(int(records[i].size()));
    }
    for (Row *r : made)
        store.append(r);
    if (currentRow == 0 && store.count(Buf::Primary) > 0)
        currentRow = 1;
    rowsChanged();
    return long(made.size());
}

long DWBase::importString(const QString &text, SaveAsType type)
{
    ImportError &err = importErrorStore();
    err = ImportError{};
    if (!d->def || d->store.columnCount() == 0) {
        err.text = QStringLiteral("没有数据窗口对象。");
        return dw::ImportUnreadable;
    }
    std::vector<dw::ImportRecord> records;
    int n = 0;
    std::vector<long> lines;
    if (type == SaveAsType::Text)
        n = dw::readTabText(text, records, &lines);
    else if (type == SaveAsType::CSV)
        n = dw::readCsvText(text, records);
    else
        n = dw::ImportUnknownFormat;
    if (n < 0) {
        err.text = n == dw::ImportEmpty ? QStringLiteral("输入中没有数据行。") : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    return d->appendImported(records, lines);
}

long DWBase::appendRows(std::vector<std::vector<QVariant>> &&rows)
{
    if (!d->def || d->store.columnCount() == 0)
        return -1;
    const auto &cols = d->store.columns();
    const size_t ncols = cols.size();
    const long before = rowCount();
    d->store.reserve(d->store.order().size() + rows.size());
    for (std::vector<QVariant> &values : rows) {
        // The row takes the caller's values, each replaced by its converted
        // form, or by the new row's value where it does not convert.
        dw::ItemMarks modified;
        modified.reset(ncols);
        bool any = false;
        const size_t given = std::min(values.size(), ncols);
        values.resize(ncols);
        for (size_t c = 0; c < ncols; ++c) {
            QVariant v;
            if (c < given && dw::convertValue(cols[c].type, values[c], v) == dw::Conv::Ok) {
                modified.set(c, true);
                any = true;
            } else {
                v = d->store.initialValue(int(c));
            }
            values[c] = std::move(v);
        }
        Row *r = d->store.makeRow(std::move(values));
        // The list's room goes back now, for the next row to take.
        std::vector<QVariant>().swap(values);
        if (any) {
            r->modified = std::move(modified);
            r->status = RowStatus::NewModified;
        }
        d->store.append(r);
    }
    rows = std::vector<std::vector<QVariant>>();
    const long added = rowCount() - before;
    if (added == 0)
        return 0;
    if (before == 0)
        d->currentRow = 1;   // the first row is current, as after a retrieve
    d->retrieveChildren(true);
    d->rowsChanged();
    return added;
}

long DWBase::appendRows(std::vector<std::vector<QVariant>> &&rows, const std::vector<int> &columns, long *refusedRow, int *refusedAt)
{
    if (!d->def || d->store.columnCount() == 0)
        return -1;
    const auto &cols = d->store.columns();
    const size_t ncols = cols.size();
    for (int c : columns)
        if (c < 1 || size_t(c) > ncols)
            return -1;
    const long before = rowCount();
    // The new row's values, taken by every row for the columns not given.
    std::vector<QVariant> initial(ncols);
    for (size_t c = 0; c < ncols; ++c)
        initial[c] = d->store.initialValue(int(c));
    // Each row's list becomes a row of its values, converted, in parts on
    // several threads (nothing is shared but the column types and the new
    // row's values, read only); the rows get their ids here afterwards.
    std::vector<Row *> made(rows.size(), nullptr);
    std::vector<int> refused(refusedRow ? rows.size() : 0, -1);   // the position refused in each row
    dw::inParts(rows.size(), 8192, [&](size_t from, size_t to) {
        std::vector<QVariant> scratch;   // a row's given values
        std::vector<QVariant> values;    // a row's values, before its row takes them
        for (size_t i = from; i < to; ++i) {
            std::vector<QVariant> &given = rows[i];
            const size_t n = std::min(columns.size(), given.size());
            scratch.assign(std::make_move_iterator(given.begin()), std::make_move_iterator(given.end()));
            values.assign(initial.begin(), initial.end());
            dw::ItemMarks modified;
            modified.reset(ncols);
            bool anyGiven = false;
            for (size_t k = 0; k < n; ++k) {
                const size_t c = size_t(columns[k] - 1);
                if (dw::convertValue(cols[c].type, scratch[k], values[c]) != dw::Conv::Ok) {
                    if (!refusedRow) {
                        values[c] = initial[c];
                        continue;
                    }
                    // the refused row's values stay as given; this part ends
                    given.assign(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
                    refused[i] = int(k);
                    return;
                }
                modified.set(c, true);
                anyGiven = true;
            }
            Row *r = dw::RowStore::newRow(std::move(values), anyGiven ? RowStatus::NewModified : RowStatus::New);
            if (anyGiven)
                r->modified = std::move(modified);
            made[i] = r;
            given = std::vector<QVariant>();
        }
    });
    // the first refused row is named; nothing is added
    const auto first = std::find_if(refused.begin(), refused.end(), [](int k) { return k >= 0; });
    if (first != refused.end()) {
        for (Row *r : made)
            delete r;
        *refusedRow = long(first - refused.begin()) + 1;
        if (refusedAt)
            *refusedAt = *first + 1;
        return -1;
    }
    d->store.reserve(d->store.order().size() + made.size());
    for (Row *r : made) {
        d->store.renumber(r);
        d->store.append(r);
    }
    rows = std::vector<std::vector<QVariant>>();
    const long added = rowCount() - before;
    if (added == 0)
        return 0;
    if (before == 0)
        d->currentRow = 1;
    d->retrieveChildren(true);
    d->rowsChanged();
    return added;
}

int DWBase::convertItem(const DWColumn &col, const QVariant &in, QVariant &out) const
{
    const int c = d->column(col);
    if (c < 1)
        return -1;
    QVariant v;
    if (dw::convertValue(d->store.columns()[size_t(c - 1)].type, in, v) != dw::Conv::Ok)
        return -1;
    out = std::move(v);
    return 1;
}

long DWBase::importFile(const QString &path, dw::TextEncoding encoding)
{
    ImportError &err = importErrorStore();
    err = ImportError{};
    if (!d->def || d->store.columnCount() == 0) {
        err.text = QStringLiteral("没有数据窗口对象。");
        return dw::ImportUnreadable;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err.text = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return dw::ImportUnreadable;
    }
    // The file's records and rows come in many small pieces: the heap they
    // grow into gets large pages.
    rt::adviseHeapGrowth();
    // A file the memory cannot hold is refused before it is read.
    if (!dw::importFitsMemory(f.size(), err.text))
        return dw::ImportUnreadable;
    const QByteArray bytes = f.readAll();
    f.close();
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::vector<dw::ImportRecord> records;
    std::vector<long> lines;
    int n = 0;
    dw::ImportText decoded;
    bool isText = false;
    if (suffix != QLatin1String("dbf")) {
        // A workbook or another binary file is no text to split.
        err.text = dw::importNotText(bytes);
        if (!err.text.isEmpty())
            return dw::ImportUnknownFormat;
    }
    if (suffix == QLatin1String("dbf")) {
        QString why;
        n = dw::readDbf(bytes, records, why);
        if (n < 0)
            err.text = why;
    } else {
        dw::ImportText read = dw::readImportText(bytes, encoding);
        err.text = dw::importTextRefusal(read);
        if (!err.text.isEmpty())
            return dw::ImportUnknownFormat;
        n = suffix == QLatin1String("csv") ? dw::readCsvText(read.text, records, &lines) : dw::readTabText(read.text, records, &lines);
        decoded = std::move(read);
        decoded.text.clear();
        isText = true;
    }
    if (n < 0) {
        if (err.text.isEmpty())
            err.text = n == dw::ImportEmpty ? QStringLiteral("文件中没有数据行。") : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    const long added = d->appendImported(records, lines);
    if (added >= 0) {
        ImportRecords &shape = importRecordsStore();
        shape.isText = isText;
        shape.encoding = decoded.used;
        shape.unclear = decoded.unclear;
        shape.other = decoded.other;
        shape.badLines = std::move(decoded.badLines);
    }
    return added;
}

int DWBase::saveAs(const QString &file, SaveAsType type, bool heading)
{
    if (!d->def || file.isEmpty())
        return -1;
    dw::SaveAsWriter writer = dw::saveAsWriter(type);
    if (!writer)
        return -1;
    SaveFile out(file);
    if (!out.open())
        return -1;
    QString error;
    if (!writer(*this, out.device(), heading, error)) {
        out.cancel();
        return -1;
    }
    return out.commit() ? 1 : -1;
}

} // namespace rt
