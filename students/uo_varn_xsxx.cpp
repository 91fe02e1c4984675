// The student register: its controls, the interface the main frame calls,
// initialisation with the subject and condition names, re-querying, layout
// and the toolbar's hover reset.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "controls/uo_hline.h"
#include "controls/uo_picture.h"
#include "controls/uo_vline.h"
#include "listframe/gf_add_where.h"
#include "listframe/gf_customfield.h"
#include "listframe/gf_showcolumn.h"
#include "listframe/m_poput_menu.h"
#include "listframe/m_public_menu.h"
#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/sql/failuretext.h"
#include "runtime/ui/color.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/rights.h"
#include "session/session.h"

RT_REGISTER_CLASS(uo_varn_xsxx, UserObject);

namespace {

QString str(const rt::Args &a, int i) { return i < a.size() ? a.at(i).toString() : QString(); }
} // namespace

bool uo_varn_xsxx::canChange() { return session::may(session::Right::ChangeData); }

QString uo_varn_xsxx::boxTitle() { return gs_inc + QStringLiteral("软件"); }

uo_varn_xsxx::uo_varn_xsxx(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_varn_xsxx"));
    resize(3479, 1800);
    setBackColor(rt::ColorButtonFace);
    createControls();
    declareInterface();
}

uo_varn_xsxx::~uo_varn_xsxx()
{
    // The popups go first; the controls follow as children, in their
    // creation order.
    delete m_popmenu.data();
    delete m_poput.data();
}

void uo_varn_xsxx::createControls()
{
    // A tool picture at y 12, 88 high. Stretched pictures show their image
    // at the control's size, the others at the image's own size.
    auto tool = [this](const char *name, const char *picture, int x, int width, bool stretched) {
        auto *p = rt::create<uo_picture>(this, QString::fromLatin1(name));
        p->setOriginalSize(!stretched);
        p->place(x, 12, width, 88);
        p->setPictureName(QString::fromLatin1(picture));
        return p;
    };

    p_excel = tool("p_excel", "out1.gif", 1394, 247, false);
    p_excel->setToolTip(QStringLiteral("导出Excel"));
    p_save = tool("p_save", "save1.gif", 347, 251, false);
    p_save->setToolTip(QStringLiteral("保存所修改的数据！"));

    dw_list = new rt::DataWindowControl(this);
    dw_list->setInstanceName(QStringLiteral("dw_list"));
    dw_list->place(119, 220, 210, 808);
    dw_list->setTabOrder(50);
    dw_list->setHScrollBar(true);
    dw_list->setVScrollBar(true);
    dw_list->setResizable(true);
    dw_list->setLiveScroll(true);
    dw_list->setDataObject(QStringLiteral("dw_none_record"));
    dw_list->setVisible(false);

    uo_4 = rt::create<uo_vline>(this, QStringLiteral("uo_4"));
    uo_4->place(1376, 8, 14, 96);

    p_delete = tool("p_delete", "delete1.gif", 1115, 251, true);
    p_insert = tool("p_insert", "insert1.gif", 859, 247, false);
    p_insert->setToolTip(QStringLiteral("在当前记录中插入一条记录"));
    p_add = tool("p_add", "add1.gif", 603, 247, false);

    uo_3 = rt::create<uo_vline>(this, QStringLiteral("uo_3"));
    uo_3->place(329, 8, 14, 96);

    p_zoom = tool("p_zoom", "zoom1.gif", 2981, 251, true);
    p_rowheight = tool("p_rowheight", "rowheight1.gif", 2729, 242, true);
    p_column = tool("p_column", "column1.gif", 2167, 297, true);
    p_font = tool("p_font", "font1.gif", 2473, 247, true);
    p_sort = tool("p_sort", "sort1.gif", 1915, 242, true);
    p_query = tool("p_query", "query1.gif", 1655, 251, true);
    p_files = tool("p_files", "files1.gif", 32, 293, false);
    p_files->setToolTip(QStringLiteral("数据导入、导出、打印、预览等"));

    dw_1 = new uo_dwsort(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(0, 124, 3461, 1604);
    dw_1->setTitle(QStringLiteral("学 生 名 册"));
    dw_1->setTabOrder(40);
    dw_1->setDataObject(QStringLiteral("dw_varn_xsxx"));
    dw_1->setHScrollBar(true);
    dw_1->setVScrollBar(true);
    dw_1->setHSplitScroll(true);
    dw_1->setBorder(true);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(5, 104, 3941, 12);
    uo_12 = rt::create<uo_vline>(this, QStringLiteral("uo_12"));
    uo_12->place(0, 4, 14, 104);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 0, 3936, 12);

    // The grip at the left end of the tool strip.
    ln_3 = rt::create<rt::Line>(this, QStringLiteral("ln_3"));
    ln_3->setLineColor(rt::ColorWhite);
    ln_3->setLineThickness(4);
    ln_3->setPoints(14, 12, 14, 100);
    ln_4 = rt::create<rt::Line>(this, QStringLiteral("ln_4"));
    ln_4->setLineColor(8421504);
    ln_4->setLineThickness(4);
    ln_4->setPoints(23, 12, 23, 100);

    // A control earlier in the creation order lies in front of a later one:
    // the value list opens over the grid.
    const QList<rt::DragObject *> all = controls();
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        all.at(i)->bringToTop();

    // ---- scripts of the controls ---------------------------------------------------
    p_save->on(QStringLiteral("clicked"), [this] {
        if (p_save->isEnabled())
            triggerEvent(QStringLiteral("ue_save"));
    });
    p_add->on(QStringLiteral("clicked"), [this] {
        if (p_add->isEnabled())
            triggerEvent(QStringLiteral("ue_add"));
    });
    p_insert->on(QStringLiteral("clicked"), [this] {
        if (p_insert->isEnabled())
            triggerEvent(QStringLiteral("ue_insert"));
    });
    p_delete->on(QStringLiteral("clicked"), [this] {
        if (p_delete->isEnabled())
            triggerEvent(QStringLiteral("ue_delete"));
    });
    p_query->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_query")); });
    p_sort->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_sort")); });
    p_column->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_column")); });
    p_font->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_font")); });
    p_rowheight->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_rowheight")); });
    p_zoom->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_zoom")); });
    p_excel->on(QStringLiteral("clicked"), [this] { p_excel_clicked(); });
    p_files->on(QStringLiteral("clicked"), [this] { p_files_clicked(); });

    // The grid's scripts run after those of its class.
    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { dw_1_rowfocuschanged(); });
    dw_1->on(QStringLiteral("key"), [this] { dw_1_key(); });
    dw_1->on(QStringLiteral("editchanged"), [this](rt::Args &a) {
        const rt::DWObject dwo = a.size() > 1 ? a.at(1).value<rt::DWObject>() : rt::DWObject{};
        dw_1_editchanged(dwo.Name, str(a, 2));
    });
    dw_1->on(QStringLiteral("rbuttondown"), [this](rt::Args &a) {
        dw_1_rbuttondown(a.size() > 3 ? a.at(3).value<rt::DWObject>() : rt::DWObject{});
    });

    dw_list->on(QStringLiteral("clicked"), [this](rt::Args &a) { dw_list_clicked(a.size() > 2 ? long(a.at(2).toLongLong()) : 0); });
    dw_list->on(QStringLiteral("ue_mousemove"), [this] { dw_list_ue_mousemove(); });
    dw_list->on(QStringLiteral("rowfocuschanged"), [this] { dw_list_rowfocuschanged(); });
    // The list as a desktop's drop-down list: Esc closes it and leaves the
    // filter as it was, Enter takes the entry the arrows moved to.
    dw_list->on(QStringLiteral("key"), [this](rt::Args &a) -> QVariant {
        const long key = a.isEmpty() ? 0 : rt::toLong(a.at(0));
        if (key == rt::KeyEscape) {
            dw_list->hide();
            dw_1->setFocus();
            return 1;
        }
        if (key == rt::KeyEnter) {
            dw_list_clicked(dw_list->getRow());
            return 1;
        }
        return 0;
    });
}

void uo_varn_xsxx::declareInterface()
{
    // The events in their declared order; those without a script are only
    // declared, so a trigger finds them and does nothing.
    on(QStringLiteral("ue_mousemove"), [this] { ue_mousemove(); });
    on(QStringLiteral("ue_column"), [this] { ue_column(); });
    on(QStringLiteral("ue_zoom"), [this] { ue_zoom(); });
    on(QStringLiteral("ue_rowheight"), [this] { ue_rowheight(); });
    on(QStringLiteral("ue_add"), [this] { ue_add(); });
    declareEvent(QStringLiteral("ue_copy"));
    declareEvent(QStringLiteral("ue_modify"));
    on(QStringLiteral("ue_delete"), [this] { ue_delete(); });
    declareEvent(QStringLiteral("ue_see"));
    on(QStringLiteral("ue_query"), [this] { ue_query(); });
    on(QStringLiteral("ue_filter"), [this] { ue_filter(); });
    on(QStringLiteral("ue_sort"), [this] { ue_sort(); });
    declareEvent(QStringLiteral("ue_graph"));
    on(QStringLiteral("ue_import"), [this] { ue_import(); });
    on(QStringLiteral("ue_output"), [this] { ue_output(); });
    on(QStringLiteral("ue_print"), [this] { ue_print(); });
    on(QStringLiteral("ue_preview"), [this] { ue_preview(); });
    on(QStringLiteral("ue_font"), [this] { ue_font(); });
    declareEvent(QStringLiteral("ue_key"));
    on(QStringLiteral("ue_retrieve"), [this] { ue_retrieve(); });
    on(QStringLiteral("ue_sql"), [this] { ue_sql(); });
    on(QStringLiteral("ue_goto"), [this] { ue_goto(); });
    on(QStringLiteral("ue_replace"), [this] { ue_replace(); });
    declareEvent(QStringLiteral("ue_import_dovk"));
    on(QStringLiteral("ue_insert"), [this] { ue_insert(); });
    on(QStringLiteral("ue_save"), [this] { ue_save(); });

    defineFunction(QStringLiteral("of_resize"), [this] { of_resize(); });
    defineFunction(QStringLiteral("of_set_where"), [this](rt::Args &a) { return of_set_where(str(a, 0)); });
    defineFunction(QStringLiteral("of_closequery"), [this] { return of_closequery(); });
    defineFunction(QStringLiteral("of_getrowcount"), [this] { return of_getrowcount(); });
    defineFunction(QStringLiteral("of_initialize"), [this](rt::Args &a) {
        const QVariant where = a.value(1);
        of_initialize(str(a, 0), rt::isNull(where) ? QString() : where.toString());
    });
}

// ---- the work-object interface ----------------------------------------------------------

void uo_varn_xsxx::of_resize()
{
    uo_1->setWidth(width());
    uo_2->setWidth(width());
    dw_1->resize(width() - 10, std::max(0, height() - dw_1->y() - 4));
}

void uo_varn_xsxx::applyCaptions()
{
    // The i-th named subject names cj<i>; the score columns after the last
    // named one are hidden. Names are escaped, so any text is shown as it is.
    // A store that cannot read its names says nothing (as the grid does) and
    // counts -1, which hides every column.
    {
        rt::DataStore ds_kskm;
        ds_kskm.setDataObject(QStringLiteral("dw_setup_kskm"));
        ds_kskm.setTransObject(&sqlca);
        ds_kskm.on(QStringLiteral("dberror"), [] { return 1; });
        ds_kskm.setFilter(QStringLiteral("zwm<>'<自定义>'"));
        const long ll_count = ds_kskm.retrieve();
        for (long i = 1; i <= ll_count; ++i)
            dw_1->modify(QStringLiteral("cj%1_t.Text='%2'").arg(i).arg(rt::dwQuote(ds_kskm.getItemString(i, "zwm"))));
        for (long i = ll_count + 1; i <= 5; ++i)
            dw_1->modify(QStringLiteral("cj%1.Visible=0").arg(i));
    }
    // The i-th named condition names tj<i> and limits its drop-down to its
    // own values; the filter is in force when the grid's retrieval loads the
    // drop-downs.
    {
        rt::DataStore ds_tiao;
        ds_tiao.setDataObject(QStringLiteral("dw_setup_tiao"));
        ds_tiao.setTransObject(&sqlca);
        ds_tiao.on(QStringLiteral("dberror"), [] { return 1; });
        ds_tiao.setFilter(QStringLiteral("tjm<>'<自定义>'"));
        const long ll_count = ds_tiao.retrieve();
        for (long i = 1; i <= ll_count; ++i) {
            const QString ls_tjm = ds_tiao.getItemString(i, "tjm");
            dw_1->modify(QStringLiteral("tj%1_t.Text='%2'").arg(i).arg(rt::dwQuote(ls_tjm)));
            rt::DWBase *dwc = nullptr;
            const QString ls_col = QStringLiteral("tj%1").arg(i);
            if (dw_1->getChild(ls_col, dwc) != 1 || !dwc)
                rt::throwNullObject(ls_col);
            dwc->setFilter(QStringLiteral("code=") + rt::dw::quoteString(ls_tjm));
        }
        for (long i = ll_count + 1; i <= 5; ++i)
            dw_1->modify(QStringLiteral("tj%1.Visible=0").arg(i));
    }
}

void uo_varn_xsxx::of_initialize(const QString &ls_dwname, const QString &ls_where)
{
    dw_1->setDataObject(ls_dwname);
    dw_1->setTransObject(&sqlca);
    // A student read again after a save learnt stored late is the one
    // edited when his examination number or his name is as it was: the
    // edits made since go onto him, whatever else another workstation
    // stored on him meanwhile (a class, another score); his total is then
    // the sum of his scores as they stand (see ue_save).
    dw_1->setSameRowColumns({QStringLiteral("ksh"), QStringLiteral("name")}, {QStringLiteral("zcj")});
    // The student table's spare columns, which the list does not show
    // (another program may fill them), are read with each student as one
    // text: two students alike in every column shown are told apart by
    // them wherever a save proves a student by the whole row.
    QStringList ls_other;
    for (const char *ls_prefix : {"chr", "num"})
        for (int i = 1; i <= 5; ++i)
            if (const QString ls_col = QLatin1String(ls_prefix) + QString::number(i); dw_1->columnIndex(ls_col) < 1)
                ls_other << ls_col;
    dw_1->setOtherColumns(ls_other);
    gf_customfield(dw_1, false);
    gf_showcolumn(dw_1);
    applyCaptions();
    // A condition the engine refuses leaves the list empty: retrieving
    // would show every student as if they matched.
    if (!ls_where.isEmpty() && gf_add_where(dw_1, ls_where) == -1)
        rt::messageBox(boxTitle(), QStringLiteral("查询条件有错误，不能检索数据!!!"), rt::Exclamation);
    else
        retrieveList();
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    dw_1->setFocus();

    if (!canChange()) {
        dw_1->modify(QStringLiteral("DataWindow.ReadOnly=yes"));
        enablePicture(p_save, false);
    }
}

int uo_varn_xsxx::of_set_where(const QString &ls_where)
{
    if (!of_closequery())
        return 0;
    const QString ls_old = dw_1->describe(QStringLiteral("DataWindow.Table.Select"));
    // The SELECT in front of its WHERE word, in its own case: the old
    // condition and anything after it go.
    QString ls_sql = ls_old;
    const qsizetype li_where = gf_sql_clauses(ls_sql).where;
    if (li_where >= 0)
        ls_sql = ls_sql.left(li_where);
    dw_1->setRedraw(false);
    dw_1->modify(QStringLiteral("DataWindow.Table.Select=\"") + rt::dwQuote(ls_sql) + QLatin1Char('"'));
    if (!ls_where.isEmpty() && gf_add_where(dw_1, ls_where) == -1) {
        // The list stays as it was, under its old SELECT.
        dw_1->modify(QStringLiteral("DataWindow.Table.Select=\"") + rt::dwQuote(ls_old) + QLatin1Char('"'));
        dw_1->setRedraw(true);
        rt::messageBox(boxTitle(), QStringLiteral("查询条件有错误，不能检索数据!!!"), rt::Exclamation);
        return -1;
    }
    const int li_rc = retrieveList() == -1 ? -1 : 1;
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    dw_1->setFocus();
    dw_1->setRedraw(true);
    return li_rc;
}

long uo_varn_xsxx::retrieveList()
{
    // A text the grid refuses (it said why) keeps the rows: no database
    // error to tell.
    if (dw_1->acceptText() != 1)
        return -1;
    const long ll_rows = dw_1->retrieve();
    m_unproved.clear();
    // (in Chinese, the database's own words in brackets after it)
    if (ll_rows == -1)
        rt::messageBox(boxTitle(), QStringLiteral("数据库错误：") + rt::sql::refusalText(listTransaction().SQLErrText), rt::StopSign);
    return ll_rows;
}

long uo_varn_xsxx::of_getrowcount() { return dw_1->rowCount(); }

void uo_varn_xsxx::ue_retrieve()
{
    if (!of_closequery())
        return;
    retrieveList();
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
}

// ---- the toolbar ---------------------------------------------------------------------------

void uo_varn_xsxx::enablePicture(uo_picture *p, bool on)
{
    p->setEnabled(on);
    p->switchTo(on ? 1 : 4);
}

void uo_varn_xsxx::ue_mousemove()
{
    // Only the tool under the pointer shows its hover image.
    uo_picture::restoreNormalImages(controls());
}
