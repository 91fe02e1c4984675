// w_import: the import window, its preview grid and its mapping list.
#include "maintenance/w_import.h"

#include "controls/uo_hline.h"
#include "listframe/m_public_menu.h"
#include "maintenance/maintenance_common.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "viewtools/gf_createdw.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

// Shows a file's records as editable text and pairs their fields with the columns of a target
// list. Opening takes the path and the target, creates the preview, fills the mapping list, writes
// the pairing into the preview's headers and only then loads the file. Imported rows are
// remembered in im_records by row id; the red marks and the count of doubtful rows are worked out
// from it, while ie_code and ie_other decide whether another reading is offered. Code that adds or
// removes preview rows must therefore call markGarbled, and code that changes ticks or their order
// must call wf_settext.
RT_REGISTER_CLASS(w_import, Window);

using maintenance::make;

namespace {

const QString kWhat = QStringLiteral("导入数据");

// The ground of a row that may have been read wrongly: rgb(255, 192, 192).
constexpr long kGarbledColor = 255 + 192 * 256 + 192 * 65536;

QString trimmed(const QString &s) { return s.trimmed(); }

} // namespace

w_import::w_import(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_import"), QStringLiteral("导入数据"), true, 3000, 1900);
    setCenter(true);
    setIcon(QStringLiteral("AppIcon!"));

    st_4 = make<rt::StaticText>(this, "st_4", 41, 20, 201, 56);
    st_4->setText(QStringLiteral("提示："));
    st_4->setFont(QStringLiteral("宋体"), -9, 700);
    st_4->setBackColor(maintenance::kWhite);
    st_5 = make<rt::StaticText>(this, "st_5", 169, 84, 2780, 56);
    st_5->setText(QStringLiteral("通过鼠标拖动调整可选列中的列，查看导入数据栏中的列与数据是否对应，按右键可添加、插入、删除数"));
    st_5->setBackColor(maintenance::kWhite);
    st_6 = make<rt::StaticText>(this, "st_6", 169, 144, 2780, 56);
    st_6->setText(QStringLiteral("据,可直接在数据栏中更改，单击“确定”开始导入数据。"));
    st_6->setBackColor(maintenance::kWhite);
    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(0, 0, 3000, 224);
    st_1->setBackColor(maintenance::kWhite);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 224, 3000, 12);
    st_2 = make<rt::StaticText>(this, "st_2", 40, 270, 400, 56);
    st_2->setText(QStringLiteral("导入数据："));
    st_3 = make<rt::StaticText>(this, "st_3", 1740, 270, 400, 56);
    st_3->setText(QStringLiteral("可选列："));
    st_code = make<rt::StaticText>(this, "st_code", 440, 270, 860, 56);
    // Stays hidden, like pb_code, until showEncoding finds another reading to offer.
    st_code->setVisible(false);
    pb_code = make<rt::PictureButton>(this, "pb_code", 1300, 258, 400, 76);
    pb_code->setVisible(false);
    pb_code->setTabOrder(25);
    dw_1 = rt::create<rt::DataWindowControl>(this, QStringLiteral("dw_1"));
    dw_1->place(40, 340, 1660, 1280);
    dw_1->setHScrollBar(true);
    dw_1->setVScrollBar(true);
    dw_1->setLiveScroll(true);
    dw_1->setBorder(true);
    dw_1->setTabOrder(10);
    dw_2 = rt::create<rt::DataWindowControl>(this, QStringLiteral("dw_2"));
    dw_2->place(1740, 340, 1220, 1280);
    dw_2->setVScrollBar(true);
    dw_2->setLiveScroll(true);
    dw_2->setBorder(true);
    dw_2->setTabOrder(20);
    dw_2->setDragIcon(QStringLiteral("move.ico"));
    dw_2->setDataObject(QStringLiteral("dw_show_column_brow"));
    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 1660, 3000, 12);
    pb_ok = make<rt::PictureButton>(this, "pb_ok", 2180, 1700, 360, 100);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setToolTip(QStringLiteral("开始导入"));
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(30);
    pb_cancel = make<rt::PictureButton>(this, "pb_cancel", 2580, 1700, 360, 100);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("放弃导入"));
    pb_cancel->setCancel(true);
    pb_cancel->setTabOrder(40);
    // st_1 is created after these three texts and covers the band they lie in, so they are raised
    // above it to stay readable.
    for (rt::StaticText *t : {st_4, st_5, st_6})
        t->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("ue_addrow"), [this] { addRow(false); });
    on(QStringLiteral("ue_insertrow"), [this] { addRow(true); });
    on(QStringLiteral("ue_delrow"), [this] { deleteRow(); });
    on(QStringLiteral("ue_delall"), [this] { deleteAll(); });
    on(QStringLiteral("ue_settxt"), [this] { setText(); });

    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { previewRowChanged(); });
    dw_1->on(QStringLiteral("rbuttondown"), [this] { previewRightButton(); });

    // The list takes no typing; its ticks change through setItem in listClicked.
    dw_2->on(QStringLiteral("constructor"), [this] { dw_2->object(QStringLiteral("DataWindow.ReadOnly")) = true; });
    // The arguments are the pointer's x and y, the row and the object under the pointer; only the
    // last two matter here.
    dw_2->on(QStringLiteral("clicked"), [this](rt::Args &a) {
        listClicked(long(a.value(2).toLongLong()), a.value(3).value<rt::DWObject>().Name);
    });
    dw_2->on(QStringLiteral("ue_mouseup"), [this](rt::Args &a) { listMouseUp(a.value(3).value<rt::DWObject>().Name); });
    dw_2->on(QStringLiteral("dragdrop"), [this](rt::Args &a) {
        listDragDrop(a.value(0).value<QObject *>(), long(a.value(1).toLongLong()));
    });
    dw_2->on(QStringLiteral("scrollvertical"), [this](rt::Args &a) { listScrolled(long(a.value(0).toLongLong())); });
    dw_2->declareEvent(QStringLiteral("rowfocuschanged"));

    pb_ok->on(QStringLiteral("clicked"), [this] { importRows(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    pb_code->on(QStringLiteral("clicked"), [this] { switchEncoding(); });
}

// The menu of the last right click lives until here; deleting null does nothing when there was
// none.
w_import::~w_import() { delete m_poput; }

// ---- opening --------------------------------------------------------------------------------------

void w_import::openScript()
{
    is_file = gs_parm;
    // The cast gives null when the parameter is missing or is no DataWindow, which the check below
    // turns into a message. The QPointer also becomes null if the list is destroyed while this
    // window is open.
    iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data());
    if (!maintenance::allow(session::Right::Import, kWhat)) {
        rt::closeWindow(this);
        return;
    }
    if (!iw_dw || !iw_dw->hasDefinition()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("没有指定要导入数据的列表!!!"), rt::Exclamation);
        rt::closeWindow(this);
        return;
    }
    im_codes = students::ConditionCodes::shown(*iw_dw);
    if (is_file.trimmed().isEmpty()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("没有指定要导入的文件!!!"), rt::Exclamation);
        rt::closeWindow(this);
        return;
    }
    // Counts all the target's columns, also those wf_setitem leaves out for want of a header. With
    // 12 columns of which 10 have headers, the preview gets c1 to c12 and the list 10 rows, so at
    // most c1 to c10 can be paired.
    const int n = iw_dw->describe(QStringLiteral("DataWindow.Column.Count")).toInt();
    const QString error = gf_createdw(dw_1, n);
    if (!error.isEmpty()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("不能建立导入数据栏：") + error, rt::StopSign);
        rt::closeWindow(this);
        return;
    }
    dw_2->modify(QStringLiteral("fieldcn.Width=400"));
    // The order matters: wf_settext walks the rows filled in here and writes into the headers of
    // the preview created above.
    wf_setitem(dw_2);
    wf_settext();
    // Read once the preview's headers name the columns the fields feed.
    const QString problem = loadFile();
    // A text of the code page that may be Big5 is asked about before
    // anything else: 否, the default, closes the window, nothing imported.
    const QString big5 = rt::lastImportRecords().big5Question;
    // Only answer 1, 是, goes on; the last argument makes the second button the default.
    if (!big5.isEmpty() && rt::messageBox(maintenance::boxTitle(), big5, rt::Question, rt::YesNo, 2) != 1) {
        rt::closeWindow(this);
        return;
    }
    // A failed read does not close the window, as rows may still be entered by hand.
    if (!problem.isEmpty())
        rt::messageBox(maintenance::boxTitle(), problem + QStringLiteral("\n可以在数据栏中按右键添加数据。"), rt::Exclamation);
}

// Imports the file into the preview and keeps each record's line and
// width; answers why the file gave no rows (empty when it gave some), for
// the window to show once it stands.
QString w_import::loadFile(rt::dw::TextEncoding encoding)
{
    // Everything known about an earlier reading is dropped before anything can fail. With the map
    // empty, markGarbled takes the red ground off the columns, and with ie_other at Auto,
    // showEncoding hides the offer.
    im_records.clear();
    ie_code = ie_other = rt::dw::TextEncoding::Auto;
    markGarbled();
    showEncoding();
    const QString name = QFileInfo(is_file).fileName();
    if (!QFileInfo(is_file).isFile())
        return QStringLiteral("文件“%1”不存在!!!").arg(is_file);
    // A positive result is the number of rows added; zero and negative numbers are the reasons
    // handled in the switch below.
    const long n = dw_1->importFile(is_file, encoding);
    const rt::ImportError &e = rt::lastImportError();
    // The runtime's own words on the line below, when it has some. A field
    // refused in a text some of whose lines may have been read wrongly may
    // be one of them: that is said too, and the other reading offered.
    auto reading = [&] {
        // A dBASE file is not read as text here, so no other reading is suggested for it.
        if (QFileInfo(is_file).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
            return QString();
        QFile f(is_file);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // Read with the same encoding as the failed import, so that the lines named are those
        // doubtful in that very reading.
        const rt::dw::ImportText read = rt::dw::readImportText(f.readAll(), encoding);
        if (!read.unclear || read.named.empty() || !rt::dw::importTextRefusal(read).isEmpty())
            return QString();
        // Set even though no rows came in: the button then appears over the preview and
        // switchEncoding can try the other reading.
        ie_code = read.used;
        ie_other = read.other;
        showEncoding();
        QStringList named;
        // Five line numbers at most, to keep the message short.
        for (size_t i = 0; i < read.named.size() && i < 5; ++i)
            named << QString::number(read.named[i]);
        return QStringLiteral("\n文件按 %1 读取时，第 %2 行可能有乱码，可以改按 %3 读取。")
            .arg(rt::dw::encodingName(read.used), named.join(QStringLiteral("、")), rt::dw::encodingName(read.other));
    };
    auto why = [&](const QString &what) { return e.text.isEmpty() ? what : what + u'\n' + e.text; };
    switch (n) {
    case -1:
        return why(QStringLiteral("不能读取文件“%1”!!!").arg(name));
    case -2:
        return QStringLiteral("文件“%1”中没有数据!!!").arg(name);
    case -3:
        return why(QStringLiteral("不支持文件“%1”的格式!!!").arg(name));
    case -4: {
        // The field by the caption of the column it would feed.
        const QString column = QStringLiteral("c%1").arg(e.column);
        const QString caption = dw_1->describe(column + QStringLiteral("_t.Text"));
        const QString field = QStringLiteral("文件“%1”第%2行第%3个字段（%4）").arg(name).arg(e.line).arg(e.column).arg(caption);
        if (!e.tooLong)
            return field + QStringLiteral("的数据不正确，文件没有导入!!!") + reading();
        const QString type = dw_1->describe(column + QStringLiteral(".ColType"));
        // Takes the length out of the type: "char(20)" gives "20)" after the opening bracket and
        // "20" before the closing one.
        const QString bytes = type.section(u'(', 1).section(u')', 0, 0);
        return field + QStringLiteral("太长，最多 %1 个字节，文件没有导入!!!").arg(bytes) + reading();
    }
    default:
        if (n < 0)
            return QStringLiteral("不能导入文件“%1”!!!").arg(name);
        if (n == 0)
            return QStringLiteral("文件“%1”中没有数据!!!").arg(name);
    }
    const rt::ImportRecords &records = rt::lastImportRecords();
    // Otherwise both members keep the Auto set at the top, and no other reading is offered.
    if (records.isText && records.unclear) {
        ie_code = records.encoding;
        ie_other = records.other;
        showEncoding();
    }
    const std::vector<long> ids = dw_1->getRowIds();
    // The new rows are taken to be the last n: with 8 ids and 5 rows imported, the first new one
    // is at index 3. Ids serve as keys because row numbers shift when rows are inserted or
    // deleted.
    const size_t first = ids.size() - size_t(n);
    // a record holds the lines from its own up to the next one's; its rank
    // is its worst line's among those named
    QHash<long, size_t> rankOf;
    for (size_t k = 0; k < records.named.size(); ++k)
        rankOf.insert(records.named[k], k);
    auto bad = records.badLines.cbegin();
    // Bounded by both counts: a row for which the runtime reports no line gets no Record and so is
    // never marked.
    for (size_t i = 0; i < size_t(n) && i < records.lines.size(); ++i) {
        // The last record has no successor and takes in every line up to the end of the file.
        const long next = i + 1 < records.lines.size() ? records.lines[i + 1] : std::numeric_limits<long>::max();
        while (bad != records.badLines.cend() && *bad < records.lines[i])
            ++bad;
        Record r{records.lines[i], records.fields[i], false};
        r.rank = std::numeric_limits<size_t>::max();
        for (auto b = bad; b != records.badLines.cend() && *b < next; ++b) {
            r.garbled = true;
            // A bad line that is not among those named counts as the highest value, so its record
            // sorts behind the ranked ones.
            r.rank = std::min(r.rank, rankOf.value(*b, std::numeric_limits<size_t>::max()));
        }
        im_records.insert(ids[first + i], r);
    }
    // The call at the top cleared the old marks; this one sets the new ones, now that the map is
    // filled.
    markGarbled();
    showEncoding();
    return QString();
}

std::vector<long> w_import::garbledRows(bool worstFirst) const
{
    // Pairs of rank and row number. Going through the rows now in the preview leaves out deleted
    // ones, whose entries stay in im_records, and rows added by hand, which have none.
    std::vector<std::pair<size_t, long>> rows;
    const std::vector<long> ids = dw_1->getRowIds();
    for (size_t r = 0; r < ids.size(); ++r) {
        const auto it = im_records.constFind(ids[r]);
        if (it != im_records.constEnd() && it->garbled)
            rows.emplace_back(it->rank, long(r) + 1);
    }
    // A stable sort keeps rows of equal rank in preview order.
    if (worstFirst)
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<long> out;
    out.reserve(rows.size());
    for (const auto &r : rows)
        out.push_back(r.second);
    return out;
}

// Marks the rows of records the reading may have read wrongly: their cells
// stand on a red ground. Done again whenever rows come or go.
void w_import::markGarbled()
{
    // The expression built here holds row numbers, not ids. After a row is inserted above a marked
    // row 5, the mark has to name row 6, so the whole expression is built anew.
    const std::vector<long> rows = garbledRows();
    QString when;
    // (runs of rows; beyond a few hundred of them the expression would cost
    // more to paint than it tells: the hint above and 确定 name them all)
    constexpr int kMostRuns = 300;
    int runs = 0;
    for (size_t i = 0; i < rows.size() && runs < kMostRuns; ++runs) {
        // Neighbouring rows are joined into one range: rows 2, 3, 4 and 7 become "2 to 4,7", which
        // is two runs.
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (!when.isEmpty())
            when += u',';
        when += j == i ? QString::number(rows[i]) : QStringLiteral("%1 to %2").arg(rows[i]).arg(rows[j]);
        i = j + 1;
    }
    const int n = dw_1->columnCount();
    QString mods;
    for (int c = 1; c <= n; ++c) {
        const QString column = QStringLiteral("c%1").arg(c);
        // With nothing to mark, plain values replace any expression set earlier. Otherwise the
        // value before ~t is the default and the case after it is evaluated for each row, so only
        // the listed rows get the red ground.
        if (when.isEmpty())
            mods += column + QStringLiteral(".Background.Mode='1' ") + column + QStringLiteral(".Background.Color='536870912' ");
        else
            mods += column + QStringLiteral(".Background.Mode='1~tcase(getrow() when %1 then 2 else 1)' ").arg(when) + column
                  + QStringLiteral(".Background.Color='536870912~tcase(getrow() when %1 then %2 else 536870912)' ").arg(when).arg(kGarbledColor);
    }
    dw_1->modify(mods);
}

// Rows the reading may have read wrongly go into the table only when the
// user says so.
bool w_import::confirmGarbled()
{
    // (those most likely read wrongly named first)
    const std::vector<long> rows = garbledRows(true);
    // Without doubtful rows there is nothing to ask, and the answer is yes.
    if (rows.empty())
        return true;
    QStringList named;
    for (size_t i = 0; i < rows.size() && i < 10; ++i)
        named << QString::number(rows[i]);
    // With 14 rows the text names the ten worst, then the dots, and still gives the full count of
    // 14.
    if (rows.size() > 10)
        named << QStringLiteral("……");
    const QString text = QStringLiteral("数据栏中标红的 %1 行（第 %2 行）按 %3 读取可能有乱码，可以改按 %4 读取或先改正它们。\n是否仍然导入？")
                             .arg(rows.size())
                             .arg(named.join(QStringLiteral("、")), rt::dw::encodingName(ie_code), rt::dw::encodingName(ie_other));
    return rt::messageBox(maintenance::boxTitle(), text, rt::Question, rt::YesNo, 2) == 1;
}

// Reads the file again in the other encoding, in place of the rows read
// before.
void w_import::switchEncoding()
{
    // Both are copied first, because loadFile sets the two members back to Auto.
    const rt::dw::TextEncoding to = ie_other, from = ie_code;
    if (to == rt::dw::TextEncoding::Auto)
        return;
    // An edit the cell refuses stops the switch, with the rows and the reading left as they are.
    if (dw_1->acceptText() != 1)
        return;
    // The rows must go first, since loadFile adds to what is there. Corrections made by hand go
    // with them.
    dw_1->reset();
    const QString problem = loadFile(to);
    // the reading stays shown, so that the user may switch back
    ie_code = to;
    ie_other = from;
    // Needed again because loadFile showed its own outcome, which may have hidden the button.
    showEncoding();
    if (!problem.isEmpty())
        rt::messageBox(maintenance::boxTitle(), problem, rt::Exclamation);
}

// Shows how the text file was read and offers the other reading, while
// there is one to offer.
void w_import::showEncoding()
{
    const bool shown = ie_other != rt::dw::TextEncoding::Auto;
    if (shown) {
        // Counted from the rows now in the preview, which is why the deleting methods call this
        // again.
        const size_t garbled = garbledRows().size();
        st_code->setText(garbled > 0 ? QStringLiteral("按 %1 读取，%2 行可能有乱码（标红），可").arg(rt::dw::encodingName(ie_code)).arg(garbled)
                                     : QStringLiteral("文件按 %1 读取，如有乱码可").arg(rt::dw::encodingName(ie_code)));
        pb_code->setText(QStringLiteral("改按 %1 读取").arg(rt::dw::encodingName(ie_other)));
    }
    st_code->setVisible(shown);
    pb_code->setVisible(shown);
}

// ---- the mapping list -------------------------------------------------------------------------------

void w_import::wf_setitem(rt::DWBase *dw)
{
    if (!iw_dw || !dw)
        return;
    const int n = iw_dw->describe(QStringLiteral("DataWindow.Column.Count")).toInt();
    for (int i = 1; i <= n; ++i) {
        const QString name = iw_dw->describe(QStringLiteral("#%1.name").arg(i));
        const QString caption = iw_dw->describe(name + QStringLiteral("_t.text"));
        const long x = iw_dw->describe(name + QStringLiteral(".X")).toLong();
        const QString visible = iw_dw->describe(name + QStringLiteral(".Visible"));
        // describe answers "!" for an object that does not exist: a column without a header text
        // named after it is not offered. A hidden column with a header is listed, but without a
        // tick.
        if (caption == QLatin1String("!"))
            continue;
        const long r = dw->insertRow(0);
        dw->setItem(r, QStringLiteral("xh"), r);
        dw->setItem(r, QStringLiteral("fielden"), name);
        dw->setItem(r, QStringLiteral("fieldcn"), caption);
        dw->setItem(r, QStringLiteral("collabel"), name + QStringLiteral("_t"));
        dw->setItem(r, QStringLiteral("colx"), x);
        dw->setItem(r, QStringLiteral("key"), iw_dw->describe(name + QStringLiteral(".Key")).toLower());
        // Only a Visible of exactly "1" is ticked, so at first the file's fields feed the visible
        // columns in the order of the definition.
        dw->setItem(r, QStringLiteral("checked"), visible == QLatin1String("1") ? QStringLiteral("T") : QStringLiteral("F"));
    }
}

void w_import::wf_settext()
{
    int k = 0;
    for (long i = 1; i <= dw_2->rowCount(); ++i) {
        if (trimmed(dw_2->getItemString(i, QStringLiteral("checked"))) != QLatin1String("T"))
            continue;
        // Only ticked rows count. With the first and third rows ticked and the second not, c1
        // takes the first row's caption and c2 the third's.
        ++k;
        const QString column = QStringLiteral("c%1").arg(k);
        // The caption is quoted because a quotation mark in it would otherwise end the string
        // inside the modify text.
        dw_1->modify(column + QStringLiteral("_t.Text = '") + rt::dwQuote(dw_2->getItemString(i, QStringLiteral("fieldcn")))
                     + QStringLiteral("' "));
        dw_1->modify(column + QStringLiteral(".DBName = '") + rt::dwQuote(dw_2->getItemString(i, QStringLiteral("fielden")))
                     + QStringLiteral("' "));
    }
}

void w_import::listClicked(long row, const QString &object)
{
    const QString name = object.toLower();
    if (row >= 1)
        dw_2->scrollToRow(row);
    if (name == QLatin1String("checked_t")) {
        // The first row decides for all: if it is ticked every tick is cleared, otherwise every
        // row is ticked, whatever mixture stood there.
        const bool allOn = trimmed(dw_2->getItemString(1, QStringLiteral("checked"))) == QLatin1String("T");
        for (long i = 1; i <= dw_2->rowCount(); ++i)
            dw_2->setItem(i, QStringLiteral("checked"), allOn ? QStringLiteral("F") : QStringLiteral("T"));
    } else if (name == QLatin1String("checked") && row >= 1) {
        const bool on = trimmed(dw_2->getItemString(row, QStringLiteral("checked"))) == QLatin1String("T");
        dw_2->setItem(row, QStringLiteral("checked"), on ? QStringLiteral("F") : QStringLiteral("T"));
    }
    if (name == QLatin1String("fieldcn") && row >= 1) {
        dw_2->selectRow(row, true);
        dw_2->drag(rt::DragMode::Begin);
        dw_2->setDragAuto(true);
        // Remembered for listDragDrop, whose event tells the row dropped on but not the row being
        // dragged.
        il_selectedrow = row;
    }
    wf_settext();
}

void w_import::listMouseUp(const QString &object)
{
    // Ends what a press on a caption began when the button is released over one; row 0 means all
    // rows in selectRow.
    if (object.toLower() != QLatin1String("fieldcn"))
        return;
    dw_2->selectRow(0, false);
    dw_2->setDragAuto(false);
}

void w_import::listDragDrop(QObject *source, long row)
{
    // A drop outside the rows gives 0. In a list of 8 rows it becomes 9, so the dragged row moves
    // to the end.
    if (row == 0)
        row = dw_2->rowCount() + 1;
    // Something dragged here from another control is ignored.
    if (rt::DataWindowControl::fromObject(source) != dw_2)
        return;
    dw_2->selectRow(0, false);
    dw_2->setDragAuto(false);
    // il_selectedrow is 0 until a caption has been pressed, and then there is no row to move.
    if (il_selectedrow >= 1 && il_selectedrow <= dw_2->rowCount())
        dw_2->rowsMove(il_selectedrow, il_selectedrow, rt::DWBuffer::Primary, dw_2, row, rt::DWBuffer::Primary);
    // The order of the ticked rows is the pairing, so a move changes which fields feed which
    // columns.
    wf_settext();
}

void w_import::listScrolled(long scrollpos)
{
    const long h = dw_2->describe(QStringLiteral("DataWindow.Detail.Height")).toLong();
    // Brings the current row along with the scroll bar: at a row height of 80, position 250 gives
    // 250 / 80 + 1 = 4. The check above also keeps a height of 0 from being divided by.
    if (h > 0)
        dw_2->scrollToRow(scrollpos / h + 1);
}

// ---- the preview's rows -------------------------------------------------------------------------------

void w_import::previewRowChanged()
{
    const long r = dw_1->getRow();
    if (r >= 1) {
        // All rows are deselected first, so that only the current one stands out.
        dw_1->selectRow(0, false);
        dw_1->selectRow(r, true);
        pb_ok->setEnabled(true);
    } else {
        // Without a current row there is nothing to import, so 确定 is disabled until one exists.
        pb_ok->setEnabled(false);
    }
}

void w_import::previewRightButton()
{
    // The menu is built afresh for each right click, so the entries disabled below for an empty
    // preview do not stay disabled.
    delete m_poput;
    m_poput = new m_public_menu(this);
    m_poput->setParentWindow(this);
    if (dw_1->getRow() < 1) {
        m_poput->m_column->m_delrow->setEnabled(false);
        m_poput->m_column->m_delall->setEnabled(false);
    }
    m_poput->m_column->popMenu(pointerX(), pointerY());
}

void w_import::addRow(bool insert)
{
    // What a cell shows is what its record holds before rows move under
    // it: the text is taken, or refused and nothing happens.
    if (dw_1->acceptText() != 1)
        return;
    // 0 appends. Inserting puts the new row before the current one, and without a current row it
    // appends as well.
    const long at = insert ? dw_1->getRow() : 0;
    const long row = dw_1->insertRow(at > 0 ? at : 0);
    if (row < 1)
        return;
    // A row inserted above marked ones shifts their numbers. The new row has no Record, so the
    // count shown over the preview stays right without showEncoding.
    markGarbled();
    dw_1->scrollToRow(row);
    dw_1->setFocus();
}

void w_import::deleteRow()
{
    if (dw_1->acceptText() != 1)
        return;
    const long r = dw_1->getRow();
    if (r >= 1)
        dw_1->deleteRow(r);
    // The deleted row's entry may stay in im_records, since garbledRows looks up only the ids
    // still in the preview.
    markGarbled();
    showEncoding();
}

void w_import::deleteAll()
{
    if (dw_1->acceptText() != 1)
        return;
    // From the last row up, so that a deletion does not shift the numbers of the rows still to go.
    for (long i = dw_1->rowCount(); i >= 1; --i)
        dw_1->deleteRow(i);
    markGarbled();
    // ie_other is left alone, so the file can still be read the other way after all rows are gone.
    showEncoding();
}

// Passes the preview control itself, not a text, as the parameter.
void w_import::setText() { rt::openWithParm(QStringLiteral("w_import_settxt"), dw_1); }
