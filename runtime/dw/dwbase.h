#pragma once
// The non-visual side of every DataWindow: definition, buffers, statuses,
// retrieve and update, filter, sort and find, Describe and Modify, import,
// SaveAs and the full state. rt::DataStore is this alone; the view
// (rt::DataWindowControl) derives from it and adds painting and editing.
//
// Rows and columns are numbered from 1. Return codes are the runtime's: 1
// success, -1 failure, 0 / 100 for "nothing".

#include "runtime/core/object.h"
#include "runtime/dw/import/importers.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace rt {

class Transaction;
class DWBase;
class NewRows;

namespace graph {
enum class ColorType;
} // namespace graph

namespace dw {
struct Definition;
class ExprContext;
class DescribeHost;
class RowStore;
} // namespace dw

// Buffers of a DataWindow (Primary!, Delete!, Filter!).
enum class DWBuffer { Primary = 0, Delete = 1, Filter = 2 };

// Status of a row or an item (NotModified!, DataModified!, New!, NewModified!).
enum class DWItemStatus { NotModified = 0, DataModified = 1, New = 2, NewModified = 3 };

// File types of SaveAs and ImportFile (the runtime's numbers).
enum class SaveAsType {
    Excel = 0,
    Text = 1,
    CSV = 2,
    SYLK = 3,
    WKS = 4,
    WK1 = 5,
    DIF = 6,
    dBASE2 = 7,
    dBASE3 = 8,
    SQLInsert = 9,
    Clipboard = 10,
    PSReport = 11,
    WMF = 12,
    HTMLTable = 13,
    PDF = 14,
};

// A column by number or by name ("#n" also works as a name).
class DWColumn {
public:
    DWColumn(int n) : m_number(n) {}
    DWColumn(long n) : m_number(int(n)) {}
    DWColumn(const QString &name) : m_name(name), m_byName(true) {}
    DWColumn(const char *name) : m_name(QString::fromUtf8(name)), m_byName(true) {}
    bool byName() const { return m_byName; }
    int number() const { return m_number; }
    const QString &name() const { return m_name; }

private:
    int m_number = 0;
    QString m_name;
    bool m_byName = false;
};

// Error of the last ImportFile/ImportString: which record (row) of the
// input, on which line of the file, and which column refused its value (0
// when the whole file was refused), and why, in words for the user.
struct ImportError {
    long row = 0;
    int column = 0;
    QString text;
    long line = 0;
    bool tooLong = false;   // the value was text longer than its column
};
const ImportError &lastImportError();

// The records the last ImportFile/ImportString added as rows, in order: the
// line each starts on (the record's number in a dBASE file) and how many
// fields it held. A record with more fields than the columns loses the
// fields beyond them; one with fewer leaves the columns after its last
// field null.
// A text file also tells how its bytes were read (`text`: its encoding,
// whether that was unclear, and the other reading; not for dBASE).
// `big5Question`, what to ask the user about a text of the code page that
// may be Big5 (dw::importBig5Question()), is told even when no row was
// added.
struct ImportRecords {
    std::vector<long> lines;
    std::vector<int> fields;
    bool isText = false;
    dw::TextEncoding encoding = dw::TextEncoding::Utf8;
    bool unclear = false;
    dw::TextEncoding other = dw::TextEncoding::Utf8;
    std::vector<long> badLines;   // lines read wrongly, maybe (see dw::ImportText)
    std::vector<long> named;      // the same, those most likely read wrongly first
    QString big5Question;
};
const ImportRecords &lastImportRecords();

// One property path reached with dot notation (dw.Object.<path>): reading
// and writing it raises the run-time error for an unknown object or
// property, or when there is no definition.
class DWProperty {
public:
    DWProperty(DWBase *owner, QString path) : m_owner(owner), m_path(std::move(path)) {}
    QString text() const;
    operator QString() const { return text(); }
    long toLong() const;
    double toDouble() const;
    DWProperty &operator=(const QVariant &value);
    DWProperty &operator=(const QString &value) { return *this = QVariant(value); }
    DWProperty &operator=(const char *value) { return *this = QVariant(QString::fromUtf8(value)); }
    DWProperty &operator=(bool value) { return *this = QVariant(value ? QStringLiteral("yes") : QStringLiteral("no")); }
    DWProperty &operator=(int value) { return *this = QVariant(QString::number(value)); }
    DWProperty &operator=(long value) { return *this = QVariant(QString::number(value)); }
    DWProperty &operator=(double value);

private:
    DWBase *m_owner;
    QString m_path;
};

namespace detail {
// A script value as a QVariant: longs as qlonglong, C strings as QString.
template <class T> QVariant dwValue(const T &v)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return v;
    else if constexpr (std::is_same_v<T, long>)
        return QVariant::fromValue<qlonglong>(v);
    else if constexpr (std::is_convertible_v<const T &, const char *>)
        return QVariant(QString::fromUtf8(v));
    else
        return QVariant::fromValue(v);
}
} // namespace detail

class DWBase : public Object {
    Q_OBJECT
public:
    explicit DWBase(Object *parent = nullptr);
    ~DWBase() override;

    // ---- definition -----------------------------------------------------
    // DataObject: loads the named definition (found by name among the
    // system's definitions), drops rows, run-time objects and Modify
    // changes. An unknown name leaves the object without a definition (an
    // empty object: 0 rows, Retrieve -1, Describe "!"); answers -1 then.
    int setDataObject(const QString &name);
    QString dataObject() const;
    // Create(syntax [, ref errors]): replaces the definition and drops the
    // rows. On failure the object has no definition, `errors` says why.
    int create(const QString &syntax, QString *errors = nullptr);
    bool hasDefinition() const;
    // The definition in force (nullptr when there is none). Changing it
    // directly needs definitionChanged() afterwards.
    const dw::Definition *definition() const;
    dw::Definition *definition();
    // What expressions of this DataWindow see (rows of the primary buffer).
    const dw::ExprContext &exprContext() const;

    QString describe(const QString &request);
    QString modify(const QString &request);
    // Dot notation: dw.Object.<path>.
    DWProperty object(const QString &path) { return DWProperty(this, path); }
    QString getObjectProperty(const QString &path);                     // throws on unknown paths
    void setObjectProperty(const QString &path, const QString &value);  // throws on unknown paths

    // ---- transaction, retrieve, update ------------------------------------
    int setTransObject(Transaction *trans);
    Transaction *transObject() const;
    // Retrieve(args…): rows passing the filter, or -1.
    long retrieve(const QVariantList &args);
    long retrieve() { return retrieve(QVariantList{}); }
    template <class A, class... More> long retrieve(const A &a, const More &...more)
    {
        return retrieve(QVariantList{detail::dwValue(a), detail::dwValue(more)...});
    }
    // What is stored now, whatever is pending: the last Retrieve again with
    // its arguments; a list never retrieved (its rows were made here) is
    // emptied. Rows passing the filter, or -1.
    long retrieveAgain();
    // Update([accept [, resetflags]]): 1 or -1. Edits kept from a save
    // whose outcome was not known and that is learnt stored since are
    // refused before anything is sent (see editsStoredEarlier()).
    int update(bool accept = true, bool resetFlags = true);
    // Whether a failure the dberror event tells (its code and text) is an
    // UPDATE or DELETE that found its row no longer as retrieved: changed
    // or deleted by another connection since.
    static bool changedSinceRetrieved(long code, const QString &text);
    // Whether this list's save must not go because of an earlier save
    // whose outcome was not known: an outcome still to learn is learnt
    // first (Transaction::learnPending()), then the edits this list keeps
    // are looked at. True when they went in that save and it is learnt
    // stored (sending them again would store them twice: the status says
    // Transaction::Failure::EarlierStored, and the list is to take what is
    // stored, retrieveStoredKeepingLater()), or when the outcome could not
    // be learnt or refuses every save (the status says why). A list that
    // carried nothing of it goes on. A save that sends statements of its
    // own before update() asks this first.
    bool editsStoredEarlier();
    // Whether the edits this list keeps went in a save learnt stored since
    // (editsStoredEarlier() refused it for that).
    bool editsLearntStored() const;
    // What became of the edits made in a list after its edits went in a
    // save learnt stored later (retrieveStoredKeepingLater()): `kept` some
    // were put back; `notKept` names the rows whose later edits could not
    // be (their row is not found among those read again by the update
    // table's key columns, or the list has none).
    struct LaterEdits {
        bool kept = false;
        QStringList notKept;
    };
    // After editsStoredEarlier() refused this list's save: the list takes
    // what is stored (retrieveAgain()) and puts back the edits made since
    // that save, found by the update table's key columns as the rows were
    // sent: rows added since are added again as new, rows changed since
    // get their values as edits of the row read again, rows deleted since
    // are deleted again; those still pending here, not saved. Rows read,
    // or -1 when the retrieve failed (nothing is put back then).
    long retrieveStoredKeepingLater(LaterEdits *later = nullptr);
    // The columns that tell a row read again under its key for the row as
    // it was sent (a student's examination number and name), for
    // retrieveStoredKeepingLater(): the first of them that holds a value
    // both as sent and as read decides, as sent making it the same row
    // whatever else another connection changed on it (an examination
    // number is one student's own, a name may be shared); with none of
    // them sent with a value, the row is the same. Each value edited since
    // is put back
    // where that column is still as sent (a column changed on both sides
    // leaves the row named). Without them (the default) a row changed
    // since takes its later edits only when it is as sent in every column
    // the list writes. `derived`: columns the list computes from others (a
    // total), never a clash and never put back: the caller computes them
    // again on the rows that took edits.
    void setSameRowColumns(const QStringList &columns, const QStringList &derived = {});
    // The stored values of a row that the list does not read (`columns`,
    // the update table's other columns), read with every row as one text
    // that is NULL where they all are and tells any two that differ apart
    // (on the embedded database and PostgreSQL; none on others). Two rows
    // that read alike in every column of the list are the same stored row
    // only where these are alike too: the rows read again after a save
    // learnt stored late compare them (retrieveStoredKeepingLater()), and a
    // caller that proves rows itself reads them with getRowOtherValues().
    // None (the default): none read. Kept with each retrieved row while it
    // stays one (sorted, filtered, deleted, saved, copied as stored), never
    // with a row made new.
    void setOtherColumns(const QStringList &columns);
    QStringList otherColumns() const;
    // The row's other values as the database wrote them (bytes); invalid
    // where they are NULL or were not read.
    QVariant getRowOtherValues(long row, DWBuffer buffer = DWBuffer::Primary) const;
    // After a save of this list failed: the rows kept as they were sent
    // are dropped unless that save's outcome is still to learn (they are
    // kept only for a save that may be learnt stored later).
    void keepSentOnlyWhilePending();
    // A value the rows' update stores by statements of its own after the
    // update (a number a save moves its rows to before its COMMIT): row
    // `row` of the primary buffer shows `value` in `col` as sent, so that a
    // save whose outcome is learnt later finds the row under it. Its
    // statuses stay, and its next update still finds it by the value it
    // was read with. 1, or -1 for a row or column that is not there.
    int setItemAsSent(long row, const DWColumn &col, const QVariant &value);
    int resetUpdate();
    // AcceptText: the view moves the pending edit into the buffer; 1 or -1.
    virtual int acceptText() { return 1; }
    // Every change of the rows (insert, delete, move, copy, discard, sort,
    // filter, retrieve; not Reset, which drops every row) first takes the text still in a cell's
    // editor into its item: what a cell shows is what its row holds before
    // the rows move under it. A text the view refuses (it says why, the
    // text stays to correct) stops the change, which answers -1.
    bool editTaken() { return acceptText() == 1; }

    // SetSQLSelect / GetSQLSelect: the SELECT the next Retrieve runs.
    int setSQLSelect(const QString &select);
    QString getSQLSelect() const;

    // ---- rows ---------------------------------------------------------------
    long rowCount() const;
    long filteredCount() const;
    long deletedCount() const;
    long modifiedCount() const;
    // InsertRow(0) appends; InsertRow(n) inserts before row n. Answers the
    // new row's number or -1.
    long insertRow(long before);
    // DeleteRow(n), 0 = the current row.
    int deleteRow(long row);
    // DeleteRow for rows first..last at once, with the result of deleting
    // them one by one from the last to the first; 1 or -1.
    int deleteRows(long first, long last);
    int reset();
    // RowsMove / RowsCopy between buffers of this or another DataWindow;
    // `before` = count + 1 (or 0) appends. Copies arrive as NewModified.
    int rowsMove(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to);
    int rowsCopy(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to);
    // RowsCopy of rows as the database holds them (a list reading its rows
    // again through another): the copies arrive as retrieved, unmodified,
    // and between lists of the same columns keep the bytes the database
    // holds for values read otherwise, by which a save finds them.
    int rowsCopyAsStored(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to);
    int rowsDiscard(long startRow, long endRow, DWBuffer buffer);

    // Row ids: stable across sort, filter and moves; 0 when none.
    long getRowIdFromRow(long row, DWBuffer buffer = DWBuffer::Primary) const;
    long getRowFromRowId(long id, DWBuffer buffer = DWBuffer::Primary) const;

    // Status of a row (column 0) or an item.
    DWItemStatus getItemStatus(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary) const;
    int setItemStatus(long row, const DWColumn &col, DWBuffer buffer, DWItemStatus status);

    // ---- current row and column -----------------------------------------------
    long getRow() const;
    virtual int setRow(long row);
    int getColumn() const;
    QString getColumnName() const;
    virtual int setColumn(const DWColumn &col);

    // ---- selection ---------------------------------------------------------
    int selectRow(long row, bool select);   // 0 = every row
    bool isSelected(long row) const;
    long getSelectedRow(long afterRow) const;   // next selected row after afterRow, 0 when none

    // ---- items ---------------------------------------------------------------
    // getItem answers the stored value (a typed null when null). The typed
    // getters answer: text (a null string for null; plain text of numbers
    // and dates), numbers (NaN for null, so that rt::isNull-style checks
    // use getItem or std::isnan), dates and times (invalid for null).
    QVariant getItem(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    QString getItemString(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    // The bytes the database holds for an item it read as another value (a
    // text that is no UTF-8, a text or bytes in a number column), by which
    // a save finds its row; invalid where the item has none.
    QVariant getItemStoredBytes(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary) const;
    double getItemNumber(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    double getItemDecimal(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    QDate getItemDate(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    QDateTime getItemDateTime(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    QTime getItemTime(long row, const DWColumn &col, DWBuffer buffer = DWBuffer::Primary, bool original = false) const;
    // SetItem: 1, or -1 for a bad row/column, a value that does not
    // convert, or text longer than char(n).
    int setItem(long row, const DWColumn &col, const QVariant &value);
    // SetItem for the primary rows 1..values.size() of one column at once:
    // values[i] goes to row i + 1. When a value does not convert, or there
    // are more values than rows, no item changes and the answer is -1. One
    // itemChanged(0, column) follows instead of one per row.
    int setColumnItems(const DWColumn &col, const std::vector<QVariant> &values);
    // SetItem of several columns for the primary rows 1..rows at once: value(i,
    // k) is the value of cols[k] for row i + 1, asked for twice (all checked
    // before any item changes, then each again to be written: the same both
    // times), the rows in no set order and, for many rows, on several threads
    // at once (each row's on one). When a column is not the list's, a value
    // does not convert, or there are more rows than the list has, no item
    // changes and the answer is -1. One itemChanged(0, column) a column follows.
    int setColumnsItems(const std::vector<DWColumn> &cols, long rows, const std::function<QVariant(long i, int k)> &value);
    // Appends rows as InsertRow(0) followed by SetItem of each of a row's
    // values (values[c] to column c + 1) would: each value converted as
    // SetItem converts it and its item marked changed, a value that does
    // not convert leaving the item as a new row has it. One rowsChanged()
    // follows instead of one per row. Answers the rows appended, -1 without
    // a definition.
    long appendRows(std::vector<std::vector<QVariant>> &&rows);
    // The same for some columns only: values[k] of a row goes to column
    // columns[k] (1-based); the other columns stay as a new row has them
    // and are not marked changed. With `refusedRow`, a value that does not
    // convert appends no row at all: -1, with its row (1-based in `rows`;
    // that row's values stay there as given) and its k (1-based) in
    // `refusedAt`.
    long appendRows(std::vector<std::vector<QVariant>> &&rows, const std::vector<int> &columns, long *refusedRow = nullptr,
                    int *refusedAt = nullptr);
    // Appends rows made apart (NewRows), rows[which[0]], rows[which[1]],
    // ... in that order, each taken from `rows` (one not made is passed
    // over); as the above once the rows are made. Answers the rows
    // appended, -1 when `rows` are not for this list's columns (as many,
    // each of the same type), nothing then taken or appended.
    long appendRows(NewRows &rows, const std::vector<size_t> &which);
    // The value as SetItem would store it in the column: 1, or -1 (out
    // untouched) when it does not convert or is text longer than char(n).
    int convertItem(const DWColumn &col, const QVariant &in, QVariant &out) const;
    // GetItem for every primary row of one column at once: element i is
    // row i + 1's value. Empty for a column the list does not have.
    std::vector<QVariant> getColumnItems(const DWColumn &col) const;
    // GetItem of several columns for every primary row, each row visited
    // once: read(i, k, value) gets row i + 1's item of cols[k], the rows in
    // their order, or with inMemoryOrder in the order they lie in memory
    // (after a sort, much faster for many rows) and, for many rows, in parts
    // on several threads at once (each row's items on one). -1 (and nothing
    // read) when a column is not the list's.
    int getColumnsItems(const std::vector<DWColumn> &cols,
                        const std::function<void(long i, int k, const QVariant &value)> &read,
                        bool inMemoryOrder = false) const;
    // The same for the primary rows first + 1 .. last (0-based, last not
    // included) in their order; only reading, so that several threads may
    // each read a stretch while nothing changes the list.
    int getColumnsItems(const std::vector<DWColumn> &cols, long first, long last,
                        const std::function<void(long i, int k, const QVariant &value)> &read) const;
    // GetRowIdFromRow for every primary row at once, in their order.
    std::vector<long> getRowIds() const;
    int setItem(long row, const DWColumn &col, const char *value) { return setItem(row, col, QVariant(QString::fromUtf8(value))); }
    int setItem(long row, const DWColumn &col, const QString &value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, int value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, long value) { return setItem(row, col, QVariant::fromValue<qlonglong>(value)); }
    int setItem(long row, const DWColumn &col, qlonglong value) { return setItem(row, col, QVariant::fromValue(value)); }
    int setItem(long row, const DWColumn &col, double value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, bool value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, const QDate &value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, const QDateTime &value) { return setItem(row, col, QVariant(value)); }
    int setItem(long row, const DWColumn &col, const QTime &value) { return setItem(row, col, QVariant(value)); }

    // 1-based column number of a name or "#n"; 0 when none.
    int columnIndex(const QString &name) const;
    int columnCount() const;
    QString columnName(int col) const;

    // ---- code tables ------------------------------------------------------------
    // SetValue(col, n, "display\tdata"), ClearValues(col).
    int setValue(const DWColumn &col, int index, const QString &value);
    int clearValues(const DWColumn &col);

    // ---- filter, sort, find -------------------------------------------------------
    // SetFilter: "" shows all; null (QVariant()/null string) makes the next
    // Filter() ask the user; an invalid expression returns -1 and keeps the
    // old filter.
    int setFilter(const QVariant &expr);
    int setFilter(const QString &expr) { return setFilter(QVariant(expr)); }
    int setFilter(const char *expr) { return setFilter(QVariant(QString::fromUtf8(expr))); }
    int filter();
    QString filterText() const;
    int setSort(const QVariant &criteria);
    int setSort(const QString &criteria) { return setSort(QVariant(criteria)); }
    int setSort(const char *criteria) { return setSort(QVariant(QString::fromUtf8(criteria))); }
    int sort();
    // The order sort() would give the rows, without moving any: element k
    // is the present index (0-based) of the primary row that would come
    // k-th. Empty when rows are filtered out or the criteria are not valid.
    std::vector<std::uint32_t> sortOrder();
    // Moves the primary rows into an order sortOrder() gave (element k the
    // present index of the row to come k-th), as sort() moves them. -1,
    // and no row moves, when `order` is not an order of all the rows or
    // rows are filtered out.
    int reorderRows(const std::vector<std::uint32_t> &order);
    QString sortText() const;
    // Find(expr, start, end): first matching row, backwards when start >
    // end; 0 none; negative for an invalid expression.
    long find(const QString &expr, long start, long end);
    // Evaluate('expr', row) as text ("!" when invalid).
    QString evaluate(const QString &expr, long row);
    int groupCalc();

    // ---- drop-down children ----------------------------------------------------------
    // GetChild(col, ref dwc): 1 with the child, -1 when the column has no
    // drop-down DataWindow.
    int getChild(const QString &column, DWBase *&child);

    // ---- state, import, SaveAs ---------------------------------------------------------
    long getFullState(QByteArray &blob);
    long setFullState(const QByteArray &blob);
    // SetFullState with what GetFullState of `source` would give, without
    // the blob between them: the rows are copied in memory, their texts
    // shared with the source's, so the copy takes less memory than the
    // source's rows, where the blob and the rows read from it took twice
    // that. 1, or -1 when the source has no definition.
    long setFullState(const DWBase &source);
    // ImportFile(path): ".dbf" dBASE, ".csv" comma-separated, else TAB text.
    // Rows added, or -1 unreadable, -2 empty, -3 unknown format, -4 bad value.
    // `encoding` reads a text file in that encoding instead of the one the
    // bytes suggest.
    long importFile(const QString &path, dw::TextEncoding encoding = dw::TextEncoding::Auto);
    long importString(const QString &text, SaveAsType type = SaveAsType::Text);
    int saveAs(const QString &file, SaveAsType type, bool heading);

    // ---- graph objects ------------------------------------------------------------------
    // The series of a graph object ("gr_1") come from the rows: SeriesCount,
    // SeriesName (1-based; "" outside), and the colours of a series by name
    // (Foreground!, Background!). -1 for an object that is no graph, or an
    // unknown series; nothing changes then.
    int seriesCount(const QString &graph) const;
    QString seriesName(const QString &graph, int n) const;
    int getSeriesStyle(const QString &graph, const QString &series, graph::ColorType type, long &color) const;
    int setSeriesStyle(const QString &graph, const QString &series, graph::ColorType type, long color);

    // ---- test support ---------------------------------------------------------------
    // Buffers, statuses and order as text (one line per row).
    QString dumpState() const;

signals:
    // The definition was replaced or changed (DataObject, Create, Modify).
    void definitionChanged();
    // Rows were added, removed or reordered (retrieve, insert, delete,
    // move, sort, filter, reset, state).
    void rowsChanged();
    // One item changed (SetItem, import of a single value).
    void itemChanged(long row, int column);
    void selectionChanged();
    void currentRowChanged(long row);

protected:
    // ---- what the view fills in -------------------------------------------
    // Pages for page(), pagecount(), FOR PAGE and Describe's FirstRowOnPage /
    // LastRowOnPage. A DataStore is one page of all rows.
    virtual int pageOfRow(long row) const;
    virtual int pageCount() const;
    virtual void pageRange(long row, long &first, long &last) const;
    // Describe/Modify of properties the view owns ("horizontalscrollposition",
    // "firstrowonpage", …: the path after "DataWindow.", lower case).
    virtual bool viewProperty(const QString &name, QString &answer) const;
    virtual bool setViewProperty(const QString &name, const QString &value);
    // The engine's database error box, shown when dberror does not answer 1.
    virtual void showDbError(long code, const QString &text, const QString &sql);
    // Filter() after SetFilter(null): asks the user for an expression (the
    // view opens the filter dialog). False when cancelled; a DataStore has
    // nobody to ask.
    virtual bool askFilterExpression(QString &expression);
    // Called after the definition was replaced, before definitionChanged().
    virtual void onDefinitionReplaced() {}

public:
    struct Private;

private:
    friend class DWProperty;
    friend class NewRows;
    friend struct Private;
    int readColumns(const std::vector<DWColumn> &cols, long first, long last,
                    const std::function<void(long i, int k, const QVariant &value)> &read, bool inMemoryOrder) const;
    int copyRows(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to, bool asStored);
    std::unique_ptr<Private> d;
};

} // namespace rt
