// w_preview: the print preview window, its copy of the list and its layout.
#include "preview/w_preview.h"

#include "controls/uo_hline.h"
#include "controls/uo_picture.h"
#include "controls/uo_vline.h"
#include "printing/printout.h"
#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/saveasproblem.h"
#include "runtime/ui/color.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <QLineEdit>

// Builds the preview window in two stages. The constructor creates the controls and hooks up their
// events, and the open event then fills dw_1 from the DataWindow or DataStore passed as parameter.
// Filling means copying definition and state, sorting, regrouping, dressing a grid with a title
// block and only then switching to print preview. After that the handlers work on dw_1, and the
// tool strip's pictures reach them mostly through the window's own ue_ events. Resizing keeps the
// copy inside its grey backing panel, and a mouse move over the window puts the strip's pictures
// back to their first state.
RT_REGISTER_CLASS(w_preview, Window);

namespace {

// Sets both text and background colour, so a control that needs another background must set it
// after this call, as ddlb_1 and em_1 do.
void textStyle(rt::DragObject *c)
{
    c->setFont(QStringLiteral("宋体"), -9, 400);
    c->setTextColor(33554432);
    c->setBackColor(67108864);
}

uo_vline *separator(w_preview *w, const char *name, int x)
{
    auto *l = rt::create<uo_vline>(w, QString::fromLatin1(name));
    l->place(x, 8, 14, 96);
    return l;
}

// Top 12 and height 88 are the same as for p_files, which is placed by hand, so the whole row of
// pictures lines up.
uo_picture *tool(w_preview *w, const char *name, const char *picture, int x, int width, bool stretched)
{
    auto *p = rt::create<uo_picture>(w, QString::fromLatin1(name));
    p->setOriginalSize(false);
    p->place(x, 12, width, 88);
    p->setPictureName(QString::fromLatin1(picture));
    Q_UNUSED(stretched);
    return p;
}

// The right edge of column c: its X plus a width, read when the page is drawn.
QString edge(const QString &c, const QString &width)
{
    // For column name and width .Width this gives Long(Describe("name.X")) +
    // Long(Describe("name.Width")). It is expression text, not a number: the DataWindow works it
    // out itself, so the edge follows a column that is later moved or widened.
    const QChar q = QLatin1Char('"');
    return QStringLiteral("Long(Describe(") + q + c + QStringLiteral(".X") + q + QStringLiteral(")) + Long(Describe(") + q + c
        + width + q + QStringLiteral("))");
}

} // namespace

// createControls must run before connectEvents, which attaches handlers through the member
// pointers that are null until then. No data is loaded here; that waits for the open event.
w_preview::w_preview(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_preview"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("打印预览"));
    setWindowState(rt::WindowState::Maximized);
    setCenter(true);
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setIcon(QStringLiteral("printer.ico"));
    setBackColor(67108864);
    resize(3543, 1720);
    createControls();
    connectEvents();
}

w_preview::~w_preview() = default;

// The order of creation matters here: the loop at the end turns it into the stacking order, first
// created in front. Moving a block can therefore hide a control that overlaps another.
void w_preview::createControls()
{
    cbx_2 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_2"));
    cbx_2->place(3269, 28, 201, 60);
    cbx_2->setTabOrder(60);
    cbx_2->setText(QStringLiteral("横向"));
    textStyle(cbx_2);

    uo_8 = separator(this, "uo_8", 3241);

    p_files = rt::create<uo_picture>(this, QStringLiteral("p_files"));
    p_files->place(32, 12, 293, 88);
    p_files->setPictureName(QStringLiteral("files1.gif"));

    p_1 = tool(this, "p_1", "column1.gif", 1413, 297, true);

    cbx_1 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_1"));
    cbx_1->place(3031, 28, 201, 60);
    cbx_1->setTabOrder(50);
    cbx_1->setText(QStringLiteral("标尺"));
    // Starts checked to agree with openWindow, which turns the rulers on.
    cbx_1->setChecked(true);
    textStyle(cbx_1);

    p_last = tool(this, "p_last", "last1.gif", 1207, 197, true);
    p_next = tool(this, "p_next", "next1.gif", 1001, 197, true);
    p_prior = tool(this, "p_prior", "prior1.gif", 795, 197, false);
    p_first = tool(this, "p_first", "first1.gif", 590, 197, false);
    uo_7 = separator(this, "uo_7", 571);
    p_print = tool(this, "p_print", "print1.gif", 329, 238, false);
    uo_6 = separator(this, "uo_6", 3003);

    ddlb_1 = rt::create<rt::DropDownListBox>(this, QStringLiteral("ddlb_1"));
    ddlb_1->place(2693, 16, 293, 840);
    ddlb_1->setTabOrder(40);
    ddlb_1->setAllowEdit(true);
    // Kept unsorted so that the entries run from the largest zoom to the smallest; sorted as text,
    // 100% would land next to 10%.
    ddlb_1->setSorted(false);
    ddlb_1->setVScrollBar(true);
    for (const char *item : {"500%", "400%", "300%", "200%", "100%", "75%", "50%", "25%", "10%"})
        ddlb_1->addItem(QString::fromLatin1(item));
    ddlb_1->setText(QStringLiteral("100%"));
    textStyle(ddlb_1);
    // Has to follow textStyle, which would otherwise overwrite this background.
    ddlb_1->setBackColor(16777215);

    st_2 = rt::create<rt::StaticText>(this, QStringLiteral("st_2"));
    // Wide enough for its five characters, between the separator and the list.
    st_2->place(2416, 32, 277, 48);
    st_2->setText(QStringLiteral("显示比例："));
    textStyle(st_2);

    uo_5 = separator(this, "uo_5", 2400);
    uo_4 = separator(this, "uo_4", 1719);

    // cb_2 and cb_1 are created before em_1 because they lie on top of it: em_1 covers x 2021 to
    // 2382, cb_1 2030 to 2108 and cb_2 2290 to 2372. The typed number shows in the gap between
    // them.
    cb_2 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_2"));
    cb_2->place(2290, 20, 82, 72);
    cb_2->setTabOrder(30);
    cb_2->setText(QStringLiteral(">"));
    textStyle(cb_2);

    cb_1 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_1"));
    cb_1->place(2030, 20, 78, 72);
    cb_1->setTabOrder(20);
    cb_1->setText(QStringLiteral("<"));
    textStyle(cb_1);

    em_1 = rt::create<rt::EditMask>(this, QStringLiteral("em_1"));
    em_1->place(2021, 16, 361, 80);
    em_1->setTabOrder(10);
    em_1->setMask(QStringLiteral("###"));
    em_1->setText(QStringLiteral("100"));
    if (QLineEdit *e = em_1->lineEdit())
        e->setAlignment(Qt::AlignCenter);
    textStyle(em_1);
    em_1->setBackColor(16777215);

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(1742, 32, 279, 48);
    st_1->setText(QStringLiteral("字体缩放："));
    textStyle(st_1);

    uo_3 = rt::create<uo_hline>(this, QStringLiteral("uo_3"));
    uo_3->place(5, 104, 3543, 12);
    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(5, 0, 3543, 12);
    uo_1 = rt::create<uo_vline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 0, 14, 108);

    ln_3 = rt::create<rt::Line>(this, QStringLiteral("ln_3"));
    ln_3->setLineColor(rt::rgb(128, 128, 128));
    ln_3->setLineThickness(4);
    ln_3->setPoints(23, 12, 23, 96);
    ln_4 = rt::create<rt::Line>(this, QStringLiteral("ln_4"));
    ln_4->setLineColor(16777215);
    ln_4->setLineThickness(4);
    ln_4->setPoints(14, 12, 14, 96);

    st_back = rt::create<rt::StaticText>(this, QStringLiteral("st_back"));
    // Starts just below the strip, whose lower rule ends at 104 + 12 = 116. The width and height
    // given here, like those of dw_1, are replaced by resizeWindow.
    st_back->place(0, 120, 1591, 888);
    st_back->setBackColor(rt::rgb(128, 128, 128));
    st_back->setBorder(true);
    st_back->setBorderStyle(rt::StyleLowered);
    st_back->setEnabled(false);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(23, 140, 1536, 844);
    dw_1->setTabOrder(70);
    dw_1->setHScrollBar(true);
    dw_1->setVScrollBar(true);
    dw_1->setLiveScroll(true);

    // A control earlier in the creation order lies in front of a later one
    // (the step buttons over the ends of the zoom field), the copy on top.
    const QList<rt::DragObject *> all = controls();
    // Runs from the last control to the first, so the first one created is raised last and ends in
    // front. The list is a local copy, so its indexes hold even while controls are being raised.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        all.at(i)->bringToTop();
    // st_back was created before dw_1 and covers its whole area, so the loop alone would leave the
    // panel in front of the copy.
    dw_1->bringToTop();
}

// The pictures trigger window events instead of calling the methods directly, so a click and any
// other trigger of the same event take one path. The clicks on the zoom buttons and check boxes
// are handled directly.
void w_preview::connectEvents()
{
    for (const char *e : {"ue_print", "ue_saveas", "ue_prior", "ue_next", "ue_last", "ue_zoom", "ue_set_page", "ue_first",
                          "ue_column", "ue_pagesetup"})
        declareEvent(QString::fromLatin1(e));

    on(QStringLiteral("open"), [this] { openWindow(); });
    // Arguments 1 and 2 are the new width and height; argument 0 is not needed here.
    on(QStringLiteral("resize"), [this](rt::Args &a) { resizeWindow(rt::toInteger(a.value(1)), rt::toInteger(a.value(2))); });
    on(QStringLiteral("mousemove"), [this] { resetPictures(); });

    on(QStringLiteral("ue_print"), [this] { printing::printOut(dw_1, gs_inc + QStringLiteral("软件"), true); });
    // 0 is the user's cancel; a file not written is said, as the list says it.
    on(QStringLiteral("ue_saveas"), [this] {
        if (dw_1->saveAs() == -1)
            rt::messageBox(gs_inc + QStringLiteral("软件"), rt::dw::saveAsFailureText(), rt::Exclamation);
    });
    on(QStringLiteral("ue_first"), [this] { ue_first(); });
    on(QStringLiteral("ue_prior"), [this] { ue_prior(); });
    on(QStringLiteral("ue_next"), [this] { ue_next(); });
    on(QStringLiteral("ue_last"), [this] { ue_last(); });
    on(QStringLiteral("ue_set_page"), [this] { ue_set_page(); });
    on(QStringLiteral("ue_column"), [this] { rt::openWithParm(QStringLiteral("w_show_column"), dw_1); });
    on(QStringLiteral("ue_pagesetup"), [this] { rt::openWithParm(QStringLiteral("w_printer"), dw_1); });

    p_print->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_print")); });
    p_first->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_first")); });
    p_prior->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_prior")); });
    p_next->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_next")); });
    p_last->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_last")); });
    p_1->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("ue_column")); });
    p_files->on(QStringLiteral("clicked"), [this] { p_files_clicked(); });

    em_1->on(QStringLiteral("modified"), [this] { em_1_modified(); });
    // stepZoom changes the number in em_1 and then applies it to dw_1 itself by calling
    // em_1_modified, without waiting for the field's modified event.
    cb_1->on(QStringLiteral("clicked"), [this] { stepZoom(-5); });
    cb_2->on(QStringLiteral("clicked"), [this] { stepZoom(5); });
    ddlb_1->on(QStringLiteral("selectionchanged"), [this] { ddlb_1_selectionchanged(); });
    ddlb_1->on(QStringLiteral("modified"), [this] { ddlb_1_modified(); });
    cbx_1->on(QStringLiteral("clicked"), [this] {
        dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Rulers"),
                                cbx_1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
    });
    cbx_2->on(QStringLiteral("clicked"), [this] {
        // In the DataWindow's print settings 1 is landscape and 2 is portrait.
        dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.Orientation"),
                                cbx_2->isChecked() ? QStringLiteral("1") : QStringLiteral("2"));
    });
    dw_1->on(QStringLiteral("rbuttondown"), [this](rt::Args &a) {
        // Argument 3 is the object under the pointer. Only its type and name are passed on, and
        // dw_1_rbuttondown ignores everything but texts.
        const rt::DWObject dwo = a.value(3).value<rt::DWObject>();
        dw_1_rbuttondown(dwo.Type, dwo.Name);
    });
}

// Accepts either a DataWindow control or a DataStore. With any other parameter dw_1 gets no
// definition, and the check before decorateGrid keeps the grid code from running.
void w_preview::openWindow()
{
    QObject *po_object = rt::message().PowerObjectParm.data();
    QString ls_title;
    // The state goes straight from the list to the copy, without a blob
    // between them: the copy shares the list's texts instead of holding a
    // second set of them (and the blob a third).
    if (auto *dw = rt::DataWindowControl::fromObject(po_object)) {
        iw_dw = dw;
        // Only the control supplies a title; for a DataStore ls_title stays empty and the title
        // block is created with an empty text.
        ls_title = iw_dw->title();
        // The definition is created first, and the state is then laid over it.
        dw_1->create(iw_dw->describe(QStringLiteral("DataWindow.Syntax")));
        dw_1->setFullState(*iw_dw);
    } else if (auto *ds = qobject_cast<rt::DataStore *>(po_object)) {
        iw_ds = ds;
        dw_1->create(iw_ds->describe(QStringLiteral("DataWindow.Syntax")));
        dw_1->setFullState(*iw_ds);
    }
    // Sorting comes before groupCalc because group breaks are worked out from the order in which
    // the rows stand.
    dw_1->sort();
    dw_1->groupCalc();

    // Processing 1 is the grid style. Other styles are shown with their own layout, without the
    // title block.
    if (dw_1->hasDefinition() && rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Processing"))) == 1)
        decorateGrid(ls_title);

    dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes"));
}

// Works in three steps that depend on each other: move the column labels down, raise the header
// band to hold them, then create the title block in the space gained.
void w_preview::decorateGrid(const QString &ls_title)
{
    QString ls_lastcol;
    const long ll_count = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Column.Count")));
    for (long ii = 1; ii <= ll_count; ++ii) {
        // Columns are asked for by number, so #3.Name gives the name of column 3; its label is
        // then addressed as that name plus _t.
        const QString ls_col = dw_1->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".Name"));
        const QString v = dw_1->describe(ls_col + QStringLiteral(".Visible"));
        if (v != QLatin1String("1") && rt::lower(v) != QLatin1String("yes"))
            continue;
        // The title block ends with a rule at y 252, so labels at 280 start 28 units below it.
        dw_1->modify(ls_col + QStringLiteral("_t.BackGround.Color = '") + QString::number(rt::rgb(255, 255, 255))
                     + QStringLiteral("' ") + ls_col + QStringLiteral("_t.Y = 280"));
        if (rt::trim(v) == QLatin1String("1"))
            ls_lastcol = ls_col;
    }
    // Without a visible column there is no edge to reach: the grid stays
    // undressed.
    if (ls_lastcol.isEmpty())
        return;

    // Must be read after the loop, since it relies on the label's new Y. A label 64 high gives 280
    // + 64 = 344; with a lower header band the moved labels would not fit.
    const long height = rt::toLong(dw_1->describe(ls_lastcol + QStringLiteral("_t.Y")))
        + rt::toLong(dw_1->describe(ls_lastcol + QStringLiteral("_t.Height")));
    dw_1->setObjectProperty(QStringLiteral("DataWindow.Header.Height"), QString::number(height));

    for (const QString &statement : decorationStatements(ls_lastcol, ls_title))
        dw_1->modify(statement);
}

// Each statement creates one object in the foreground band, which is drawn on every page. The
// title passes through dwQuote because it ends up inside a quoted value, where a quote of its own
// would cut the statement short.
QStringList w_preview::decorationStatements(const QString &c, const QString &title)
{
    // A property written as value, tab, expression holds a starting value and an expression that
    // overrides it. The title's x of 549, tab, 0 is thus drawn at 0, and its width of 613 gives
    // way to the edge expression.
    const QChar tab = QLatin1Char('\t');
    // From top to bottom the title takes y 12 to 116, the date 140 to 208 and the rule 252, all
    // within the strip's height of 252. If the last column has X 1200 and width 300, the title,
    // date and rule reach 1500 and the strip 1510. Title and date are centred over that span.
    return {
        QStringLiteral("CREATE Text(band=foreground alignment='0' text='' border='0' color='0' x='0") + tab
            + QStringLiteral("0' y='0") + tab + QStringLiteral("0' height='252' width='174") + tab + edge(c, QStringLiteral(".Width"))
            + QStringLiteral(" + 10'  name=st_back  font.face='Arial' font.height='-12' font.weight='400'  font.family='2' "
                             "font.pitch='2' font.charset='0' background.mode='2' background.color='16777215')"),
        QStringLiteral("CREATE Line(band=foreground x1='0") + tab + QStringLiteral("0' y1='252' x2='297") + tab
            + edge(c, QStringLiteral(".Width"))
            + QStringLiteral("' y2='252'  name=l_1 pen.style='0' pen.width='5' pen.color='12632256'  background.mode='2' "
                             "background.color='16777215')"),
        QStringLiteral("CREATE Text(band=foreground alignment='2' text='") + rt::dwQuote(title)
            + QStringLiteral("' border='0' color='0' x='549") + tab + QStringLiteral("0' y='12' height='104' width='613") + tab
            + edge(c, QStringLiteral(".Width"))
            + QStringLiteral("'  name=st_title  font.face='楷体_GB2312' font.height='-20' font.weight='700'  font.family='0' "
                             "font.pitch='2' font.charset='134' background.mode='2' background.color='16777215')"),
        QStringLiteral("CREATE Compute(band=foreground alignment='2' expression='today()'border='0' color='0' x='549") + tab
            + QStringLiteral("0' y='140' height='68' width='261") + tab + edge(c, QStringLiteral(".width"))
            + QStringLiteral("' format='yyyy年mm月dd日'  name=st_date  font.face='宋体' font.height='-9' font.weight='700'  "
                             "font.family='0' font.pitch='2' font.charset='134' background.mode='2' background.color='16777215')"),
    };
}

void w_preview::resizeWindow(int newwidth, int newheight)
{
    uo_2->setWidth(width());
    uo_3->setWidth(width());
    // With a new size of 3500 by 1600 and the panel at 0, 120, the panel becomes 3492 by 1472 and
    // dw_1 3448 by 1428.
    st_back->setWidth(newwidth - st_back->x() - 8);
    st_back->setHeight(newheight - st_back->y() - 8);
    // Depends on the panel's new size, so it must come after it. As dw_1 sits 23 right of and 20
    // below the panel's corner, taking off 44 leaves 21 free on the right and 24 at the bottom.
    dw_1->resize(st_back->width() - 44, st_back->height() - 44);
    dw_1->bringToTop();
}

void w_preview::resetPictures()
{
    for (rt::DragObject *c : controls()) {
        // This check is what makes the static_cast below valid, since controls() also returns
        // texts, buttons and lines.
        if (rt::typeOf(c) != rt::Kind::Picture)
            continue;
        auto *p = static_cast<rt::Picture *>(c);
        const QString name = p->pictureName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // The digit before the dot is the picture's state: print2.gif is reset, while print1.gif
        // is left alone, which saves setting it again on every mouse move. A dot position below 1
        // means there is no dot or nothing before it, and at(dot - 1) would then be out of range.
        if (dot < 1 || name.at(dot - 1) == QLatin1Char('1'))
            continue;
        p->setPictureName(uo_picture::stateName(name, 1));
    }
}
