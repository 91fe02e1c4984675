// The generic list and report work object.
#include "listframe/uo_report.h"

#include "controls/preview_bar.h"
#include "controls/uo_dwsort.h"
#include "controls/grid_font.h"
#include "controls/uo_font.h"
#include "controls/uo_hline.h"
#include "controls/uo_picture.h"
#include "controls/uo_vline.h"
#include "listframe/gf_add_where.h"
#include "listframe/m_poput_menu.h"
#include "listframe/m_public_menu.h"
#include "printing/printout.h"
#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/saveasproblem.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/color.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <QLineEdit>

#include <cstdlib>

// Builds a tool strip above a grid and turns clicks on the strip, and events raised by name, into
// actions on that grid. The constructor attaches the event handlers and then creates the controls;
// a click on a tool picture other than the file tool raises one of the object's own events, whose
// handler works on dw_1 or opens a dialog that gets dw_1. The font command and the preview
// handlers ask hasDataObject before they touch the grid. Filtering and retrieving first take the
// text being edited and stop if it is refused. Creation order also decides how controls are
// stacked and deleted.
RT_REGISTER_CLASS(uo_report, UserObject);

namespace {

const QString kFace = QStringLiteral("宋体");

// A null argument reaches the work-object functions as an empty string, so a caller by name may
// pass either for "no condition".
QString text(const QVariant &v) { return rt::isNull(v) ? QString() : v.toString(); }

// Put together at each call, so a message box shows gs_inc as it is at that moment.
QString title() { return gs_inc + QStringLiteral("软件"); }

// The shared text style of the strip's captions, boxes and fields.
void textStyle(rt::DragObject *c, bool windowText)
{
    // The size is negative because it counts points; 400 is the normal weight. The two step
    // buttons pass false for windowText and so keep the text colour they were created with.
    c->setFont(kFace, -9, 400);
    if (windowText)
        c->setTextColor(rt::ColorWindowText);
}

// The open main frame, or null.
rt::Window *mainFrame()
{
    // The class name is compared without regard to case and the window must be open; the first
    // match wins.
    for (rt::Window *w : rt::openWindows())
        if (w->isOpen() && w->className().compare(QLatin1String("w_main"), Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// Switches a grid's redraw off for its lifetime, on again at the end
// whatever happens in between.
class RedrawOff {
public:
    // Uses the grid at once, so dw must not be null; ue_font makes sure of that through
    // hasDataObject.
    explicit RedrawOff(uo_dwsort *dw) : m_dw(dw) { m_dw->setRedraw(false); }
    ~RedrawOff()
    {
        // The QPointer turns null if the grid is destroyed while the guard lives, for instance
        // while the font dialog is open; there is then nothing to switch on.
        if (m_dw)
            m_dw->setRedraw(true);
    }
    // A copy would switch redraw on when the first of the two guards ends, while the other still
    // needs it off.
    RedrawOff(const RedrawOff &) = delete;
    RedrawOff &operator=(const RedrawOff &) = delete;

private:
    QPointer<uo_dwsort> m_dw;
};

} // namespace

// The handlers are attached before any control exists. That works because the lambdas capture only
// this and read the control pointers when they run, so none of these events may be raised until
// createControls is done.
uo_report::uo_report(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_report"));
    resize(3749, 1528);
    setBackColor(rt::ColorButtonFace);
    setBorder(true);
    setBorderStyle(rt::StyleLowered);
    declareInterface();
    createControls();
}

uo_report::~uo_report()
{
    // If the menu is already gone the QPointer gives null and the delete does nothing.
    delete im_preview.data();
    // The controls go in creation order, while the object's own widget still
    // holds theirs.
    const QList<rt::DragObject *> all = controls();
    // The loop walks its own copy of the list, so a control that leaves the object's list on
    // deletion cannot upset it.
    for (rt::DragObject *c : all) {
        // The grid stands in the list through its control(), so that entry is deleted through dw_1
        // itself. Clearing the pointer keeps the delete after the loop from hitting the same
        // object twice.
        if (dw_1 && c == dw_1->control()) {
            delete dw_1;
            dw_1 = nullptr;
        } else {
            delete c;
        }
    }
    // Has an effect only if the grid's control was not in the list; otherwise dw_1 is null by now.
    delete dw_1;
}

void uo_report::declareInterface()
{
    for (const char *e : {"ue_mousemove", "ue_column", "ue_zoom", "ue_rowheight", "ue_add", "ue_copy", "ue_modify",
                          "ue_delete", "ue_see", "ue_query", "ue_filter", "ue_sort", "ue_graph", "ue_import", "ue_output",
                          "ue_print", "ue_preview", "ue_font", "ue_key", "ue_retrieve", "ue_sql", "ue_saveas",
                          "ue_pagesetup"})
        declareEvent(QString::fromLatin1(e));

    // Commands with steps of their own go to a method; the others only name the dialog class that
    // openTool opens.
    on(QStringLiteral("ue_mousemove"), [this] { ue_mousemove(); });
    on(QStringLiteral("ue_column"), [this] { openTool(QStringLiteral("w_show_column")); });
    on(QStringLiteral("ue_zoom"), [this] { openTool(QStringLiteral("w_zoom")); });
    on(QStringLiteral("ue_rowheight"), [this] { openTool(QStringLiteral("w_rowheight")); });
    on(QStringLiteral("ue_query"), [this] { ue_query(); });
    on(QStringLiteral("ue_filter"), [this] { ue_filter(); });
    on(QStringLiteral("ue_sort"), [this] { openTool(QStringLiteral("w_sort")); });
    on(QStringLiteral("ue_output"), [this] { openTool(QStringLiteral("w_output")); });
    on(QStringLiteral("ue_print"), [this] { ue_print(); });
    on(QStringLiteral("ue_preview"), [this] { openTool(QStringLiteral("w_preview")); });
    on(QStringLiteral("ue_font"), [this] { ue_font(); });
    on(QStringLiteral("ue_retrieve"), [this] { ue_retrieve(); });
    on(QStringLiteral("ue_sql"), [this] { openTool(QStringLiteral("w_sql_syntax")); });
    on(QStringLiteral("ue_saveas"), [this] { ue_saveas(); });
    on(QStringLiteral("ue_pagesetup"), [this] { openTool(QStringLiteral("w_printer")); });

    defineFunction(QStringLiteral("of_resize"), [this] { of_resize(); });
    // The lambda calls a virtual method, so a descendant's override runs on a call by name without
    // being registered again.
    defineFunction(QStringLiteral("of_initialize"), [this](rt::Args &a) { of_initialize(text(a.value(0)), text(a.value(1))); });
    defineFunction(QStringLiteral("of_set_where"), [this](rt::Args &a) { of_set_where(text(a.value(0))); });
    // long differs in width between platforms; qlonglong gives callers by name the same variant
    // type everywhere.
    defineFunction(QStringLiteral("of_getrowcount"), [this] { return QVariant::fromValue<qlonglong>(of_getrowcount()); });
}

// The order of the create calls matters: the loop further down stacks the controls by it and the
// destructor deletes by it. Moving a block can change which control covers which.
void uo_report::createControls()
{
    cbx_3 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_3"));
    cbx_3->place(3333, 28, 201, 60);
    cbx_3->setText(QStringLiteral("预览"));
    cbx_3->setTabOrder(0);
    cbx_3->setChecked(true);
    textStyle(cbx_3, true);
    cbx_3->setBackColor(rt::ColorButtonFace);

    uo_7 = rt::create<uo_vline>(this, QStringLiteral("uo_7"));
    uo_7->place(3543, 8, 14, 96);
    uo_7->setTabOrder(30);

    cbx_2 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_2"));
    cbx_2->place(3566, 28, 201, 60);
    cbx_2->setText(QStringLiteral("横向"));
    cbx_2->setTabOrder(0);
    textStyle(cbx_2, true);
    cbx_2->setBackColor(rt::ColorButtonFace);

    uo_6 = rt::create<uo_vline>(this, QStringLiteral("uo_6"));
    uo_6->place(1925, 8, 14, 96);
    uo_6->setTabOrder(30);

    st_2 = rt::create<rt::StaticText>(this, QStringLiteral("st_2"));
    st_2->place(1947, 32, 279, 48);
    st_2->setText(QStringLiteral("字体缩放："));
    textStyle(st_2, true);
    st_2->setBackColor(rt::ColorButtonFace);

    cb_2 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_2"));
    cb_2->place(2235, 20, 78, 72);
    cb_2->setText(QStringLiteral("<"));
    cb_2->setTabOrder(60);
    textStyle(cb_2, false);

    cb_1 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_1"));
    cb_1->place(2446, 20, 82, 72);
    cb_1->setText(QStringLiteral(">"));
    cb_1->setTabOrder(60);
    textStyle(cb_1, false);

    uo_5 = rt::create<uo_vline>(this, QStringLiteral("uo_5"));
    uo_5->place(2551, 8, 14, 96);
    uo_5->setTabOrder(40);

    ddlb_1 = rt::create<rt::DropDownListBox>(this, QStringLiteral("ddlb_1"));
    ddlb_1->place(2843, 16, 238, 840);
    ddlb_1->setTabOrder(50);
    // A zoom that is not in the list can be typed. It arrives as the modified event, a pick as
    // selectionchanged, and each has its own handler below.
    ddlb_1->setAllowEdit(true);
    ddlb_1->setSorted(false);
    ddlb_1->setVScrollBar(true);
    for (const char *item : {"500%", "400%", "300%", "200%", "100%", "75%", "50%", "25%", "10%"})
        ddlb_1->addItem(QString::fromLatin1(item));
    // The fifth entry is 100%, the same value that the edit line is given next.
    ddlb_1->selectItem(5);
    ddlb_1->setText(QStringLiteral("100%"));
    textStyle(ddlb_1, true);

    uo_4 = rt::create<uo_vline>(this, QStringLiteral("uo_4"));
    uo_4->place(3099, 8, 14, 96);
    uo_4->setTabOrder(40);

    cbx_1 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_1"));
    cbx_1->place(3131, 28, 201, 60);
    cbx_1->setText(QStringLiteral("标尺"));
    cbx_1->setTabOrder(0);
    cbx_1->setChecked(true);
    textStyle(cbx_1, true);
    cbx_1->setBackColor(rt::ColorButtonFace);

    // The tools: each picture is its image's own size in units, shown
    // scaled to the control (p_files keeps the class's original size).
    auto tool = [this](const char *name, const char *picture, int x, int width) {
        auto *p = rt::create<uo_picture>(this, QString::fromLatin1(name));
        p->setOriginalSize(false);
        p->place(x, 12, width, 88);
        p->setTabOrder(0);
        p->setPictureName(QString::fromLatin1(picture));
        return p;
    };
    // The tools are not created from left to right. On the strip they follow each other as p_files
    // (32 to 325), the separator uo_3 (329 to 343), p_1 (347 to 585), p_query (594 to 845), p_sort
    // (855 to 1097), p_column (1106 to 1403), p_font (1413 to 1660) and p_rowheight (1669 to
    // 1911). A wider tool means moving all that stand to its right.
    p_1 = tool("p_1", "print1.gif", 347, 238);

    uo_3 = rt::create<uo_vline>(this, QStringLiteral("uo_3"));
    uo_3->place(329, 8, 14, 96);
    uo_3->setTabOrder(30);

    p_rowheight = tool("p_rowheight", "rowheight1.gif", 1669, 242);
    p_column = tool("p_column", "column1.gif", 1106, 297);
    p_font = tool("p_font", "font1.gif", 1413, 247);
    p_sort = tool("p_sort", "sort1.gif", 855, 242);
    p_query = tool("p_query", "query1.gif", 594, 251);

    p_files = rt::create<uo_picture>(this, QStringLiteral("p_files"));
    p_files->place(32, 12, 293, 88);
    p_files->setTabOrder(0);
    p_files->setPictureName(QStringLiteral("files1.gif"));
    p_files->setToolTip(QStringLiteral("数据导入、导出、打印、预览等"));

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(5, 104, 3968, 12);
    uo_2->setTabOrder(20);

    uo_12 = rt::create<uo_vline>(this, QStringLiteral("uo_12"));
    uo_12->place(0, 4, 14, 104);
    uo_12->setTabOrder(10);

    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 0, 3963, 12);
    uo_1->setTabOrder(10);

    // The grip: a white and a grey line side by side.
    ln_3 = rt::create<rt::Line>(this, QStringLiteral("ln_3"));
    ln_3->setLineColor(rt::ColorWhite);
    ln_3->setLineThickness(4);
    ln_3->setPoints(14, 12, 14, 100);
    ln_4 = rt::create<rt::Line>(this, QStringLiteral("ln_4"));
    ln_4->setLineColor(8421504);
    ln_4->setLineThickness(4);
    ln_4->setPoints(23, 12, 23, 100);

    em_1 = rt::create<rt::EditMask>(this, QStringLiteral("em_1"));
    // The field runs from 2226 to 2537, beneath cb_2 (2235 to 2313) and cb_1 (2446 to 2528), which
    // leaves the gap from 2313 to 2446 for the number.
    em_1->place(2226, 16, 311, 80);
    em_1->setTabOrder(60);
    em_1->setMask(QStringLiteral("###"));
    em_1->setText(QStringLiteral("100"));
    // Centring puts the digits into the gap between the step buttons.
    if (QLineEdit *e = em_1->lineEdit())
        e->setAlignment(Qt::AlignCenter);
    textStyle(em_1, true);

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(2574, 32, 274, 48);
    st_1->setText(QStringLiteral("显示比例："));
    textStyle(st_1, true);
    st_1->setBackColor(rt::ColorButtonFace);

    // Made with new and not with rt::create, so the instance name has to be set by hand.
    dw_1 = new uo_dwsort(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(23, 140, 1536, 844);
    dw_1->setTabOrder(40);
    dw_1->setHScrollBar(true);
    dw_1->setVScrollBar(true);
    dw_1->setDragIcon(QString());

    // Created last, so that the stacking loop leaves it behind everything else.
    st_back = rt::create<rt::StaticText>(this, QStringLiteral("st_back"));
    st_back->place(0, 120, 1591, 888);
    st_back->setBackColor(8421504);
    st_back->setBorder(true);
    st_back->setBorderStyle(rt::StyleLowered);
    st_back->setEnabled(false);

    // A control earlier in the creation order lies in front of a later one
    // (the step buttons over the ends of the zoom field).
    const QList<rt::DragObject *> all = controls();
    // Raising from the last control to the first leaves cbx_3 on top and st_back at the bottom.
    // The index is signed, so the loop can end below 0 and does not run at all for an empty list.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        all.at(i)->bringToTop();

    // ---- scripts of the controls --------------------------------------------
    p_1->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_print")); });
    // The click raises the object's event instead of calling the method, so a tool and a command
    // raised by name from outside take the same path.
    p_query->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_query")); });
    p_sort->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_sort")); });
    p_column->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_column")); });
    p_font->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_font")); });
    p_rowheight->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_rowheight")); });
    p_files->on(QStringLiteral("clicked"), [this] { p_files_clicked(); });

    em_1->on(QStringLiteral("modified"), [this] { em_1_modified(); });
    cb_2->on(QStringLiteral("clicked"), [this] { stepZoom(-5); });
    cb_1->on(QStringLiteral("clicked"), [this] { stepZoom(5); });
    ddlb_1->on(QStringLiteral("selectionchanged"), [this] { ddlb_1_selectionchanged(); });
    ddlb_1->on(QStringLiteral("modified"), [this] { ddlb_1_modified(); });
    cbx_3->on(QStringLiteral("clicked"), [this] { cbx_3_clicked(); });
    cbx_1->on(QStringLiteral("clicked"), [this] { cbx_1_clicked(); });
    cbx_2->on(QStringLiteral("clicked"), [this] { cbx_2_clicked(); });

    dw_1->declareEvent(QStringLiteral("ue_setpage"));
    dw_1->on(QStringLiteral("ue_setpage"), [this] { ue_setpage(); });
    dw_1->on(QStringLiteral("rbuttondown"), [this](rt::Args &a) {
        // The fourth argument is the object under the pointer. With fewer arguments, or one of
        // another type, an empty DWObject is passed on, and dw_1_rbuttondown returns because its
        // type is not text.
        const rt::DWObject dwo = a.size() > 3 ? a.at(3).value<rt::DWObject>() : rt::DWObject{};
        dw_1_rbuttondown(dwo.Type, dwo.Name);
    });
}

// Checks the pointer as well as the definition, so a handler that asks this first can use dw_1
// without a check of its own.
bool uo_report::hasDataObject() const { return dw_1 && dw_1->hasDefinition(); }

// ---- the work-object interface ------------------------------------------------

void uo_report::of_resize()
{
    uo_1->setWidth(width());
    uo_2->setWidth(width());
    // The backdrop comes before the grid, whose size is taken from it. For an object 2000 wide and
    // 1000 high, st_back becomes 1992 by 872 and dw_1 1948 by 828. The grid starts 23 right of and
    // 20 below the backdrop's corner, so the 44 leaves 21 at the right and 24 at the bottom.
    st_back->setWidth(qMax(0, width() - st_back->x() - 8));
    st_back->setHeight(qMax(0, height() - st_back->y() - 8));
    dw_1->resize(qMax(0, st_back->width() - 44), qMax(0, st_back->height() - 44));
    // The grid overlaps the backdrop and has to stay in front of it.
    dw_1->bringToTop();
}

void uo_report::of_initialize(const QString &, const QString &) {}

void uo_report::of_set_where(const QString &ls_where)
{
    // A refused text in a cell stops the query before its SELECT changes.
    if (dw_1->acceptText() != 1)
        return;
    // Kept so that a refused condition can be undone.
    const QString ls_old = dw_1->describe(QStringLiteral("DataWindow.Table.Select"));
    // The SELECT in front of its WHERE clause: the old condition and any
    // GROUP BY or ORDER BY after it go.
    QString ls_sql = ls_old;
    // Cutting here makes the new condition replace the last one instead of adding to it. "SELECT a
    // FROM t WHERE a > 1 ORDER BY a" is cut to "SELECT a FROM t ". A negative position means there
    // is no WHERE, and the statement then stays whole, with any GROUP BY or ORDER BY it has.
    const qsizetype li_where = gf_sql_clauses(ls_sql).where;
    if (li_where >= 0)
        ls_sql = ls_sql.left(li_where);
    // The SELECT stands between double quotes inside the modify text, so quotes of its own must be
    // escaped or they would end it early.
    dw_1->modify(QStringLiteral("DataWindow.Table.Select=\"") + rt::dwQuote(ls_sql) + QLatin1Char('"'));

    // An empty condition asks for all rows: the SELECT is retrieved as the cut left it.
    if (!ls_where.isNull() && !ls_where.isEmpty()) {
        if (gf_add_where(dw_1, ls_where) == -1) {
            // Retrieving now would show every row as if they matched.
            dw_1->modify(QStringLiteral("DataWindow.Table.Select=\"") + rt::dwQuote(ls_old) + QLatin1Char('"'));
            rt::messageBox(title(), QStringLiteral("查询条件有错误，不能检索数据!!!"), rt::Exclamation);
            return;
        }
    }
    if (dw_1->retrieve() == -1) {
        // The grid may have no transaction object; the message then ends after the colon.
        rt::Transaction *tr = dw_1->transObject();
        rt::messageBox(title(), QStringLiteral("数据库错误：") + (tr ? tr->SQLErrText : QString()), rt::StopSign);
    }
    // Raised by hand with the current row, also after a retrieve that failed. The early returns
    // above skip it, as no retrieve has run by then.
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    dw_1->setFocus();
}

long uo_report::of_getrowcount() { return dw_1->rowCount(); }

// ---- list commands ----------------------------------------------------------------

void uo_report::openTool(const QString &className)
{
    // The cast hands the grid over as an rt::Object; dw_1_rbuttondown calls the same function with
    // a text instead. The dialog's result is not used.
    rt::openWithParm(className, static_cast<rt::Object *>(dw_1));
}

void uo_report::ue_mousemove()
{
    // Only the tool under the pointer shows its hover image.
    uo_picture::restoreNormalImages(controls());
}

void uo_report::ue_query()
{
    // The query builder's entry lives with the query tools; until they are
    // there the command does nothing.
    if (!rt::globalFunctionExists(QStringLiteral("gf_query")))
        return;
    // The grid travels as a QObject pointer, so the receiver has to read the variant as that type.
    rt::Args args{QVariant::fromValue<QObject *>(dw_1)};
    rt::callGlobal(QStringLiteral("gf_query"), args);
}

// The edit in progress is taken first, so that the filter works on the value just typed; a refused
// text leaves the old filter in place.
void uo_report::ue_filter()
{
    // A null filter lets the user write the expression in the engine's own
    // filter dialog.
    if (dw_1->acceptText() != 1)
        return;
    dw_1->setFilter(rt::nullString());
    dw_1->filter();
}

void uo_report::ue_print()
{
    printing::printOut(dw_1, title());
}

void uo_report::ue_saveas()
{
    // 0 is the user's cancel, not a failure.
    if (dw_1->saveAs() == -1)
        rt::messageBox(title(), rt::dw::saveAsFailureText(), rt::Exclamation);
}

// Runs the SELECT as it stands, so the condition set by the last successful of_set_where stays in
// force.
void uo_report::ue_retrieve()
{
    if (dw_1->acceptText() != 1)
        return;   // a refused text in a cell: the rows stay as they were
    dw_1->retrieve();
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
}

// Reads the font of the first visible column, lets the user change it, writes it to the visible
// columns and their headers, then sets the bands and lays the columns out. Nothing is written to
// the grid before the dialog is confirmed.
void uo_report::ue_font()
{
    // Without a DataWindow object there is nothing to restyle: say so.
    if (!hasDataObject()) {
        rt::messageBox(title(), QStringLiteral("这个列表中没有可以设置字体的列!!!"), rt::Information, rt::OK);
        return;
    }

    uo_font lnv_font;
    // Stands before the dialog, so redraw comes back on each way out, a cancel included, and the
    // single changes are not drawn one by one.
    RedrawOff redraw(dw_1);
    // "#3.Name" asks for the name of column 3; the numbers start at 1.
    auto columnName = [&](long ii) { return dw_1->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".Name")); };
    // Hidden columns are counted too, which is why both loops ask columnVisible.
    const long ll_count = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Column.Count")));

    // The starting font: that of the first visible column.
    for (long ii = 1; ii <= ll_count; ++ii) {
        const QString ls_column = columnName(ii);
        if (!controls::columnVisible(dw_1, ls_column))
            continue;
        // With no visible column this is not reached, and the dialog starts from the values
        // lnv_font was constructed with.
        controls::readGridFont(dw_1, ls_column, lnv_font);
        break;
    }

    lnv_font.hwndparent = rt::handle(parentObject());
    if (!lnv_font.fontdialog())
        return;

    // A height in points is negative, but the sizes below need a positive number: -12 gives 12.
    const long ah = std::labs(lnv_font.height);
    long ll_num = 0;

    // Every visible column and its header text take the font and a size
    // derived from it.
    for (long ii = 1; ii <= ll_count; ++ii) {
        const QString ls_column = columnName(ii);
        if (!controls::columnVisible(dw_1, ls_column))
            continue;
        // The column's own size follows the font: at 12 points it becomes 6 * 12 = 72 high and 30
        // * 12 = 360 wide. The layout at the end starts each column after the width of the one
        // before, so it must come after this loop.
        controls::applyGridFont(dw_1, ls_column, lnv_font, true);
        // A header text is found only by its name, the column's name with "_t" added.
        controls::applyGridFont(dw_1, ls_column + QStringLiteral("_t"), lnv_font, true);
        // Overwritten on each pass, so the header text of the last visible column decides, and a
        // column without one counts as 0. With Y 8 and 12 points the header band becomes 8 + 72 =
        // 80 high.
        ll_num = rt::toLong(dw_1->describe(ls_column + QStringLiteral("_t.Y")));
    }

    // The bands, header first.
    dw_1->object(QStringLiteral("DataWindow.Header.Height")) = ll_num + 6 * ah;
    // The detail band gets exactly the height of a restyled column, 72 at 12 points.
    dw_1->object(QStringLiteral("DataWindow.Detail.Height")) = 6 * ah;

    // The columns again from left to right, 10 units apart, from column 1.
    controls::layColumnsSideBySide(dw_1);
}

// ---- grid events ----------------------------------------------------------------------

void uo_report::ue_setpage()
{
    // The page on which the first row shown lies, and the page count.
    const long ll_first = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.FirstRowOnPage")));
    // Evaluate works out an expression for a given row. The page count is the same for each row,
    // so row 1 serves; page() below needs the first row shown.
    const long li_pagecount = rt::toLong(dw_1->describe(QStringLiteral("Evaluate('pagecount()',1)")));
    ii_currentpage = rt::toLong(dw_1->describe(QStringLiteral("Evaluate('page()',") + QString::number(ll_first) + QLatin1Char(')')));

    // ii_currentpage is already stored, so only the display is skipped when the frame, uo_help or
    // st_record is not found.
    rt::Window *frame = mainFrame();
    if (!frame)
        return;
    auto *uo_help = dynamic_cast<rt::Container *>(frame->control(QStringLiteral("uo_help")));
    if (!uo_help)
        return;
    if (auto *st_record = uo_help->control<rt::StaticText>(QStringLiteral("st_record")))
        st_record->setText(QStringLiteral("第") + QString::number(ii_currentpage) + QStringLiteral("页 共")
                           + QString::number(li_pagecount) + QStringLiteral("页"));
}

void uo_report::dw_1_rbuttondown(const QString &ls_type, const QString &ls_name)
{
    // Any text object of the grid can be retyped; nothing is stored.
    if (rt::lower(ls_type) != QLatin1String("text") || ls_name.isEmpty())
        return;
    // The dialog starts from the object's present text; a result other than 1 means it did not
    // open, and there is no answer to read.
    if (rt::openWithParm(QStringLiteral("w_text"), dw_1->describe(ls_name + QStringLiteral(".Text"))) != 1)
        return;
    // Read straight away, because the message object is shared and another dialog could replace
    // the answer.
    const QString answer = rt::message().StringParm;
    // The dialog reports a cancel as this word, in upper or lower case.
    if (rt::lower(answer) == QLatin1String("cancel"))
        return;
    // The value stands between apostrophes, so an apostrophe in the answer has to be escaped or it
    // would end the text early.
    dw_1->modify(ls_name + QStringLiteral(".Text = '") + rt::dwQuote(answer) + QLatin1Char('\''));
}

void uo_report::p_files_clicked()
{
    // A new preview menu at each click; its file menu pops below the tool.
    delete im_preview.data();
    // Created by class name, so the result can be null or something other than a menu item; the
    // cast below sorts out both, and deleting a null o does nothing.
    rt::Object *o = rt::createObject(QStringLiteral("m_preview"), this);
    auto *menu = qobject_cast<rt::MenuItem *>(o);
    if (!menu) {
        delete o;
        return;
    }
    im_preview = menu;
    // Only an rt::Menu has a parent window to set; a plain menu item is popped without one.
    if (auto *root = qobject_cast<rt::Menu *>(menu))
        root->setParentWindow(parentWindow());
    // x() and y() move the place from this object to its parent. The tool is 88 high, so the menu
    // opens at y() + 112, which is 12 below the tool's lower edge at 100.
    if (rt::MenuItem *m_file = menu->item(QStringLiteral("m_file")))
        m_file->popMenu(x() + p_files->x(), y() + p_files->height() + 24);
}

// ---- preview bar ---------------------------------------------------------------------------

void uo_report::em_1_modified()
{
    // Null tells the helper that there is no DataWindow object to scale; the field itself is
    // passed in either case.
    controls::applyFontScale(em_1, hasDataObject() ? dw_1 : nullptr);
}

void uo_report::stepZoom(int step)
{
    controls::stepFontScale(em_1, step);
    // Raised by hand, so that a step reaches the grid through em_1_modified just as a typed value
    // does.
    em_1->triggerEvent(QStringLiteral("modified"));
}

void uo_report::ddlb_1_selectionchanged()
{
    if (!hasDataObject())
        return;
    // Takes the text of the edit line, percent sign included, and not the index of the entry.
    controls::applyPreviewZoom(ddlb_1->text(), dw_1);
}

// A zoom typed over the list is taken as a pick is.
void uo_report::ddlb_1_modified()
{
    controls::takeTypedZoom(ddlb_1, hasDataObject() ? dw_1 : nullptr);
}

void uo_report::cbx_3_clicked()
{
    if (!hasDataObject())
        return;
    // Both properties go in one modify text, separated by a space, so preview and rulers change
    // together.
    if (cbx_3->isChecked())
        dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes"));
    else
        dw_1->modify(QStringLiteral("DataWindow.Print.Preview=No DataWindow.Print.Preview.Rulers=No"));
}

void uo_report::cbx_1_clicked()
{
    if (!hasDataObject())
        return;
    dw_1->object(QStringLiteral("DataWindow.Print.Preview.Rulers")) = cbx_1->isChecked() ? "Yes" : "No";
}

void uo_report::cbx_2_clicked()
{
    if (!hasDataObject())
        return;
    // 1 is landscape and 2 portrait. Clearing the box therefore asks for portrait and does not
    // fall back to the printer's default, which would be 0.
    dw_1->object(QStringLiteral("DataWindow.Print.Orientation")) = cbx_2->isChecked() ? 1 : 2;
}
