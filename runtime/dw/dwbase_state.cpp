/*
 * Looks up a nested child by column name, and carries the state of one DataWindow to another,
 * either through a byte blob or straight from the source object. The blob holds a magic number and
 * version, the syntax text, the position, the next row id, the listed rows with the hidden ones in
 * their places, and then the deleted rows. Its fields carry no names, so writer and reader must
 * change together. Both ways of loading parse the definition first, install it, fill the store,
 * and only then set the position and tell listeners.
 */
#include "runtime/dw/dwbase_p.h"

namespace rt {

// ---- children -----------------------------------------------------------------------

int DWBase::getChild(const QString &column, DWBase *&child)
{
    // Cleared first, so a caller that overlooks the -1 holds null and not an old pointer.
    child = nullptr;
    for (Private::Child &c : d->children) {
        // An entry whose ds is null is passed over, so 1 comes only with a non-null child.
        if (c.column.compare(column.trimmed(), Qt::CaseInsensitive) == 0 && c.ds) {
            child = c.ds;
            return 1;
        }
    }
    return -1;
}

// ---- state ---------------------------------------------------------------------------

namespace {

// QDataStream writes big-endian by default, so a blob begins with these four letters in this
// order.
constexpr quint32 kStateMagic = 0x56445753;   // "VDWS"
// setFullState accepts this number alone: a changed layout needs a new one, and blobs stored
// before are then refused.
constexpr quint16 kStateVersion = 1;

// These numbers are stored in the blob. A tag put in the middle would shift the later ones and
// make existing blobs read as other types.
enum CellTag : quint8 { TagNull = 0, TagString, TagInt, TagDouble, TagDate, TagDateTime, TagTime, TagOther };

void writeCell(QDataStream &s, const QVariant &v)
{
    // A null is stored as the tag alone, without its type; readCell takes the type back from the
    // column.
    if (isNull(v)) {
        s << quint8(TagNull);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString: s << quint8(TagString) << v.toString(); break;
    case QMetaType::LongLong:
    // Both widths are stored as 64 bits, so an Int comes back as a LongLong.
    case QMetaType::Int: s << quint8(TagInt) << qint64(v.toLongLong()); break;
    case QMetaType::Double: s << quint8(TagDouble) << v.toDouble(); break;
    case QMetaType::QDate: s << quint8(TagDate) << qint64(v.toDate().toJulianDay()); break;
    case QMetaType::QDateTime: s << quint8(TagDateTime) << v.toDateTime(); break;
    case QMetaType::QTime: s << quint8(TagTime) << qint32(v.toTime().msecsSinceStartOfDay()); break;
    default: s << quint8(TagOther) << v; break;
    }
}

// The next value of type T in the stream (T's default when the stream has
// run dry).
template <class T>
T readValue(QDataStream &s)
{
    T x{};
    s >> x;
    return x;
}

QVariant readCell(QDataStream &s, const dw::ColType &t)
{
    quint8 tag = 0;
    s >> tag;
    switch (tag) {
    // A stream that has run dry also lands here, since the tag is then 0. The stream's status
    // records it, and readRow tests that before handing out the row.
    case TagNull: return t.nullValue();
    case TagString: return readValue<QString>(s);
    case TagInt: return QVariant::fromValue<qlonglong>(readValue<qint64>(s));
    case TagDouble: return readValue<double>(s);
    case TagDate: return QDate::fromJulianDay(readValue<qint64>(s));
    case TagDateTime: return readValue<QDateTime>(s);
    case TagTime: return QTime::fromMSecsSinceStartOfDay(readValue<qint32>(s));
    case TagOther: return readValue<QVariant>(s);
    default: s.setStatus(QDataStream::ReadCorruptData); return QVariant();
    }
}

void writeRow(QDataStream &s, const Row &r, bool selected, bool hidden)
{
    s << quint32(r.id) << quint8(r.status) << selected << hidden;
    s << quint32(r.values.size());
    for (size_t c = 0; c < r.values.size(); ++c)
        writeCell(s, r.values.at(c));
    s << bool(!r.original.empty());
    // One value for each column, taken through originalValue, so the blob needs no list of column
    // indexes.
    if (!r.original.empty())
        for (int c = 0; c < int(r.values.size()); ++c)
            writeCell(s, r.originalValue(c));
    s << quint32(r.modified.size());
    for (size_t c = 0; c < r.modified.size(); ++c)
        s << bool(r.modified[c]);
}

// The caller owns the row returned. A wrong value count or status gives null while the stream's
// status may still be Ok, so callers must test the pointer too.
Row *readRow(QDataStream &s, const std::vector<dw::DataColumn> &cols, bool &hidden)
{
    auto r = std::make_unique<Row>();
    quint32 id = 0, nvals = 0, nmod = 0;
    quint8 status = 0;
    bool selected = false, hasOriginal = false;
    s >> id >> status >> selected >> hidden >> nvals;
    // The loops below index cols up to nvals, so the two must agree: a row of 5 values against 6
    // columns is refused. The status is bounded before its cast to RowStatus.
    if (s.status() != QDataStream::Ok || nvals != cols.size() || status > 3)
        return nullptr;
    r->id = id;
    r->status = RowStatus(status);
    r->selected = selected;
    std::vector<QVariant> values;
    values.reserve(nvals);
    for (quint32 i = 0; i < nvals; ++i)
        values.push_back(readCell(s, cols[i].type));
    r->values = std::move(values);
    s >> hasOriginal;
    if (hasOriginal) {
        std::vector<int> at;
        std::vector<QVariant> kept;
        for (quint32 i = 0; i < nvals; ++i) {
            at.push_back(int(i));
            kept.push_back(readCell(s, cols[i].type));
        }
        r->original.keep(at.data(), kept.data(), kept.size());
    }
    s >> nmod;
    // Either no marks or one for each column: with 6 columns, only 0 and 6 pass.
    if (nmod != 0 && nmod != nvals) {
        s.setStatus(QDataStream::ReadCorruptData);
        return nullptr;
    }
    for (quint32 i = 0; i < nmod; ++i) {
        bool m = false;
        s >> m;
        r->modified.push_back(m);
    }
    if (s.status() != QDataStream::Ok)
        return nullptr;
    return r.release();
}

} // namespace

long DWBase::getFullState(QByteArray &blob)
{
    blob.clear();
    if (!d->def)
        return -1;
    QDataStream s(&blob, QIODevice::WriteOnly);
    // Fixes how strings, dates and variants are encoded, whatever Qt runs. setFullState must set
    // the same version.
    s.setVersion(QDataStream::Qt_6_0);
    s << kStateMagic << kStateVersion;
    s << d->dataObject << d->describedSyntax();
    s << bool(d->filterAsk) << qint64(d->currentRow) << qint32(d->currentColumn);
    s << quint32(d->store.nextId());
    const auto &order = d->store.order();
    const auto &flags = d->store.flags();
    s << quint32(order.size());
    // For listed rows the selected and hidden marks come from the store's flags; a deleted row has
    // only its own selected mark.
    for (size_t i = 0; i < order.size(); ++i)
        writeRow(s, *order[i], flags[i] & dw::RowStore::kSelected, flags[i] & dw::RowStore::kHidden);
    const auto &del = d->store.deleted();
    s << quint32(del.size());
    for (const Row *r : del)
        writeRow(s, *r, r->selected, false);
    return long(blob.size());
}

long DWBase::setFullState(const QByteArray &blob)
{
    QDataStream s(blob);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kStateMagic || version != kStateVersion)
        return -1;
    QString name, syntax;
    bool ask = false;
    qint64 current = 0;
    qint32 column = 0;
    quint32 nextId = 0, count = 0;
    s >> name >> syntax >> ask >> current >> column >> nextId;
    if (s.status() != QDataStream::Ok)
        return -1;
    auto def = std::make_unique<dw::Definition>();
    QString error;
    if (!dw::parseDefinition(syntax, *def, error))
        return -1;
    // read everything into a scratch store first: a bad blob changes nothing
    std::vector<dw::DataColumn> cols;
    for (const dw::ColumnDef &c : def->table.columns) {
        dw::DataColumn dc;
        dc.name = c.name;
        dc.type = dw::ColType::fromText(c.type);
        cols.push_back(dc);
    }
    std::vector<std::unique_ptr<Row>> order, del;
    std::vector<bool> hiddenRows;
    s >> count;
    // The count is not used to reserve memory: one too large ends at the first row that cannot be
    // read.
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        bool hidden = false;
        Row *r = readRow(s, cols, hidden);
        if (!r)
            return -1;
        order.emplace_back(r);
        hiddenRows.push_back(hidden);
    }
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        bool hidden = false;
        Row *r = readRow(s, cols, hidden);
        if (!r)
            return -1;
        del.emplace_back(r);
    }
    if (s.status() != QDataStream::Ok)
        return -1;
    // Nothing below returns a failure, so any new check belongs above this line.
    d->dataObject = name;
    d->installDefinition(std::move(def));
    d->store.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        d->store.append(order[i].release(), hiddenRows[i]);
    // Inserting at the current count appends, which keeps the deleted rows in their stored order.
    for (auto &r : del)
        d->store.insertInto(Buf::Delete, d->store.count(Buf::Delete), r.release());
    d->store.setNextId(std::max<quint32>(nextId, 1));
    d->filterAsk = ask;
    // Clamped only now, because the limit is the number of visible rows just loaded: a stored 5
    // with 4 visible rows becomes 4.
    d->currentRow = std::clamp<qint64>(current, 0, d->store.count(Buf::Primary));
    d->currentColumn = std::clamp<qint32>(column, 0, d->store.columnCount());
    // Rows and position are in place before this call and the signals, so directly connected slots
    // see the finished state.
    onDefinitionReplaced();
    emit definitionChanged();
    emit rowsChanged();
    return 1;
}

long DWBase::setFullState(const DWBase &source)
{
    // Copying onto itself would read rows from the very store being filled.
    if (&source == this)
        return 1;
    const Private &s = *source.d;
    if (!s.def)
        return -1;
    // The definition goes through its text, as in the blob: the copy gets
    // what the source's DataWindow.Syntax says.
    auto def = std::make_unique<dw::Definition>();
    QString error;
    // Rows are copied below without readRow's check of their width, so the parsed definition must
    // have as many columns as the source's store.
    if (!dw::parseDefinition(s.describedSyntax(), *def, error) || int(def->table.columns.size()) != s.store.columnCount())
        return -1;
    d->dataObject = s.dataObject;
    d->installDefinition(std::move(def));
    // Rows are copied as they lie, their statuses, originals and marks
    // each side's own; their values stay in the source's storage until
    // either side writes a row (Row::values), so that a copy of many rows
    // takes little time and room.
    const auto &order = s.store.order();
    const auto &flags = s.store.flags();
    d->store.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        Row *r = new Row(*order[i]);
        r->selected = flags[i] & dw::RowStore::kSelected;
        d->store.append(r, flags[i] & dw::RowStore::kHidden);
    }
    for (const Row *del : s.store.deleted())
        d->store.insertInto(Buf::Delete, d->store.count(Buf::Delete), new Row(*del));
    // The copied rows keep their ids, so numbering goes on from the source's next id, and never
    // from 0.
    d->store.setNextId(std::max<quint32>(s.store.nextId(), 1));
    d->filterAsk = s.filterAsk;
    d->currentRow = std::clamp<qint64>(s.currentRow, 0, d->store.count(Buf::Primary));
    d->currentColumn = std::clamp<qint32>(s.currentColumn, 0, d->store.columnCount());
    onDefinitionReplaced();
    emit definitionChanged();
    emit rowsChanged();
    return 1;
}

} // namespace rt
