#pragma once
// The print properties of a DataWindow (DataWindow.Print.*), read from its
// definition, and what printing and pagination make of them: the paper, the
// orientation, the margins in layout pixels, the pages a page range selects.

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace rt::dw {
struct Definition;
}

namespace rt::dw::render {

struct PrintSettings {
    int orientation = 0;     // 0 the printer's default, 1 landscape, 2 portrait
    int paperSize = 0;       // 0 the printer's default, else a paper code
    int paperSource = 0;
    int units = 0;           // DataWindow.Units: 0 layout units, 1 pixels, 2 1/1000 inch, 3 1/1000 cm
    int marginLeft = 0;      // in DataWindow.Units
    int marginRight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    int scale = 100;         // Print.Scale (0 counts as 100)
    int copies = 1;
    QString fileName;        // "" prints to the printer, else a PDF at exactly this path
    int rangeInclude = 0;    // 0 all, 1 even, 2 odd
    QString range;           // "" or "1,3,5-12"
    QString documentName;
    bool collate = true;
    bool preview = false;    // Print.Preview
    bool rulers = false;     // Print.Preview.Rulers
    int previewZoom = 100;   // Print.Preview.Zoom
    int zoom = 100;          // DataWindow.Zoom

    static PrintSettings fromDefinition(const Definition &def);

    // The paper: a paper code through the platform's table; 0 (and codes
    // without a size) the default paper.
    QPageSize pageSize() const;
    QPageLayout::Orientation pageOrientation() const;
    // Paper size in layout pixels (before the DataWindow's zoom), oriented.
    QSizeF paperPixels() const;
    // Margins in layout pixels, in the order left, top, right, bottom.
    QMarginsF marginPixels() const;
};

// The default paper of code 0: the current printer's, else A4. Tests and
// the printer set-up change it.
void setDefaultPageSize(const QPageSize &size);
QPageSize defaultPageSize();
// The current printer's paper as last asked (empty until asked); cleared when
// the current printer changes.
std::optional<QPageSize> &printerPaper();

// Layout pixels of one DataWindow unit along x or y (zoom not applied):
// units 0 layout units, 1 pixels, 2 thousandths of an inch, 3 thousandths of
// a centimetre.
double pixelsPerUnitX(int units);
double pixelsPerUnitY(int units);
// Layout pixels per inch on paper.
double pixelsPerInch();

// "1,3,5-12": page numbers and spans separated by commas (blanks allowed).
// False for any other text; "" gives no spans (every page).
bool parsePageRange(const QString &text, std::vector<std::pair<int, int>> &spans);
// The pages to print out of pageCount, in order: the range first (all pages
// when empty; pages beyond the count dropped), then even (include 1) or odd
// (include 2) page numbers only.
std::vector<int> selectPages(int pageCount, const QString &range, int rangeInclude);

} // namespace rt::dw::render
