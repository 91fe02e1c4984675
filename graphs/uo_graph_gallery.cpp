// uo_graph_gallery: the graph type gallery.
#include "graphs/uo_graph_gallery.h"

#include "runtime/core/registry.h"
#include "runtime/sys/files.h"

RT_REGISTER_CLASS(uo_graph_gallery, UserObject);

namespace {

// Type names by column, then row; row 2, column 6 is the empty cell.
const char *const kTypes[6][3] = {
    {"areagraph", "area3d", "barstackgraph"},
    {"bargraph", "bar3dgraph", "colstackgraph"},
    {"colgraph", "col3dgraph", "bar3dobjgraph"},
    {"linegraph", "line3d", "col3dobjgraph"},
    {"piegraph", "pie3d", "barstack3dobjgraph"},
    {"scattergraph", "error", "colstack3dobjgraph"},
};
// Labels for rows 1 and 2, where a column keeps one kind of graph. Row 3 alternates bar and column
// types, hence its own list below.
const char *const kTitles1[6] = {"Area", "Bar", "Column", "Line", "Pie", "Scatter"};
const char *const kTitles3[6] = {"Bar", "Column", "Bar", "Column", "Bar", "Column"};

// Row and column count from 1, as in ii_row and ii_col; the cell corresponds to kTypes[5][1].
bool emptyCell(int row, int col) { return row == 2 && col == 6; }

} // namespace

uo_graph_gallery::uo_graph_gallery(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_graph_gallery"));
    resize(2267, 1072);
    setBorder(true);
    declareEvent(QStringLiteral("gallery_ok"));
    declareEvent(QStringLiteral("gallery_cancel"));

    p_gallery = rt::create<rt::Picture>(this, QStringLiteral("p_gallery"));
    p_gallery->place(37, 32, 1792, 992);
    p_gallery->setPictureName(QStringLiteral("grgallry.gif"));

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(1874, 852, 201, 64);
    st_1->setText(QStringLiteral("none"));
    st_1->setFont(QStringLiteral("宋体"), -9);
    st_1->setTextColor(16777215);
    st_1->setBackColor(8388608);   // RGB(0, 0, 128)
    st_1->setAlignment(rt::Alignment::Center);
    st_1->setVisible(false);
    st_1->setEnabled(false);

    cb_ok = rt::create<rt::CommandButton>(this, QStringLiteral("cb_ok"));
    cb_ok->place(1888, 24, 320, 96);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setDefault(true);
    cb_ok->setTabOrder(10);

    cb_cancel = rt::create<rt::CommandButton>(this, QStringLiteral("cb_cancel"));
    cb_cancel->place(1888, 136, 320, 96);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(20);

    mle_1 = rt::create<rt::MultiLineEdit>(this, QStringLiteral("mle_1"));
    mle_1->place(23, 24, 1815, 1008);
    mle_1->setBackColor(16777215);
    mle_1->setTabOrder(30);

    // The frame lies behind the picture, the label above it.
    p_gallery->bringToTop();
    // Must follow the picture's call, since the control raised last ends up on top. mle_1 was
    // created after both and would otherwise cover them.
    st_1->bringToTop();

    on(QStringLiteral("constructor"), [this] { constructorScript(); });
    p_gallery->on(QStringLiteral("clicked"), [this] { pickAt(p_gallery->pointerX(), p_gallery->pointerY()); });
    // Goes through the OK button's own event, so both ways of confirming end in the same
    // gallery_ok.
    p_gallery->on(QStringLiteral("doubleclicked"), [this] { cb_ok->triggerEvent(QStringLiteral("clicked")); });
    cb_ok->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("gallery_ok")); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { triggerEvent(QStringLiteral("gallery_cancel")); });
}

void uo_graph_gallery::constructorScript()
{
    // Fits the picture inside the frame: 1815 - 20 = 1795 wide and 1008 - 20 = 988 high, in place
    // of the size given at creation.
    p_gallery->setWidth(mle_1->width() - 20);
    p_gallery->setHeight(mle_1->height() - 20);
}

int uo_graph_gallery::uf_query_gallery(int &ai_row, int &ai_col, QString &as_type) const
{
    // Row and column are handed out even when the answer is 0; as_type is then left as the caller
    // had it.
    ai_row = ii_row;
    ai_col = ii_col;
    if (emptyCell(ii_row, ii_col) || ii_row < 1 || ii_col < 1)
        return 0;
    as_type = is_graphtype;
    return 1;
}

void uo_graph_gallery::pickAt(int li_x, int li_y)
{
    // The left and top edges belong to the grid, the right and bottom ones do not, so the indexes
    // below stay within 6 columns and 3 rows.
    if (li_x < kLeft || li_x >= kLeft + 6 * kColWidth || li_y < kTop || li_y >= kTop + 3 * kRowHeight) {
        // Outside the grid: the pick stays as it was, and so does its
        // highlight, since uf_query_gallery still answers that pick.
        rt::beep(1);
        return;
    }
    // Past the check the offset is not negative, so truncation rounds down: two and a half column
    // widths from kLeft give int(2.5) + 1 = column 3.
    ii_col = int((li_x - kLeft) / double(kColWidth)) + 1;
    ii_row = int((li_y - kTop) / double(kRowHeight)) + 1;
    st_1->setText(QString::fromLatin1(ii_row == 3 ? kTitles3[ii_col - 1] : kTitles1[ii_col - 1]));
    const int li_textx = p_gallery->x() + kColWidth * (ii_col - 1) + 75;
    const int li_texty = kRowHeight * ii_row + 10 * (ii_row - 1) - p_gallery->y() - 12;
    // Hidden before the cell is judged, so a pick of the empty cell leaves no label on the
    // previous one.
    st_1->hide();
    if (emptyCell(ii_row, ii_col)) {
        rt::beep(1);
    } else {
        st_1->move(li_textx, li_texty - 8);
        st_1->show();
    }
    // The table is indexed by column first: column 3, row 2 reads kTypes[2][1], col3dgraph. The
    // empty cell stores its placeholder too, but uf_query_gallery returns before copying it.
    is_graphtype = QString::fromLatin1(kTypes[ii_col - 1][ii_row - 1]);
}
