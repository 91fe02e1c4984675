// Pagination: page breaks from the paper, margins and band heights; group
// headers at breaks and again at the top of a page that continues a group;
// the summary after the last row; page ranges and even/odd selection.
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/testing/ui_hooks.h"

#include <gtest/gtest.h>

using namespace rt::dw::render;

namespace {

// A4 portrait at 96 dpi is 1122.5 px high; margins of 96 units are 24 px
// each, so the body is 1074 px less the header and footer bands.
struct Report {
    Report(const Report &) = delete;
    rt::DataStore ds;
    std::unique_ptr<Renderer> r;

    explicit Report(const char *syntax)
    {
        rt::test::setLogicalDpi(96);
        QString err;
        EXPECT_EQ(ds.create(QString::fromUtf8(syntax), &err), 1) << err.toStdString();
        r = std::make_unique<Renderer>(ds.exprContext());
        r->setDefinition(ds.definition());
        r->setPrintSettings(PrintSettings::fromDefinition(*ds.definition()));
    }
    // Rows of `count` students in each class, classes 1..n.
    void classes(std::initializer_list<int> counts)
    {
        int klass = 1;
        for (int n : counts) {
            for (int i = 1; i <= n; ++i) {
                const long row = ds.insertRow(0);
                ds.setItem(row, "klass", klass);
                ds.setItem(row, "name", QStringLiteral("学生%1_%2").arg(klass).arg(i));
            }
            ++klass;
        }
        r->invalidateRows();
    }
    // The bands of a page in order, as "H1:row" / "D:row" / "T1:row" / "S".
    QStringList items(int page)
    {
        QStringList out;
        r->pages().forEachItem(r->layout(), r->flow(), page, [&](const FlowItem &it, int) {
            switch (it.kind) {
            case BandKind::GroupHeader: out << QStringLiteral("H%1:%2").arg(it.level).arg(it.row); break;
            case BandKind::GroupTrailer: out << QStringLiteral("T%1:%2").arg(it.level).arg(it.row); break;
            case BandKind::Detail: out << QStringLiteral("D:%1").arg(it.row); break;
            case BandKind::Summary: out << QStringLiteral("S"); break;
            default: out << QStringLiteral("?"); break;
            }
        });
        return out;
    }
};

} // namespace

TEST(Pagination, RowsPerPageFollowTheBodyAndTheSummaryGoesLast)
{
    // Body: 1074 - 25 (header) - 20 (footer) = 1029 px; details and the
    // summary are 20 px. Without groups 51 rows fit on a page.
    struct Case {
        int rows;
        int pages;
        int lastPageFirstRow;
        bool summaryAlone;
    } cases[] = {
        {0, 1, 0, true},      // nothing but header, summary and footer
        {1, 1, 1, false},
        {51, 2, 0, true},     // 51 rows fill page 1 exactly; the summary moves on
        {50, 1, 1, false},    // 50 rows + summary = 1020 px
        {100, 2, 52, false},
        {102, 3, 0, true},
    };
    for (const Case &c : cases) {
        Report rep(rt::dw::testdefs::kGroupReport);
        rep.ds.definition()->groups.clear();
        rep.r->setDefinition(rep.ds.definition());
        if (c.rows > 0)
            rep.classes({c.rows});
        SCOPED_TRACE(c.rows);
        ASSERT_EQ(rep.r->pageCount(), c.pages);
        const PageInfo &last = rep.r->pages().page(c.pages);
        EXPECT_EQ(last.firstRow, c.lastPageFirstRow);
        const QStringList items = rep.items(c.pages);
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.last(), QStringLiteral("S"));
        EXPECT_EQ(items.size() == 1, c.summaryAlone);
        for (int row = 1; row <= c.rows; ++row)
            ASSERT_EQ(rep.r->pageOfRow(row), row <= 51 ? 1 : (row <= 102 ? 2 : 3)) << row;
    }
}

TEST(Pagination, GroupHeadersRepeatAtThePageTopOfAContinuedGroup)
{
    Report rep(rt::dw::testdefs::kGroupReport);
    // Page 1: H1, 30 rows, T1 (640 px), H1 of class 2 and 18 of its rows
    // (1020 px); class 2 goes on on page 2 under a repeated header.
    rep.classes({30, 30, 5});
    ASSERT_EQ(rep.r->pageCount(), 2);
    const QStringList p1 = rep.items(1);
    EXPECT_EQ(p1.first(), QStringLiteral("H1:1"));
    EXPECT_EQ(p1.at(31), QStringLiteral("T1:30"));
    EXPECT_EQ(p1.at(32), QStringLiteral("H1:31"));
    EXPECT_EQ(p1.last(), QStringLiteral("D:48"));
    const QStringList p2 = rep.items(2);
    EXPECT_EQ(p2.first(), QStringLiteral("H1:49")) << "the header of class 2 again, with the page's first row";
    EXPECT_EQ(p2.at(1), QStringLiteral("D:49"));
    EXPECT_TRUE(p2.contains(QStringLiteral("T1:60")));
    EXPECT_TRUE(p2.contains(QStringLiteral("H1:61")));
    EXPECT_EQ(p2.last(), QStringLiteral("S"));
    EXPECT_EQ(p2.at(p2.size() - 2), QStringLiteral("T1:65"));
    EXPECT_EQ(rep.r->pages().page(2).firstRow, 49);
    EXPECT_EQ(rep.r->pages().page(2).lastRow, 65);
}

TEST(Pagination, APageThatStartsWithANewGroupRepeatsNothing)
{
    Report rep(rt::dw::testdefs::kGroupReport);
    // Class 1: H1 + 49 rows + T1 = 1020 px; class 2's header no longer fits.
    rep.classes({49, 3});
    ASSERT_EQ(rep.r->pageCount(), 2);
    EXPECT_EQ(rep.items(1).last(), QStringLiteral("T1:49"));
    EXPECT_EQ(rep.items(2).first(), QStringLiteral("H1:50"));
    EXPECT_EQ(rep.r->pages().page(2).repeatLevels, 0);
}

TEST(Pagination, AGroupOnItsOwnPagesStartsEachValueOnANewPage)
{
    // The same report with newpage on the class group, and a two-level
    // variant where only the inner group asks for new pages (an outer
    // break restarts the inner group too).
    const std::string one = [] {
        std::string s = rt::dw::testdefs::kGroupReport;
        s.replace(s.find("group(level=1 "), 14, "group(level=1 newpage=yes ");
        return s;
    }();
    struct Case {
        const char *name;
        bool newPage;
        std::initializer_list<int> classes;
        std::vector<int> firstRows;   // first row of each page
    } cases[] = {
        {"small classes", true, {3, 2, 4}, {1, 4, 6}},
        {"a class over two pages", true, {60, 2}, {1, 51, 61}},
        {"one class", true, {5}, {1}},
        {"without newpage", false, {3, 2, 4}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Report rep(c.newPage ? one.c_str() : rt::dw::testdefs::kGroupReport);
        rep.classes(c.classes);
        ASSERT_EQ(rep.r->pageCount(), int(c.firstRows.size()));
        for (int p = 1; p <= rep.r->pageCount(); ++p) {
            EXPECT_EQ(rep.r->pages().page(p).firstRow, c.firstRows[size_t(p - 1)]) << "page " << p;
            if (p > 1 && c.newPage && rep.r->pages().page(p).repeatLevels == 0) {
                EXPECT_EQ(rep.items(p - 1).last().left(2), QStringLiteral("T1")) << "page " << p - 1;
            }
        }
        if (c.newPage && c.firstRows.size() == 3 && c.firstRows[1] == 4) {
            EXPECT_EQ(rep.items(2), (QStringList{"H1:4", "D:4", "D:5", "T1:5"}));
            EXPECT_EQ(rep.items(3).last(), QStringLiteral("S"));
            EXPECT_EQ(rep.r->pageOfRow(5), 2);
            EXPECT_EQ(rep.r->pageOfRow(6), 3);
        }
    }
}

TEST(Pagination, AnInnerGroupOnItsOwnPagesBreaksAtOuterBreaksToo)
{
    // Groups by klass (outer) and name's first character (inner, newpage):
    // each break of either level starts a page with the outer header.
    std::string s = rt::dw::testdefs::kGroupReport;
    const std::string inner = "group(level=2 header.height=80 trailer.height=80 by=(\"left(name, 3)\" ) newpage=yes "
                              "header.color=\"536870912\" trailer.color=\"536870912\" )\n";
    const size_t at = s.find("text(band=header");
    s.insert(at, inner);
    Report rep(s.c_str());
    // left(name, 3) is "学生1" / "学生2": one inner value per class
    rep.classes({2, 3});
    ASSERT_EQ(rep.r->pageCount(), 2);
    EXPECT_EQ(rep.r->pages().page(1).firstRow, 1);
    EXPECT_EQ(rep.r->pages().page(2).firstRow, 3);
    EXPECT_EQ(rep.items(2).mid(0, 2), (QStringList{"H1:3", "H2:3"}));
    EXPECT_EQ(rep.r->pages().page(2).repeatLevels, 0);
}

TEST(Pagination, ZoomChangesWhatFitsOnAPage)
{
    Report rep(rt::dw::testdefs::kGroupReport);
    rep.ds.definition()->groups.clear();
    rep.r->setDefinition(rep.ds.definition());
    rep.classes({120});
    const int atFull = rep.r->pageCount();
    PrintSettings s = rep.r->printSettings();
    s.zoom = 50;
    rep.r->setPrintSettings(s);
    EXPECT_EQ(atFull, 3);
    EXPECT_EQ(rep.r->pageCount(), 2) << "half-size bands: about 104 rows a page";
    s.zoom = 100;
    s.orientation = 1;   // landscape: 793.7 px of paper, body 701 px, 35 rows a page
    rep.r->setPrintSettings(s);
    EXPECT_EQ(rep.r->pageCount(), 4);
}

TEST(Pagination, PageRangesAndEvenOrOddPages)
{
    struct Case {
        const char *range;
        int include;
        int pages;
        std::vector<int> expected;
    } cases[] = {
        {"", 0, 5, {1, 2, 3, 4, 5}},
        {"", 1, 5, {2, 4}},
        {"", 2, 5, {1, 3, 5}},
        {"1,3,5-12", 0, 8, {1, 3, 5, 6, 7, 8}},
        {"1,3,5-12", 2, 8, {1, 3, 5, 7}},
        {"2-4", 1, 5, {2, 4}},
        {" 4 , 2 ", 0, 5, {4, 2}},
        {"6-9", 0, 5, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectPages(c.pages, QString::fromLatin1(c.range), c.include), c.expected) << c.range << " " << c.include;

    std::vector<std::pair<int, int>> spans;
    for (const char *bad : {"1,,3", "a", "3-1", "0", "1-", "-2", "1;2"})
        EXPECT_FALSE(parsePageRange(QString::fromLatin1(bad), spans)) << bad;
    EXPECT_TRUE(parsePageRange(QStringLiteral("1,3,5-12"), spans));
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}, {5, 12}}));
}

TEST(Pagination, PaperCodesOrientationAndMarginUnits)
{
    rt::test::setLogicalDpi(96);
    PrintSettings s;
    s.paperSize = 9;   // A4
    s.orientation = 1;
    const QSizeF a4 = s.paperPixels() / pixelsPerInch() * 25.4;
    EXPECT_NEAR(a4.width(), 297, 0.5);
    EXPECT_NEAR(a4.height(), 210, 0.5);
    s.paperSize = 1;   // letter
    s.orientation = 2;
    const QSizeF letter = s.paperPixels() / pixelsPerInch();
    EXPECT_NEAR(letter.width(), 8.5, 0.01);
    EXPECT_NEAR(letter.height(), 11, 0.01);

    // One inch of margin in each unit of measure.
    struct Case {
        int units;
        int inch;
    } cases[] = {{1, 96}, {2, 1000}, {3, 2540}};
    for (const Case &c : cases) {
        s.units = c.units;
        s.marginLeft = s.marginTop = c.inch;
        const QMarginsF m = s.marginPixels();
        EXPECT_NEAR(m.left() / pixelsPerInch(), 1.0, 0.02) << c.units;
        EXPECT_NEAR(m.top() / pixelsPerInch(), 1.0, 0.02) << c.units;
    }
    // Layout units: 32 across are 7 px, 4 down are 1 px at 96 dpi.
    s.units = 0;
    s.marginLeft = 320;
    s.marginTop = 40;
    EXPECT_NEAR(s.marginPixels().left(), 70 * pixelsPerInch() / 96, 0.01);
    EXPECT_NEAR(s.marginPixels().top(), 10 * pixelsPerInch() / 96, 0.01);
}

namespace {

// What a page must hold for one row of the class report: below the header
// and above the footer, the group header repeated on a continued page and
// the taller of a detail and a trailer (or the summary alone).
int rowNeeds(const Layout &l)
{
    return std::max(l.groupHeader(1).height + std::max(l.detail().height, l.groupTrailer(1).height), l.summary().height);
}

// The detail rows the pages print, each page's in order.
int rowsPrinted(Report &rep)
{
    int rows = 0;
    for (int page = 1; page <= rep.r->pageCount(); ++page)
        for (const QString &item : rep.items(page))
            rows += item.startsWith(QLatin1String("D:"));
    return rows;
}

} // namespace

TEST(Pagination, APageHoldsARowWhenItsBodyHoldsTheRepeatedHeaderTheRowAndTheFooter)
{
    // The bottom margin grows a unit at a time; at 100 % and at 200 %, the
    // latter asked of a renderer still at 100 % (settings not yet in force).
    Report at100(rt::dw::testdefs::kGroupReport);
    Report at200(rt::dw::testdefs::kGroupReport);
    at100.classes({40, 40});
    at200.classes({40, 40});
    const PrintSettings base = at100.r->printSettings();
    for (int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        Report &in = zoom == 100 ? at100 : at200;
        PrintSettings s = base;
        s.zoom = zoom;
        bool exact = false;
        bool refused = false;
        for (int bottom = s.marginBottom; !refused; ++bottom) {
            s.marginBottom = bottom;
            in.r->setPrintSettings(s);
            const Layout &l = in.r->layout();
            const int room = in.r->contentRect().height() - l.header().height - l.footer().height;
            const bool holds = room >= rowNeeds(l);
            ASSERT_EQ(in.r->pageHoldsARow(), holds) << "bottom " << bottom << ", room " << room << " for " << rowNeeds(l);
            ASSERT_EQ(at100.r->pageHoldsARow(s), holds) << "bottom " << bottom << ": the zoom of the settings asked about";
            refused = !holds;
            if (room == rowNeeds(l)) {
                // Room for exactly one row: taken, and the pages print every row.
                exact = true;
                EXPECT_EQ(rowsPrinted(in), 80);
            }
        }
        EXPECT_TRUE(exact) << "no margin left room for exactly one row";
    }
}

TEST(Pagination, APageHoldsARowOnlyWhenItsWidthHoldsTheFirstColumn)
{
    // The right margin grows a unit at a time until the body is narrower
    // than the detail's first column reaches (its left edge and width).
    Report rep(rt::dw::testdefs::kGroupReport);
    rep.classes({40});
    const Layout &l = rep.r->layout();
    const LaidObject &name = l.object(l.objectIndex(QStringLiteral("name")));
    const int across = name.rect.left() + name.rect.width();
    PrintSettings s = rep.r->printSettings();
    bool exact = false;
    for (int right = s.marginRight; rep.r->contentRect().width() >= across - 2; ++right) {
        s.marginRight = right;
        rep.r->setPrintSettings(s);
        const int width = rep.r->contentRect().width();
        ASSERT_EQ(rep.r->pageHoldsARow(), width >= across) << "right " << right << ", width " << width << " for " << across;
        exact = exact || width == across;
    }
    EXPECT_TRUE(exact) << "no margin left room for exactly the first column";
}
