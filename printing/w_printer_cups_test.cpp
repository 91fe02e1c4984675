// The print set-up against a real CUPS server (.ci/run starts one with a
// CUPS-PDF queue): the class roster set up through w_printer, opened from
// the report's own page set-up command, printed on the queue, arrives as a
// PDF with the class lines, on the chosen paper and orientation, with the
// chosen pages and copies; and a print to file gives a PDF of its own.
#include "printing/roster_cups_test_support.h"
#include "division/uo_varn_report.h"
#include "printing/uo_printer.h"
#include "printing/w_printer.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/pdf_probe.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/print_servers.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/testing/machine_delay.h"
#include "preview/m_preview.h"
#include "preview/w_preview.h"
#include "runtime/sys/printerconfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

using printingtest::PrinterCups;
using printingtest::Roster;
using printingtest::pageText;
using printingtest::pdfText;

using rt::test::PdfInfo;
using rt::test::pdfInfo;
using rt::test::programOutput;

// How far apart two pages of PDF files look: the mean difference of their
// grey levels (0..255) drawn at 36 dots per inch; 255 when their sizes differ.
double pageDifference(const QString &a, int pageA, const QString &b, int pageB)
{
    QTemporaryDir dir;
    auto draw = [&](const QString &pdf, int page, const QString &prefix) {
        programOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-gray"),
                                                QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                                QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"), pdf,
                                                dir.filePath(prefix)});
        return QImage(dir.filePath(prefix + QStringLiteral(".png"))).convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage x = draw(a, pageA, QStringLiteral("a"));
    const QImage y = draw(b, pageB, QStringLiteral("b"));
    if (x.isNull() || x.size() != y.size())
        return 255;
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar *p = x.constScanLine(r);
        const uchar *q = y.constScanLine(r);
        for (int c = 0; c < x.width(); ++c)
            sum += std::abs(int(p[c]) - int(q[c]));
    }
    return sum / (double(x.width()) * x.height());
}

TEST_F(PrinterCups, ARosterSetUpThroughTheWindowPrintsOnTheQueue)
{
    pageSetup([&](w_printer *w) {
        const int index = w->ddlb_printername->items().indexOf(queue) + 1;
        ASSERT_GT(index, 0) << w->ddlb_printername->items().join(",").toStdString();
        rt::test::choose(w->ddlb_printername, index);
        EXPECT_TRUE(w->st_driver->text().contains(QStringLiteral("CUPS-PDF"), Qt::CaseInsensitive));
        EXPECT_EQ(w->st_port->text(), QStringLiteral("cups-pdf:/"));
        rt::test::choose(w->ddlb_papersize, 11);   // A5
        rt::test::click(w->rb_l);
        w->tab_print->selectTab(3);
        rt::test::scroll(w->vsb_copies, -1);   // 2 copies
        w->tab_print->selectTab(1);
        rt::test::click(w->rb_range);
        rt::test::type(w->sle_range, QStringLiteral("1-2"));
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    // The queue is the user's default now, as lpstat shows for this user.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("LPDEST"));
    env.remove(QStringLiteral("PRINTER"));
    EXPECT_EQ(programOutput(QStringLiteral("lpstat"), {QStringLiteral("-d")}, env).trimmed(), QStringLiteral("system default destination: ") + queue);
    // Opened again, the list starts on that default with its driver and port.
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), queue);
        EXPECT_TRUE(w->st_driver->text().contains(QStringLiteral("CUPS-PDF"), Qt::CaseInsensitive));
        EXPECT_EQ(w->st_port->text(), QStringLiteral("cups-pdf:/"));
        rt::test::click(w->pb_cancel);
    });

    const int pages = report->dw_1->printedPageCount();
    ASSERT_GE(pages, 3);
    const QString title = uniqueTitle("roster");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    ASSERT_EQ(report->dw_1->print(), 1);
    const QString pdf = awaitPdf(title);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from " << queue.toStdString() << " in " << pdfDir.toStdString();
    const PdfInfo info = pdfInfo(pdf);
    EXPECT_EQ(info.pages, 4);   // pages 1 and 2, twice
    // A5 sheets; the pages drawn across them (compared below).
    EXPECT_NEAR(std::min(info.width, info.height), 419.5, 2) << "A5";
    EXPECT_NEAR(std::max(info.width, info.height), 595.3, 2) << "A5";
    // The two copies: pages 1 and 2, then the same again.
    EXPECT_LT(pageDifference(pdf, 3, pdf, 1), 0.5);
    EXPECT_LT(pageDifference(pdf, 4, pdf, 2), 0.5);
    EXPECT_GT(pageDifference(pdf, 1, pdf, 2), 2.0);
    // CUPS-PDF's way through PostScript keeps the drawing of the text but
    // not what its glyphs mean (the CJK fonts lose their character map), so
    // the text and the landscape pages are read from the same pages printed
    // to a file with the settings the window wrote.
    const QString file = files.filePath(QStringLiteral("same.pdf"));
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), file);
    ASSERT_EQ(report->dw_1->print(), 1);
    const PdfInfo same = pdfInfo(file);
    EXPECT_EQ(same.pages, 4);
    EXPECT_NEAR(same.width, 595.3, 2) << "A5 landscape";
    EXPECT_NEAR(same.height, 419.5, 2);
    const QString first = pageText(file, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("1班")) && first.contains(QStringLiteral("共40人"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("学生1男"))) << first.toStdString();
    EXPECT_EQ(pageText(file, 3), first);
    EXPECT_FALSE(pageText(file, 2).contains(QStringLiteral("学生1男")));
    if (!HasFailure()) QFile::remove(pdf);
}

TEST_F(Roster, PrintToFileWritesAPdfOfItsOwn)
{
    const QString path = files.filePath(QStringLiteral("roster.prn"));
    pageSetup([&](w_printer *w) {
        rt::test::choose(w->ddlb_papersize, 9);   // A4
        w->tab_print->selectTab(3);
        rt::test::click(w->rb_printsingle);
        rt::test::click(w->cbx_printtofile);
        rt::test::answerFileDialog(path);
        rt::test::click(w->cb_selectfile);
        rt::test::click(w->pb_ok);
    });
    const int pages = report->dw_1->printedPageCount();
    ASSERT_EQ(report->dw_1->print(), 1);
    ASSERT_TRUE(QFile::exists(path));
    const PdfInfo info = pdfInfo(path);
    EXPECT_EQ(info.pages, (pages + 1) / 2);   // the odd pages
    EXPECT_NEAR(info.width, 595.3, 2);
    EXPECT_NEAR(info.height, 841.9, 2);
    EXPECT_TRUE(pageText(path, 1).contains(QStringLiteral("班级花名册"))) << pageText(path, 1).toStdString();
}

// The height of the first word on page 1 of a PDF that begins with `word`,
// in points (pdftotext's bounding boxes); 0 when it is not there.
double wordHeight(const QString &path, const QString &word)
{
    const QString html = programOutput(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression box(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = box.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5).startsWith(word))
            return m.captured(4).toDouble() - m.captured(2).toDouble();
    }
    return 0;
}

TEST_F(Roster, TheScaleOfThePrintSetUpIsTheSizeOfThePrintedPages)
{
    // The scale as typed, read back from the PDF: the text grows and
    // shrinks with it, and the pages with it, down to the spinner's least
    // scale; 0 is refused and leaves the set-up as it was.
    struct Case {
        const char *scale;
        bool refused;
    } cases[] = {{"100", false}, {"50", false}, {"200", false}, {"10", false}, {"0", true}};
    double heightAt100 = 0;
    int pagesAt100 = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        rt::test::clearMessageBoxes();
        const QString path = files.filePath(QStringLiteral("scale%1.pdf").arg(QString::fromLatin1(c.scale)));
        if (c.refused)
            rt::test::answerMessageBox(1);
        pageSetup([&](w_printer *w) {
            rt::test::choose(w->ddlb_papersize, 9);   // A4
            w->tab_print->selectTab(3);
            w->sle_bili->setText(QString::fromLatin1(c.scale));
            rt::test::click(w->cbx_printtofile);
            w->sle_printtofile->setText(path);
            rt::test::click(w->pb_ok);
            if (c.refused) {
                EXPECT_TRUE(w->isOpen());
                rt::test::click(w->pb_cancel);
            }
        });
        if (c.refused) {
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("缩放比例不正确，请调整缩放比例!!!"));
            EXPECT_EQ(report->dw_1->describe(QStringLiteral("DataWindow.Print.Scale")), QStringLiteral("10")) << "as set before";
            continue;
        }
        EXPECT_TRUE(rt::test::messageBoxes().empty());
        ASSERT_EQ(report->dw_1->print(), 1);
        ASSERT_TRUE(QFile::exists(path));
        const int pages = pdfInfo(path).pages;
        const double height = wordHeight(path, QStringLiteral("班"));   // the title, letter-spaced
        ASSERT_GT(height, 0) << "the title on page 1: " << programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}).left(3000).toStdString();
        const int scale = QString::fromLatin1(c.scale).toInt();
        if (scale == 100) {
            heightAt100 = height;
            pagesAt100 = pages;
            continue;
        }
        ASSERT_GT(heightAt100, 0);
        EXPECT_NEAR(height / heightAt100, scale / 100.0, 0.15 * scale / 100.0);   // fonts come in whole sizes
        if (scale < 100)
            EXPECT_LT(pages, pagesAt100);
        else
            EXPECT_GT(pages, pagesAt100);
    }
}

// ---- a printer removed, print to file from the printer set-up, failing servers ----

TEST_F(PrinterCups, AQueueRemovedAfterTheSetUpPrintsNowhere)
{
    rt::test::SecondQueue second(QStringLiteral("varn-second-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    pageSetup([&](w_printer *w) {
        const int index = w->ddlb_printername->items().indexOf(second.name()) + 1;
        ASSERT_GT(index, 0) << w->ddlb_printername->items().join(",").toStdString();
        rt::test::choose(w->ddlb_printername, index);
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    ASSERT_TRUE(second.remove());
    // Another queue to fall back on, as a desktop would have.
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", queue.toUtf8());
    const QString title = uniqueTitle("gone");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    rt::test::answerMessageBox(1);
    report->triggerEvent(QStringLiteral("ue_print"));
    if (lpdest.isNull())
        qunsetenv("LPDEST");
    else
        qputenv("LPDEST", lpdest);
    EXPECT_FALSE(rt::test::jobTitles().contains(title)) << "the pages went to another queue";
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("打印失败!!!\n打印机 ") + second.name() + QStringLiteral(" 不存在"));
    // The set-up shows the printer the next print would use, as it
    // stands, and offers the printers there now.
    pageSetup([&](w_printer *w) {
        EXPECT_FALSE(w->ddlb_printername->items().contains(second.name()));
        EXPECT_TRUE(w->ddlb_printername->items().contains(queue));
        EXPECT_EQ(w->ddlb_printername->text(), second.name());
        rt::test::click(w->pb_cancel);
    });
}

TEST_F(Roster, PrintToFileChosenInThePrinterSetUpOfEitherFileMenu)
{
    // The report's file menu, as the list frame pops it over the main frame.
    // A file of that name is there already, not written by this run.
    const QString first = files.filePath(QStringLiteral("roster.pdf"));
    {
        QFile other(first);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's file");
    }
    {
        m_preview menu;
        menu.setParentWindow(host);
        rt::test::answerPrintSetup(true, QString(), first);
        menu.m_file->m_print_setup->triggerEvent(QStringLiteral("clicked"));
    }
    const QString replace = QStringLiteral("文件 %1 已经存在，是否替换？").arg(first);
    const QString printed = QStringLiteral("已打印到文件 %1").arg(first);
    rt::test::answerMessageBox(2);   // not replaced: nothing printed
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, replace);
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's file"));
    kept.close();
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);   // replaced
    rt::test::answerMessageBox(1);
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, replace);
    EXPECT_EQ(rt::test::messageBoxes()[1].text, printed);
    ASSERT_TRUE(QFile::exists(first));
    const QString text = pdfText(first);
    EXPECT_TRUE(text.contains(QStringLiteral("班级花名册")) && text.contains(QStringLiteral("学生1男")) && text.contains(QStringLiteral("学生240")))
        << text.left(400).toStdString();
    // Kept for the next print, which replaces its own file without a
    // question and says where it went again.
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, printed);
    ASSERT_TRUE(QFile::remove(first));
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, printed);
    EXPECT_TRUE(QFile::exists(first));
    rt::test::clearMessageBoxes();

    // The preview's own file menu.
    const QString second = files.filePath(QStringLiteral("preview.pdf"));
    rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
        m_preview menu;
        menu.setParentWindow(w);
        rt::test::answerPrintSetup(true, QString(), second);
        menu.m_file->m_print_setup->triggerEvent(QStringLiteral("clicked"));
        rt::test::answerMessageBox(1);
        w->triggerEvent(QStringLiteral("ue_print"));
        rt::closeWindow(w);
    });
    report->triggerEvent(QStringLiteral("ue_preview"));
    rt::test::clearOnOpen(QStringLiteral("w_preview"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("已打印到文件 %1").arg(second));
    ASSERT_TRUE(QFile::exists(second));
    EXPECT_TRUE(pdfText(second).contains(QStringLiteral("学生1男")));
}

TEST_F(Roster, WithoutAPrintServerThePrintSaysWhyAndOffersAFile)
{
    rt::test::NoServer none;
    rt::test::ServerSwitch to(none.path());
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->totalItems(), 0);
        EXPECT_EQ(w->st_driver->text(), QStringLiteral("没有打印服务器应答"));
        EXPECT_TRUE(w->st_port->text().contains(QStringLiteral("打印到文件"))) << w->st_port->text().toStdString();
        EXPECT_FALSE(w->st_port->text().contains(QStringLiteral("LPT")));
        rt::test::click(w->pb_cancel);
    });
    const QString path = files.filePath(QStringLiteral("offered.pdf"));
    rt::test::answerMessageBox(1);   // yes, to a file
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(1);
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    EXPECT_EQ(rt::test::messageBoxes()[1].text, QStringLiteral("已打印到文件 %1").arg(path));
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith(QStringLiteral("打印失败!!!\n没有打印服务器应答")))
        << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.contains(QStringLiteral("打印到文件")));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("学生1男")));
    // The list's own settings are as they were.
    EXPECT_EQ(report->dw_1->getObjectProperty(QStringLiteral("DataWindow.Print.FileName")), QString());
}

TEST_F(Roster, WithoutAPrintServerTheSetUpStillPrintsToAFile)
{
    // The print server is down, the printer the user printed on before is
    // named; the user wants the pages in a file instead. The set-up takes
    // 打印到文件 without asking after the printer, and the print writes it.
    rt::test::NoServer none;
    rt::test::ServerSwitch to(none.path());
    rt::dw::render::setCurrentPrinterName(QStringLiteral("varn-before"));
    const QString path = files.filePath(QStringLiteral("down.pdf"));
    pageSetup([&](w_printer *w) {
        w->tab_print->selectTab(3);
        rt::test::click(w->cbx_printtofile);
        rt::test::answerFileDialog(path);
        rt::test::click(w->cb_selectfile);
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
    ASSERT_EQ(report->dw_1->print(), 1);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("学生1男")));
}

TEST_F(PrinterCups, APrinterGoneFromTheServerDoesNotStopAPrintToAFile)
{
    // The set-up shows a printer that another workstation's administrator
    // removes meanwhile; the user sends the pages into a file, which needs
    // no printer.
    rt::test::SecondQueue gone(QStringLiteral("varn-away-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(gone.made());
    rt::dw::render::setCurrentPrinterName(gone.name());
    const QString path = files.filePath(QStringLiteral("away.pdf"));
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), gone.name());
        ASSERT_TRUE(gone.remove());
        w->tab_print->selectTab(3);
        rt::test::click(w->cbx_printtofile);
        rt::test::answerFileDialog(path);
        rt::test::click(w->cb_selectfile);
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
    ASSERT_EQ(report->dw_1->print(), 1);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("学生1男")));
}

TEST_F(Roster, AServerThatNeverAnswersHoldsTheProgramForTheBoundOnly)
{
    // The bound for listing is five seconds.
    rt::test::SilentServer silent;
    ASSERT_FALSE(silent.path().isEmpty());
    rt::test::ServerSwitch to(silent.path());
    rt::dw::render::setCurrentPrinterName(QString());
    const rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->totalItems(), 0);
        EXPECT_EQ(w->st_driver->text(), QStringLiteral("打印服务器在5秒内没有应答"));
        rt::test::click(w->pb_cancel);
    });
    rt::test::answerMessageBox(2);   // no file
    report->triggerEvent(QStringLiteral("ue_print"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith(QStringLiteral("打印失败!!!\n打印服务器在5秒内没有应答")))
        << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_LT(clock.elapsed(), 5000 + delay.allow(8000)) << delay;
}

} // namespace
