// Pictures of the graph dialogs and of the seventeen graph types, taken when
// VARN_E2E_SHOTS names a directory (scripts/screenshot --scenes): the type
// gallery with a pick, the colour dialog on a graph, and one sheet with
// every type drawn by the graph painter.
#include "graphs/uo_graph_gallery.h"
#include "graphs/w_graph_color.h"
#include "graphs/w_graph_type.h"

#include "graphs/graphs_test_support.h"
#include "runtime/ui/font.h"
#include "runtime/ui/graph/graphpainter.h"

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

QString shotDir() { return qEnvironmentVariable("VARN_E2E_SHOTS"); }

using sessiontest::shoot;

using Scenes = graphstest::DialogTest;

TEST_F(Scenes, GalleryColourDialogAndTheSeventeenTypes)
{
    if (shotDir().isEmpty())
        GTEST_SKIP() << "VARN_E2E_SHOTS names no directory";
    run<w_graph_type>(QStringLiteral("w_graph_type"), gr, [&](w_graph_type *w) {
        w->uo_1->pickAt(25 + 287 * 2 + 100, 30 + 308 + 100);
        shoot(w, "graph_type_gallery.png");
    });
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) { shoot(w, "graph_color.png"); });

    // Every type of the fixture's graph on one sheet, six to a row.
    const int cw = 420, ch = 300;
    QImage sheet(cw * 6, ch * 3, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont f = rt::mapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    rt::graph::GraphData g = gr->data();
    g.backColor = 16777215;
    g.textColor = 0;
    int i = 0;
    for (const auto &t : rt::graph::graphTypes()) {
        g.type = t.controlValue;
        g.title = QStringLiteral("%1 (%2/%3)").arg(QString::fromLatin1(t.name)).arg(t.controlValue).arg(t.dwValue);
        rt::graph::paintGraph(p, QRect((i % 6) * cw, (i / 6) * ch, cw - 4, ch - 4), g, f);
        ++i;
    }
    p.end();
    sheet.save(QDir(shotDir()).filePath(QStringLiteral("graph_types.png")), "PNG");
}

} // namespace
