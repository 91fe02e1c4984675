#pragma once
// A DataWindow definition made ready for painting: bands and objects with
// their geometry converted once into layout pixels (at the DataWindow's
// zoom), fonts mapped, colours and code tables parsed, and the
// row-dependent property expressions ("default<TAB>expression") and computed
// expressions compiled. Rebuilt whenever the definition or the zoom changes;
// nothing here depends on the rows.

#include "runtime/dw/expr/expression.h"

#include <QFont>
#include <QHash>
#include <QLine>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace rt::dw {
struct Definition;
struct DwObject;
class ExprContext;
} // namespace rt::dw

namespace rt::dw::render {

enum class BandKind : std::uint8_t { Header, Detail, Summary, Footer, GroupHeader, GroupTrailer, Foreground, Background };

// "header", "detail", "header.1", "trailer.2", "foreground", ...
bool parseBandName(const QString &name, BandKind &kind, int &level);
QString bandName(BandKind kind, int level);

enum class ObjKind : std::uint8_t { Text, Column, Compute, Line, Rectangle, RoundRectangle, Ellipse, Bitmap, Graph, GroupBox, Other };

enum class EditKind : std::uint8_t { None, Edit, EditMask, DropDownList, DropDownDW, CheckBox, RadioButtons };

// Properties that may carry a row-dependent expression.
enum class Prop : std::uint8_t {
    Visible, Color, BackMode, BackColor, Border, X, Y, Width, Height, X1, Y1, X2, Y2,
    FontWeight, FontItalic, FontUnderline, FontStrike, FontHeight, Alignment, Text, PenColor, PenWidth,
    PenStyle, BrushColor, BrushHatch, Pointer, Format,
};

struct PropExpr {
    Prop prop;
    Expression expr;
};

// The edit style of a column object.
struct EditStyle {
    EditKind kind = EditKind::None;
    int limit = 0;                   // edit.limit, ddlb.limit (GBK bytes; 0 none)
    QString mask;                    // editmask.mask
    QString caseMode;                // edit.case: "any", "upper", "lower"
    bool password = false;
    bool displayOnly = false;
    bool autoSelect = true;
    bool allowEdit = false;          // ddlb / dddw
    QString checkOn, checkOff;       // checkbox.on / .off
    QString checkText;               // checkbox.text
    QString dddwName, dddwDisplay, dddwData;
    // Code table: data text → display text, and display items in order.
    std::vector<std::pair<QString, QString>> codeTable;   // (display, data)
    QHash<QString, QString> displayOfData;
    // The same for data written as a whole number ("1", "-2"): a whole-number
    // value finds its display without being made a text first.
    QHash<qint64, QString> displayOfWhole;
    bool useCodeTable = false;       // show display values instead of data
};

struct LaidObject {
    ObjKind kind = ObjKind::Other;
    int defIndex = -1;         // index in Definition::objects
    QString name;              // as written
    BandKind band = BandKind::Detail;
    int level = 0;             // group level of group bands
    QRect rect;                // pixels; x from the DataWindow's left, y from the band's top
    QLine line;                // lines
    int column = 0;            // column objects: the column number
    int tabSequence = 0;
    int alignment = 0;         // 0 left, 1 right, 2 centre, 3 justify
    int border = 0;            // 0 none, 1 shadow, 2 box, 5 lowered, 6 raised
    long color = 0;            // text colour (pen colour of lines and shapes)
    bool opaque = false;       // background.mode 2
    long backColor = 536870912;
    QFont font;
    int lineSpacing = 0;       // of the font, in pixels
    QString text;              // texts
    QString format;            // display format ("" or "[general]": plain)
    Expression compute;        // compute objects
    bool computeIsBitmap = false;   // a compute of Bitmap(...): shows the picture named by its value
    QString fileName;          // bitmap objects
    int penStyle = 0, penWidth = 1;
    long brushColor = 16777215;
    int brushHatch = 6;        // 6 solid, 7 transparent
    int ellipseW = 0, ellipseH = 0;
    bool visible = true;
    QString pointer;
    EditStyle edit;
    std::vector<PropExpr> exprs;   // row-dependent properties

    bool hasExpressions() const { return !exprs.empty(); }
};

struct LaidBand {
    BandKind kind = BandKind::Detail;
    int level = 0;
    int height = 0;            // pixels
    long color = 536870912;
    std::vector<int> objects;  // indexes into Layout::objects, in drawing order
};

// A grid cell: the horizontal place of one detail object and the header
// text over it (grid style).
struct GridCell {
    int object = -1;           // detail object
    int header = -1;           // header text, -1 when none
    int left = 0, right = 0;   // pixels
};

class Layout {
public:
    Layout();
    // Builds from a definition; expressions compile against ctx.
    void build(const Definition &def, const ExprContext &ctx, int zoomPercent);
    bool isEmpty() const { return m_objects.empty() && m_detail.height == 0; }

    int zoom() const { return m_zoom; }
    int processing() const { return m_processing; }
    bool isGrid() const { return m_processing == 1; }
    // grid.lines: 0 shown and printed, 1 shown only, 2 printed only, 3 none.
    bool gridLinesOnScreen() const { return isGrid() && (m_gridLines == 0 || m_gridLines == 1); }
    bool gridLinesInPrint() const { return isGrid() && (m_gridLines == 0 || m_gridLines == 2); }
    long color() const { return m_color; }
    // Pixels per DataWindow unit at this zoom.
    double fx() const { return m_fx; }
    double fy() const { return m_fy; }
    int toPixelsX(double units) const;
    int toPixelsY(double units) const;
    double toUnitsX(int pixels) const;
    double toUnitsY(int pixels) const;

    const LaidBand &header() const { return m_header; }
    const LaidBand &detail() const { return m_detail; }
    const LaidBand &summary() const { return m_summary; }
    const LaidBand &footer() const { return m_footer; }
    const LaidBand &foreground() const { return m_foreground; }
    const LaidBand &background() const { return m_background; }
    int groupCount() const { return int(m_groupHeaders.size()); }
    const LaidBand &groupHeader(int level) const { return m_groupHeaders[level - 1]; }
    const LaidBand &groupTrailer(int level) const { return m_groupTrailers[level - 1]; }
    const LaidBand &band(BandKind kind, int level = 0) const;
    // Group break keys per level: column numbers (> 0) or compiled expressions.
    struct GroupKey {
        std::vector<int> columns;
        std::vector<Expression> exprs;
        bool newPage = false;
        bool resetPage = false;
    };
    const GroupKey &groupKey(int level) const { return m_groupKeys[level - 1]; }

    const std::vector<LaidObject> &objects() const { return m_objects; }
    const LaidObject &object(int i) const { return m_objects[i]; }
    int objectIndex(const QString &name) const;     // -1 when none
    // The (first) column object of column `col`; -1 when none.
    int objectOfColumn(int col) const;
    // Width of everything: the right edge of the rightmost object.
    int width() const { return m_width; }

    // Grid cells in display order (grid style only).
    const std::vector<GridCell> &gridCells() const { return m_cells; }

    // Editable column objects in tab order (tabsequence > 0, visible).
    const std::vector<int> &tabOrder() const { return m_tabOrder; }

private:
    void layOutGrid(const Definition &def);

    int m_zoom = 100;
    int m_processing = 0;
    int m_gridLines = 0;
    long m_color = 16777215;
    double m_fx = 1, m_fy = 1;
    LaidBand m_header, m_detail, m_summary, m_footer, m_foreground, m_background;
    std::vector<LaidBand> m_groupHeaders, m_groupTrailers;
    std::vector<GroupKey> m_groupKeys;
    std::vector<LaidObject> m_objects;
    QHash<QString, int> m_byName;      // lower-case name → index
    std::vector<int> m_columnObject;   // column number → object index
    std::vector<GridCell> m_cells;
    std::vector<int> m_tabOrder;
    int m_width = 0;
};

// The value text of a colour attribute ("16711680", "rgb(...)"-free longs);
// fallback when empty or not a number.
long parseColor(const QString &text, long fallback);

} // namespace rt::dw::render
