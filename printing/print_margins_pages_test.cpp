// Margins near the printable edge, as the set-up takes them and as the list
// prints them: in each unit of measure a list can have and on several
// papers, the top and bottom (or left and right) margins are brought in
// from the paper's size step by step; each is either refused at 确定 or
// prints every row whole, read back from the PDF.
#include "printing/printing_test_support.h"
#include "printing/print_margins.h"
#include "printing/printout.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/pdf_probe.h"

#include <QRegularExpression>
#include <QSet>

namespace {

using printingtest::PrinterTest;

// The class report in another unit of measure: every position, size and
// margin scaled from layout units by `factor`.
QString reportIn(int units, double factor)
{
    QString def = QString::fromUtf8(rt::dw::testdefs::kGroupReport);
    def.replace(QStringLiteral("units=0"), QStringLiteral("units=%1").arg(units));
    static const QRegularExpression number(
        QStringLiteral("(?<![\\w.])((?:header\\.|trailer\\.|print\\.margin\\.\\w+)?(?:x|y|height|width|margin\\.\\w+)?)=(\"?)(\\d+)(\"?)"));
    QString out;
    qsizetype at = 0;
    for (auto it = number.globalMatch(def); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1);
        const bool scaled = key == QLatin1String("x") || key == QLatin1String("y") || key == QLatin1String("height")
            || key == QLatin1String("width") || key.startsWith(QLatin1String("header.")) || key.startsWith(QLatin1String("trailer."))
            || key.startsWith(QLatin1String("print.margin."));
        out += def.mid(at, m.capturedStart() - at);
        if (scaled)
            out += key + QLatin1Char('=') + m.captured(2) + QString::number(qRound(m.captured(3).toInt() * factor)) + m.captured(4);
        else
            out += m.captured(0);
        at = m.capturedEnd();
    }
    return out + def.mid(at);
}

// The students' numbers printed in a PDF where they can be seen: between
// the margins (in points, a little leeway for rounding). Text painted
// outside them is clipped away but still in the file.
struct PointMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
};
QSet<int> studentsIn(const QString &pdf, const PointMargins &m)
{
    const QString html = rt::test::programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression item(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">学生(\\d+)</word>"));
    QSet<int> found;
    double width = 0, height = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch w = it.next();
        if (!w.captured(1).isEmpty()) {
            width = w.captured(1).toDouble();
            height = w.captured(2).toDouble();
            continue;
        }
        if (w.captured(3).toDouble() >= m.left - 2 && w.captured(5).toDouble() <= width - m.right + 2
            && w.captured(4).toDouble() >= m.top - 2 && w.captured(6).toDouble() <= height - m.bottom + 2)
            found.insert(w.captured(7).toInt());
    }
    return found;
}

// One case of the table: a unit of measure, a paper, and the margins that
// are brought in (top and bottom, or left and right).
struct MarginCase {
    int units;
    double factor;   // from layout units
    int paper;       // position in the paper list
    bool landscape;
    bool across;     // left and right (else top and bottom)
};

// How a case shows in the test's name and its failures.
void PrintTo(const MarginCase &c, std::ostream *os)
{
    *os << "units " << c.units << ", paper " << c.paper << (c.landscape ? " landscape" : "")
        << (c.across ? ", left and right" : ", top and bottom");
}

std::string caseName(const ::testing::TestParamInfo<MarginCase> &info)
{
    const MarginCase &c = info.param;
    return "Units" + std::to_string(c.units) + "Paper" + std::to_string(c.paper) + (c.landscape ? "Landscape" : "")
        + (c.across ? "LeftRight" : "TopBottom");
}

std::vector<MarginCase> marginCases()
{
    struct Unit {
        int units;
        double factor;
    } units[] = {{0, 1}, {1, 0.25}, {2, 2.6}, {3, 6.6}};
    struct Paper {
        int position;
        bool landscape;
    } papers[] = {{9, false}, {9, true}, {11, false}, {1, false}, {5, false}, {13, false}};
    std::vector<MarginCase> cases;
    for (const Unit &u : units)
        for (const Paper &p : papers)
            for (bool across : {false, true})
                cases.push_back({u.units, u.factor, p.position, p.landscape, across});
    return cases;
}

// Each case its own test, so the table runs in parallel and no one test
// carries all of it.
class MarginsNearTheEdge : public PrinterTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(MarginsNearTheEdge, AreRefusedOrPrintEveryRow)
{
    // In each unit of measure and on several papers, two opposite margins
    // are brought in from the paper's size step by step; each is either
    // refused at 确定 or prints every row whole between the margins.
    const MarginCase &c = GetParam();
    installPrinters();
    QSet<int> all;
    for (int i = 1; i <= 60; ++i)
        all.insert(i);
    QString err;
    ASSERT_EQ(dw.create(reportIn(c.units, c.factor), &err), 1) << err.toStdString();
    for (int i = 1; i <= 60; ++i) {
        const long r = dw.insertRow(0);
        dw.setItem(r, "klass", (i - 1) / 20 + 1);
        dw.setItem(r, "name", QStringLiteral("学生%1").arg(i));
    }
    QSizeF cm = QPageSize(QPageSize::id(w_printer::paperCode(c.paper))).size(QPageSize::Millimeter) / 10.0;
    if (c.landscape)
        cm.transpose();
    // From 0.1 cm inside the paper in, until three margins were taken and
    // printed.
    const double size = c.across ? cm.width() : cm.height();
    int taken = 0;
    for (int tenths = int(size * 10) - 1; tenths > 0 && taken < 3; --tenths) {
        const QString first = QString::number((tenths / 2) / 10.0);
        const QString second = QString::number((tenths - tenths / 2) / 10.0);
        SCOPED_TRACE(QStringLiteral("%1 %2, %3 %4").arg(c.across ? QStringLiteral("left") : QStringLiteral("top"), first,
                                                      c.across ? QStringLiteral("right") : QStringLiteral("bottom"), second)
                         .toStdString());
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);   // a refusal, if it comes
        const QString pdf = dir.filePath(QStringLiteral("m%1.pdf").arg(tenths));
        const bool refused = run([&](w_printer *w) {
            rt::test::choose(w->ddlb_papersize, c.paper);
            rt::test::click(c.landscape ? w->rb_l : w->rb_t);
            (c.across ? w->sle_left : w->sle_top)->setText(first);
            (c.across ? w->sle_right : w->sle_bottom)->setText(second);
            w->tab_print->selectTab(3);
            rt::test::click(w->cbx_printtofile);
            w->sle_printtofile->setText(pdf);
            rt::test::click(w->pb_ok);
        });
        if (refused) {
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith(QStringLiteral("页边距太大")))
                << rt::test::messageBoxes()[0].text.toStdString();
            continue;
        }
        int unused = 0;
        ASSERT_TRUE(rt::test::takeMessageBoxAnswer(unused)) << "a message at 确定";
        ++taken;
        rt::test::answerMessageBox(1);   // where it went
        ASSERT_EQ(printing::printOut(&dw, QStringLiteral("打印")), 1) << rt::test::messageBoxes().back().text.toStdString();
        // The margins typed, and the other two as the list holds them, in
        // points.
        const double point = 72 / 2.54;
        auto held = [&](const char *path, bool horizontal) {
            return printing::marginToCentimetres(prop(path), prop("DataWindow.Units"), horizontal).toDouble() * point;
        };
        PointMargins m;
        m.left = c.across ? first.toDouble() * point : held("DataWindow.Print.Margin.Left", true);
        m.right = c.across ? second.toDouble() * point : held("DataWindow.Print.Margin.Right", true);
        m.top = c.across ? held("DataWindow.Print.Margin.Top", false) : first.toDouble() * point;
        m.bottom = c.across ? held("DataWindow.Print.Margin.Bottom", false) : second.toDouble() * point;
        const QSet<int> found = studentsIn(pdf, m);
        EXPECT_EQ(found, all) << "rows missing: " << (all - found).size();
    }
    EXPECT_EQ(taken, 3);
}

INSTANTIATE_TEST_SUITE_P(PrinterTest, MarginsNearTheEdge, ::testing::ValuesIn(marginCases()), caseName);

TEST_F(PrinterTest, APrintWithNoRoomForARowIsNeverReportedAsPrinted)
{
    // Margins set by the list itself, past the set-up's check: 29.6 cm of
    // top and bottom on A4, in pixels more than the page is high.
    const QString pdf = dir.filePath(QStringLiteral("blank.pdf"));
    set("DataWindow.Print.Paper.Size", QStringLiteral("9"));
    set("DataWindow.Print.Margin.Top", printing::centimetresToMargin(QStringLiteral("14.8"), prop("DataWindow.Units"), false));
    set("DataWindow.Print.Margin.Bottom", printing::centimetresToMargin(QStringLiteral("14.8"), prop("DataWindow.Units"), false));
    set("DataWindow.Print.FileName", pdf);
    rt::test::answerMessageBox(1);
    EXPECT_EQ(printing::printOut(&dw, QStringLiteral("打印")), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("打印失败!!!\n页边距太大，页边距之内放不下一行，没有打印"));
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
