#include "runtime/dw/dwbase_p.h"
#include "runtime/dw/newrows.h"
#include "runtime/dw/data/inparts.h"
#include "runtime/dw/saveasproblem.h"
#include "runtime/sys/allocator.h"

#include <QDir>
#include <QScopeGuard>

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

Row *DWBase::Private::importedRow(const dw::ImportRecord &rec, size_t index, long line, std::vector<QVariant> &values)
{
    const auto &cols = store.columns();
    values.clear();
    values.reserve(cols.size());
    for (size_t c = 0; c < cols.size(); ++c) {
        if (c >= rec.size()) {
            values.push_back(cols[c].type.nullValue());
            continue;
        }
        QVariant v;
        const dw::Conv res = dw::convertValue(cols[c].type, rec[c], v);
        if (res != dw::Conv::Ok) {
            ImportError &err = importErrorStore();
            err.row = long(index) + 1;
            err.line = line;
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
            return nullptr;
        }
        values.push_back(std::move(v));
    }
    Row *r = store.makeRow(std::move(values));
    r->status = RowStatus::NewModified;
    return r;
}

long DWBase::Private::appendMade(const std::vector<Row *> &made, std::vector<long> &&lines, std::vector<int> &&fields)
{
    ImportRecords &shape = importRecordsStore();
    shape = ImportRecords{};
    shape.lines = std::move(lines);
    shape.fields = std::move(fields);
    store.reserve(store.order().size() + made.size());
    for (Row *r : made)
        store.append(r);
    if (currentRow == 0 && store.count(Buf::Primary) > 0)
        currentRow = 1;
    rowsChanged();
    return long(made.size());
}

long DWBase::Private::dropMade(const std::vector<Row *> &made)
{
    importRecordsStore() = ImportRecords{};
    for (Row *m : made)
        store.destroyRow(m);
    return dw::ImportBadValue;
}

long DWBase::Private::appendImported(const std::vector<dw::ImportRecord> &records, const std::vector<long> &lines)
{
    std::vector<Row *> made;
    made.reserve(records.size());
    std::vector<QVariant> room;   // a row's values, before its row takes them
    std::vector<long> at;
    std::vector<int> fields;
    at.reserve(records.size());
    fields.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        at.push_back(i < lines.size() ? lines[i] : long(i) + 1);
        fields.push_back(int(records[i].size()));
        Row *r = importedRow(records[i], i, at.back(), room);
        if (!r)
            return dropMade(made);
        made.push_back(r);
    }
    return appendMade(made, std::move(at), std::move(fields));
}

long DWBase::Private::appendTabText(const QString &text)
{
    // (a row is made as its record is split: a file of 100,000 records
    // needs no list of them all beside its rows, nor the heap that list
    // would grow)
    const size_t most = size_t(std::count(text.cbegin(), text.cend(), u'\n')) + 1;
    std::vector<Row *> made;
    std::vector<long> lines;
    std::vector<int> fields;
    made.reserve(most);
    lines.reserve(most);
    fields.reserve(most);
    dw::ImportRecord record;   // the record split last, its room taken by the next
    std::vector<QVariant> room;   // its row's values, before the row takes them
    bool refused = false;
    dw::forEachTabRecord(text, [&](long line, const std::vector<QStringView> &split) {
        dw::tabRecord(split, record);
        Row *r = importedRow(record, made.size(), line, room);
        if (!r) {
            refused = true;
            return false;
        }
        made.push_back(r);
        lines.push_back(line);
        fields.push_back(int(split.size()));
        return true;
    });
    if (refused)
        return dropMade(made);
    if (made.empty())
        return dw::ImportEmpty;
    return appendMade(made, std::move(lines), std::move(fields));
}

long DWBase::importString(const QString &text, SaveAsType type)
{
    ImportError &err = importErrorStore();
    err = ImportError{};
    // (an import that adds nothing leaves no records of the one before)
    importRecordsStore() = ImportRecords{};
    if (!d->def || d->store.columnCount() == 0) {
        err.text = QStringLiteral("没有数据窗口对象。");
        return dw::ImportUnreadable;
    }
    const QString empty = QStringLiteral("输入中没有数据行。");
    if (type == SaveAsType::Text) {
        const long n = d->appendTabText(text);
        if (n == dw::ImportEmpty)
            err.text = empty;
        return n;
    }
    std::vector<dw::ImportRecord> records;
    const int n = type == SaveAsType::CSV ? dw::readCsvText(text, records) : int(dw::ImportUnknownFormat);
    if (n < 0) {
        err.text = n == dw::ImportEmpty ? empty : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    return d->appendImported(records);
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
    NewRows made(*this, columns, rows.size());
    if (!made.ok())
        return -1;
    // Each row's list becomes a row of its values, converted, in parts on
    // several threads (nothing is shared but the column types and the new
    // row's values, read only); the rows get their ids when appended.
    // (a caller may give its rows a few thousand at a time: parts of a
    // thousand rows keep those on several threads too)
    std::vector<int> refused(refusedRow ? rows.size() : 0, 0);   // the position refused in each row
    dw::inParts(rows.size(), 1024, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // (a value that does not convert, without `refusedRow`, leaves
            // its item as a new row has it)
            if (const int k = made.make(i, rows[i], refusedRow != nullptr)) {
                // the refused row's values stay as given; this part ends
                refused[i] = k;
                return;
            }
        }
    });
    // the first refused row is named; nothing is added
    const auto first = std::find_if(refused.begin(), refused.end(), [](int k) { return k > 0; });
    if (first != refused.end()) {
        *refusedRow = long(first - refused.begin()) + 1;
        if (refusedAt)
            *refusedAt = *first;
        return -1;
    }
    rows = std::vector<std::vector<QVariant>>();
    std::vector<size_t> all(made.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return appendRows(made, all);
}

long DWBase::appendRows(NewRows &rows, const std::vector<size_t> &which)
{
    if (!rows.ok() || !d->def || !rows.isFor(*this))
        return -1;
    const long before = rowCount();
    d->store.reserve(d->store.order().size() + which.size());
    for (size_t i : which) {
        dw::Row *r = rows.take(i);
        if (!r)
            continue;
        d->store.renumber(r);
        d->store.append(r);
    }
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
    importRecordsStore() = ImportRecords{};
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
    QByteArray bytes = f.readAll();
    f.close();
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::vector<dw::ImportRecord> records;
    std::vector<long> lines;
    long n = 0;
    dw::ImportText decoded;
    bool isText = false;
    long added = -1;
    QString big5Question;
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
        bytes = QByteArray();   // (its room takes the rows)
        err.text = dw::importTextRefusal(read);
        if (!err.text.isEmpty())
            return dw::ImportUnknownFormat;
        if (read.big5AskLine > 0)
            big5Question = dw::importBig5Question(read);
        if (suffix == QLatin1String("csv"))
            n = dw::readCsvText(read.text, records, &lines);
        else
            n = added = d->appendTabText(read.text);
        decoded = std::move(read);
        decoded.text.clear();
        isText = true;
    }
    // (the question is told whether rows were added or not; adding them
    // starts the records afresh, so it is set as the import returns)
    auto told = qScopeGuard([&big5Question] { importRecordsStore().big5Question = std::move(big5Question); });
    if (n < 0) {
        if (err.text.isEmpty())
            err.text = n == dw::ImportEmpty ? QStringLiteral("文件中没有数据行。") : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    if (added < 0)
        added = d->appendImported(records, lines);
    if (added >= 0) {
        ImportRecords &shape = importRecordsStore();
        shape.isText = isText;
        shape.encoding = decoded.used;
        shape.unclear = decoded.unclear;
        shape.other = decoded.other;
        shape.badLines = std::move(decoded.badLines);
        shape.named = std::move(decoded.named);
    }
    return added;
}

int DWBase::saveAs(const QString &file, SaveAsType type, bool heading)
{
    dw::setLastSaveAsProblem(QString());
    if (!d->def || file.isEmpty())
        return -1;
    dw::SaveAsWriter writer = dw::saveAsWriter(type);
    if (!writer)
        return -1;
    SaveFile out(file);
    const QString cannotWrite = QStringLiteral("不能写入文件 %1：").arg(QDir::toNativeSeparators(file));
    if (!out.open()) {
        dw::setLastSaveAsProblem(cannotWrite + out.reason());
        return -1;
    }
    QString error;
    if (!writer(*this, out.device(), heading, error)) {
        // A writer stops at the device's first failure (a full disk): that
        // is the reason when there was one, else the writer's own.
        const bool deviceFailed = !out.flush();
        dw::setLastSaveAsProblem(deviceFailed ? cannotWrite + out.reason()
                                              : error.isEmpty() ? QString() : cannotWrite + error);
        out.cancel();
        return -1;
    }
    if (!out.commit()) {
        dw::setLastSaveAsProblem(cannotWrite + out.reason());
        return -1;
    }
    return 1;
}

} // namespace rt
