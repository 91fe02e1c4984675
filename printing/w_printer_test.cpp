// The print set-up window against the printer configuration in files: the
// printer list and its labels, what opening reads from the target, the page
// controls, what confirming writes and in which order, the default printer,
// cancel, and the checks that keep a wrong field from writing anything.
#include "printing/printing_test_support.h"

#include "printing/uo_printer.h"
#include "runtime/sys/registry_store.h"

#include <QDir>

namespace {

using printingtest::PrinterTest;

// Drives the window by script: a case puts properties on the fixture's DataWindow and printers
// into its files, hands run a function that works the controls, then reads back what the window
// left behind. The window takes its fields from the target when it opens, so properties have to be
// set before run, and a new value needs a new run. run returns true when the window is still open
// afterwards, which is how a refusal is told from a confirmation. Answers to message boxes and
// file dialogs are queued before the click that raises them, and counts of boxes hold only if the
// old ones are cleared between loop passes.
class Printer : public PrinterTest {};

QString registryDefault()
{
    QString v;
    return rt::registryGet(rt::FilePrinterConfig::profileKey(), QStringLiteral("Default"), v) == 1 ? v : QStringLiteral("<none>");
}

// The default here is second in the list, so a window that simply took the first entry would fail.
// List positions are counted from 1 throughout: choose with 1 is the HP printer.
TEST_F(Printer, OpensOnTheDefaultPrinterWithItsDriverAndPort)
{
    installPrinters();
    // A fourth printer with a driver and no port. The list comes out sorted, which puts it between
    // the Kyocera and the PDF printer, at position 3; the choice of 3 further down relies on that.
    rt::registrySet(rt::FilePrinterConfig::printersKey() + "\\NoPort", "Printer Driver", rt::RegString, "Generic Text");
    run([](w_printer *w) {
        EXPECT_EQ(w->title(), QStringLiteral("打印设置窗口"));
        EXPECT_EQ(w->ddlb_printername->items(),
                  (QStringList{"HP LaserJet 1020", "Kyocera FS-1020D", "NoPort", "PDF 打印机"}));
        EXPECT_EQ(w->ddlb_printername->text(), "Kyocera FS-1020D");
        EXPECT_EQ(w->st_driver->text(), "Kyocera Mita KX");
        EXPECT_EQ(w->st_port->text(), "LPT1:");
        EXPECT_EQ(w->tab_print->selectedTab(), 1);
        // Another printer refreshes both labels; one without a port empties it.
        rt::test::choose(w->ddlb_printername, 1);
        EXPECT_EQ(w->st_driver->text(), "HP LaserJet 1020");
        EXPECT_EQ(w->st_port->text(), "USB001");
        rt::test::choose(w->ddlb_printername, 3);
        EXPECT_EQ(w->st_driver->text(), "Generic Text");
        EXPECT_EQ(w->st_port->text(), "");
    });
}

// An empty device entry and an entry naming an unknown printer are handled differently: the first
// falls back to the top of the list, the second keeps the name it was given so that the user sees
// which printer is set.
TEST_F(Printer, TheFirstPrinterWithoutADefaultAndAnUnknownDefaultAsItStands)
{
    installPrinters();
    rt::setProfileString(store->winIni(), "windows", "device", "");
    run([](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), "HP LaserJet 1020");
        EXPECT_EQ(w->st_port->text(), "USB001");
    });
    // The name is the part before the first comma, with the blanks around it dropped. Its port
    // LPT2: must not appear in the label, because the labels come from the printer's own key and
    // this printer has none.
    rt::setProfileString(store->winIni(), "windows", "device", "  Gone Printer ,winspool,LPT2:");
    run([](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), "Gone Printer");
        // The name stands in the edit field without being an item of the list, so the selected
        // index is 0 although the text is not empty.
        EXPECT_EQ(w->ddlb_printername->selectedIndex(), 0);
        EXPECT_EQ(w->st_driver->text(), "");   // no key for it: both labels emptied
        EXPECT_EQ(w->st_port->text(), "");
    });
}

// No installPrinters here, which is what leaves the list empty. The device entry still names
// something, and the window must neither show that name nor replace it when confirmed.
TEST_F(Printer, WithoutPrintersTheListIsEmptyAndNoDefaultIsWritten)
{
    rt::setProfileString(store->winIni(), "windows", "device", "x,y");
    run([](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->totalItems(), 0);
        EXPECT_EQ(w->ddlb_printername->text(), "");
        // Why, and the way that needs no printer; no port of another system.
        EXPECT_EQ(w->st_driver->text(), "没有设置打印机");
        EXPECT_TRUE(w->st_port->text().contains("打印到文件")) << w->st_port->text().toStdString();
        EXPECT_FALSE(w->st_port->text().contains("LPT"));
        // With no printer to choose, confirming still closes the window without a message; the
        // page settings can be wanted for a print to file.
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(device(), "x,y");
    EXPECT_EQ(registryDefault(), "<none>");
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// Four groups of values, each opened afresh. The groups share one target, so a property set in an
// earlier group is still there in the later ones.
TEST_F(Printer, OpeningReadsPaperOrientationMarginsAndScale)
{
    installPrinters();
    // The item selected and the index kept can differ. Code 256 has no entry, so nothing is
    // selected, yet 256 stays in i_int_index and can be written back; code 0 becomes 42, the entry
    // for the printer's default paper.
    struct Case {
        const char *paper;
        int selected;   // item selected, 0 none
        int index;      // i_int_index
    } papers[] = {{"0", 42, 42}, {"9", 9, 9}, {"1", 1, 1}, {"256", 0, 256}, {"42", 42, 42}};
    for (const Case &c : papers) {
        SCOPED_TRACE(c.paper);
        set("DataWindow.Print.Paper.Size", c.paper);
        run([&](w_printer *w) {
            EXPECT_EQ(w->ddlb_papersize->selectedIndex(), c.selected);
            EXPECT_EQ(w->i_int_index, c.index);
            if (c.selected) {
                // The list positions count from 1 and paperSizes() from 0, hence the minus one:
                // code 9 is at(8), the A4 entry. Item 0 means no selection and must not get here,
                // as at(-1) is out of range.
                EXPECT_EQ(w->ddlb_papersize->text(), w_printer::paperSizes().at(c.selected - 1));
            }
        });
    }
    EXPECT_EQ(w_printer::paperSizes().size(), 42);
    EXPECT_EQ(w_printer::paperSizes().at(8), "A4 210 x 297 毫米");
    EXPECT_EQ(w_printer::paperSizes().at(41), "打印机默认纸张");

    // Only 1 reads as landscape. The unset value 0 shows as portrait, so exactly one of the two
    // buttons is checked in every case.
    struct Orientation {
        const char *value;
        bool landscape;
    } orientations[] = {{"1", true}, {"2", false}, {"0", false}};
    for (const Orientation &o : orientations) {
        SCOPED_TRACE(o.value);
        set("DataWindow.Print.Orientation", o.value);
        run([&](w_printer *w) {
            EXPECT_EQ(w->rb_l->isChecked(), o.landscape);
            EXPECT_EQ(w->rb_t->isChecked(), !o.landscape);
            EXPECT_EQ(w->p_1->pictureName(), o.landscape ? "p_2.gif" : "p_1.gif");
        });
    }

    // A scale of 0 stands for one never set and shows as 100. Shown as 0 it would be refused on
    // confirming, even if the user had touched nothing.
    struct Scale {
        const char *value;
        const char *shown;
    } scales[] = {{"0", "100"}, {"75", "75"}, {"500", "500"}};
    for (const Scale &s : scales) {
        SCOPED_TRACE(s.value);
        set("DataWindow.Print.Scale", s.value);
        run([&](w_printer *w) { EXPECT_EQ(w->sle_bili->text(), s.shown); });
    }

    // Margins in pixels: left 100, top 95, right 380, bottom 0.
    set("DataWindow.Units", "1");
    set("DataWindow.Print.Margin.Left", "100");
    set("DataWindow.Print.Margin.Top", "95");
    set("DataWindow.Print.Margin.Right", "380");
    set("DataWindow.Print.Margin.Bottom", "0");
    run([](w_printer *w) {
        // Centimetres with one decimal, so reading loses precision: 100 pixels show as 2.6 and 95
        // as 2.5. A margin of 0 shows as a bare 0, without a decimal.
        EXPECT_EQ(w->sle_left->text(), "2.6");
        EXPECT_EQ(w->sle_top->text(), "2.5");
        EXPECT_EQ(w->sle_right->text(), "9.9");
        EXPECT_EQ(w->sle_bottom->text(), "0");
    });
}

// These settings belong to a single print, so the values left by an earlier one are put on the
// target first and must not show. A remembered range or file would otherwise silently apply to the
// next print.
TEST_F(Printer, CopiesFileRangeAndPagesAlwaysOpenAtTheirDefaults)
{
    installPrinters();
    set("DataWindow.Print.Copies", "3");
    set("DataWindow.Print.FileName", dir.filePath("old.pdf"));
    set("DataWindow.Print.Page.Range", "1-3");
    set("DataWindow.Print.Page.RangeInclude", "2");
    run([](w_printer *w) {
        EXPECT_EQ(w->sle_copies->text(), "1");
        EXPECT_FALSE(w->cbx_printtofile->isChecked());
        EXPECT_FALSE(w->sle_printtofile->isEnabled());
        EXPECT_FALSE(w->cb_selectfile->isEnabled());
        EXPECT_TRUE(w->rb_all->isChecked());
        EXPECT_FALSE(w->sle_range->isEnabled());
        EXPECT_TRUE(w->rb_printall->isChecked());
        EXPECT_FALSE(w->rb_printdouble->isChecked());
        EXPECT_FALSE(w->rb_printsingle->isChecked());
    });
}

// One window is used for the whole sequence, so each step starts from the state the step before it
// left. The order of the clicks matters.
TEST_F(Printer, PageRangeOrientationPaperAndFileControls)
{
    installPrinters();
    run([&](w_printer *w) {
        rt::test::click(w->rb_range);
        EXPECT_TRUE(w->sle_range->isEnabled());
        rt::test::type(w->sle_range, "1,3");
        rt::test::click(w->rb_range);   // again: the pages stay
        EXPECT_EQ(w->sle_range->text(), "1,3");
        // Leaving the range choice empties the field as well as disabling it, and coming back does
        // not restore the old pages. Only a second click on the range button itself keeps them.
        rt::test::click(w->rb_current);
        EXPECT_EQ(w->sle_range->text(), "");
        EXPECT_FALSE(w->sle_range->isEnabled());
        rt::test::click(w->rb_range);
        EXPECT_TRUE(w->sle_range->isEnabled());
        EXPECT_EQ(w->sle_range->text(), "");
        // A range longer than the box is taken whole (the box scrolls): no
        // cut at its width that could read as another range.
        rt::test::resetBeeps();
        rt::test::type(w->sle_range, "1,3,5-12,14-20,25,27-30,33");
        EXPECT_EQ(w->sle_range->text(), "1,3,5-12,14-20,25,27-30,33");
        EXPECT_EQ(rt::test::beepCount(), 0);
        rt::test::type(w->sle_range, "5");
        rt::test::click(w->rb_all);
        EXPECT_EQ(w->sle_range->text(), "");
        EXPECT_FALSE(w->sle_range->isEnabled());

        rt::test::click(w->rb_l);
        EXPECT_EQ(w->p_1->pictureName(), "p_2.gif");
        rt::test::click(w->rb_t);
        EXPECT_EQ(w->p_1->pictureName(), "p_1.gif");

        rt::test::choose(w->ddlb_papersize, 42);
        EXPECT_EQ(w->i_int_index, 42);
        rt::test::choose(w->ddlb_papersize, 1);
        EXPECT_EQ(w->i_int_index, 1);

        // Print to file: the path survives unticking; the chooser replaces
        // it, a cancelled chooser keeps it.
        w->tab_print->selectTab(3);
        rt::test::click(w->cbx_printtofile);
        EXPECT_TRUE(w->sle_printtofile->isEnabled());
        EXPECT_TRUE(w->cb_selectfile->isEnabled());
        rt::test::answerFileDialog(dir.filePath("out.prn"));
        rt::test::click(w->cb_selectfile);
        EXPECT_EQ(w->sle_printtofile->text(), dir.filePath("out.prn"));
        rt::test::cancelFileDialog();
        rt::test::click(w->cb_selectfile);
        EXPECT_EQ(w->sle_printtofile->text(), dir.filePath("out.prn"));
        rt::test::click(w->cbx_printtofile);
        EXPECT_FALSE(w->sle_printtofile->isEnabled());
        EXPECT_FALSE(w->cb_selectfile->isEnabled());
        rt::test::click(w->cbx_printtofile);
        EXPECT_EQ(w->sle_printtofile->text(), dir.filePath("out.prn"));
    });
    // Two dialogs for three visits to the controls: one answered, one cancelled. Ticking the box
    // again opens none, since the earlier path is still in the field.
    ASSERT_EQ(rt::test::fileDialogs().size(), 2u);
    EXPECT_EQ(rt::test::fileDialogs()[0].title, "打印到文件");
    EXPECT_EQ(rt::test::fileDialogs()[0].ext, "prn");
    EXPECT_EQ(rt::test::fileDialogs()[0].filter, "打印机文件 (*.prn),*.prn,所有文件(*.*),*.*");
}

// A negative scroll raises the value and a positive one lowers it. Margins move by 0.1 and stop at
// 0 and 100; scale and copies move by 1, and copies stop at 1.
TEST_F(Printer, SpinnersStepTheirFields)
{
    installPrinters();
    set("DataWindow.Units", "3");
    set("DataWindow.Print.Margin.Top", "99900");
    set("DataWindow.Print.Margin.Bottom", "0");
    run([](w_printer *w) {
        w->tab_print->selectTab(2);
        rt::test::scroll(w->vsb_top, -1);   // up
        // 99900 thousandths of a centimetre show as 99.9, and one step of 0.1 gives 100. The next
        // step has to leave it there.
        EXPECT_EQ(w->sle_top->text(), "100");
        rt::test::scroll(w->vsb_top, -1);
        EXPECT_EQ(w->sle_top->text(), "100");
        rt::test::scroll(w->vsb_bottom, 1);   // down at 0
        EXPECT_EQ(w->sle_bottom->text(), "0");
        rt::test::scroll(w->vsb_left, -3);
        // The step works on the number shown and not on the stored one: 0.1 and three steps of 0.1
        // make 0.4, where 0.11 would have led to 0.41.
        EXPECT_EQ(w->sle_left->text(), "0.4");   // 110 thousandths of a cm show as 0.1
        w->tab_print->selectTab(3);
        rt::test::scroll(w->vsb_bile, -1);
        EXPECT_EQ(w->sle_bili->text(), "101");
        rt::test::scroll(w->vsb_copies, 1);
        EXPECT_EQ(w->sle_copies->text(), "1");
        rt::test::scroll(w->vsb_copies, -2);
        EXPECT_EQ(w->sle_copies->text(), "3");
    });
}

// Compares the whole list of writes, so an added, dropped or reordered write fails here. The order
// matters to the window too: when a later write is refused, those before it have to be put back.
TEST_F(Printer, ConfirmWritesEverySettingInItsOrder)
{
    installPrinters();
    set("DataWindow.Units", "1");
    // Its first column, now in pixels, narrow enough for A5 across.
    ASSERT_EQ(dw.modify(QStringLiteral("name.width=100")), QString());
    set("DataWindow.Print.Margin.Left", "100");
    // Tracing is switched on after the properties above are set, so that sets() holds the window's
    // own writes and not those of the preparation.
    rt::test::setDwTrace(true);
    const bool open = run([](w_printer *w) {
        rt::test::choose(w->ddlb_printername, 1);
        rt::test::click(w->rb_l);
        rt::test::choose(w->ddlb_papersize, 11);   // A5
        w->tab_print->selectTab(2);
        rt::test::scroll(w->vsb_right, -1);        // 0.1 cm more on the right
        w->tab_print->selectTab(3);
        rt::test::scroll(w->vsb_bile, 1);
        rt::test::scroll(w->vsb_copies, -1);
        rt::test::click(w->rb_printsingle);
        w->tab_print->selectTab(1);
        rt::test::click(w->rb_range);
        // The blanks around the pages are dropped before writing: the target receives 1-2,3. A
        // file name is treated differently and keeps its leading blank.
        rt::test::type(w->sle_range, "  1-2,3 ");
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_FALSE(open);
    // Margins: left untouched goes back as read (100, not 99); right was
    // 110 pixels (2.9 cm) and is written from the 3 cm now shown.
    EXPECT_EQ(sets(), (QStringList{"DataWindow.Print.Orientation=1", "DataWindow.Print.Paper.Size=11",
                                   "DataWindow.Print.Margin.Left=100", "DataWindow.Print.Margin.Top=96",
                                   "DataWindow.Print.Margin.Right=114", "DataWindow.Print.Margin.Bottom=96",
                                   "DataWindow.Zoom=99", "DataWindow.Print.Scale=99", "DataWindow.Print.Copies=2",
                                   "DataWindow.Print.FileName=", "DataWindow.Print.Page.RangeInclude=2",
                                   "DataWindow.Print.Page.Range=1-2,3"}));
    // The new default goes to three places: the device entry, the registry and the name the print
    // code uses. The device entry carries only the name and a comma here, so readers of it must
    // cope with an empty driver and port.
    EXPECT_EQ(device(), "HP LaserJet 1020,");
    EXPECT_EQ(registryDefault(), "HP LaserJet 1020");
    EXPECT_EQ(rt::dw::render::currentPrinterName(), "HP LaserJet 1020");
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// Opening and confirming must not wear the margins down. In thousandths of a centimetre 2540 shows
// as 2.5, which written back from the field would be 2500, and further confirmations could go on
// moving it; a margin nobody touched is therefore written as it was read.
TEST_F(Printer, ConfirmingUntouchedChangesNoMarginAndKeepsThePrinterDefaultPaper)
{
    installPrinters();
    struct Case {
        const char *units;
        const char *margin;
    } cases[] = {{"0", "110"}, {"1", "96"}, {"2", "800"}, {"3", "2540"}};
    // The list's first column narrow enough for the paper in every unit
    // (and margins that leave room across for it: 380 pixels a side left
    // less than a centimetre of A4, refused now).
    ASSERT_EQ(dw.modify(QStringLiteral("name.width=100")), QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        set("DataWindow.Units", c.units);
        for (const char *m : {"DataWindow.Print.Margin.Left", "DataWindow.Print.Margin.Top", "DataWindow.Print.Margin.Right",
                              "DataWindow.Print.Margin.Bottom"})
            set(m, c.margin);
        set("DataWindow.Print.Paper.Size", "0");
        set("DataWindow.Print.Orientation", "0");
        set("DataWindow.Zoom", "80");
        run([](w_printer *w) { rt::test::click(w->pb_ok); });
        EXPECT_EQ(prop("DataWindow.Print.Margin.Left"), c.margin);
        EXPECT_EQ(prop("DataWindow.Print.Margin.Top"), c.margin);
        EXPECT_EQ(prop("DataWindow.Print.Margin.Right"), c.margin);
        EXPECT_EQ(prop("DataWindow.Print.Margin.Bottom"), c.margin);
        EXPECT_EQ(prop("DataWindow.Print.Paper.Size"), "0");
        // Not everything is kept as read: the unset orientation 0 is written as 2, the portrait
        // that was shown, and the zoom of 80 gives way to 100, because the zoom is written from
        // the scale field.
        EXPECT_EQ(prop("DataWindow.Print.Orientation"), "2");
        EXPECT_EQ(prop("DataWindow.Zoom"), "100");
        EXPECT_EQ(prop("DataWindow.Print.Scale"), "100");
    }
    // A code without an entry travels through unchanged; the printer's own
    // paper picked after A4 keeps A4.
    set("DataWindow.Print.Paper.Size", "50");
    run([](w_printer *w) { rt::test::click(w->pb_ok); });
    EXPECT_EQ(prop("DataWindow.Print.Paper.Size"), "50");
    set("DataWindow.Print.Paper.Size", "9");
    run([](w_printer *w) {
        rt::test::choose(w->ddlb_papersize, 3);
        // Item 42 means no choice of paper, so it takes back the 3 picked just before and leaves
        // the code read on opening. Neither 42 nor 3 may reach the target.
        rt::test::choose(w->ddlb_papersize, 42);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(prop("DataWindow.Print.Paper.Size"), "9");
}

// The box opens unticked even when the target has a file name, so a plain confirmation empties the
// name. To keep printing to a file the user has to tick it each time.
TEST_F(Printer, UntickingPrintToFileClearsTheOutputFile)
{
    installPrinters();
    const QString path = dir.filePath("roster.prn");
    run([&](w_printer *w) {
        w->tab_print->selectTab(3);
        rt::test::click(w->cbx_printtofile);
        rt::test::type(w->sle_printtofile, " " + path);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(prop("DataWindow.Print.FileName"), " " + path);   // as typed, leading blank kept
    run([&](w_printer *w) {
        EXPECT_FALSE(w->cbx_printtofile->isChecked());
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(prop("DataWindow.Print.FileName"), "");
    set("DataWindow.Print.FileName", path);
    run([&](w_printer *w) {
        w->tab_print->selectTab(3);
        rt::test::click(w->cbx_printtofile);   // ticked with a blank path
        rt::test::type(w->sle_printtofile, "   ");
        rt::test::click(w->pb_ok);
    });
    // A path of blanks alone counts as no file, even with the box ticked. The old name is emptied
    // too; left in place, it would send the next print to a file the user did not name.
    EXPECT_EQ(prop("DataWindow.Print.FileName"), "");
}

// The current page is written as a page number worked out on confirming. Moving to another row
// later does not change the page that prints.
TEST_F(Printer, CurrentPageIsThePageOfTheCurrentRowAndPageOneWithout)
{
    installPrinters();
    const int pages = dw.printedPageCount();
    ASSERT_GE(pages, 2);
    // The last row sits on the last page, so the expected number is the page count. With at least
    // two pages this cannot be confused with the fallback to page 1.
    dw.setRow(dw.rowCount());
    run([](w_printer *w) {
        rt::test::click(w->rb_current);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(prop("DataWindow.Print.Page.Range"), QString::number(pages));

    rt::DataWindowControl empty;
    ASSERT_EQ(empty.create(QString::fromUtf8(rt::dw::testdefs::kGroupReport)), 1);
    ASSERT_EQ(empty.getRow(), 0);
    // Opened by hand because run works on the fixture's own DataWindow. The hook is set before
    // openWithParm, which comes back only after the hook has closed the window through the OK
    // button.
    rt::test::onOpen(QStringLiteral("w_printer"), [](rt::Window *win) {
        auto *w = qobject_cast<w_printer *>(win);
        rt::test::click(w->rb_current);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(rt::openWithParm(QStringLiteral("w_printer"), static_cast<rt::Object *>(&empty)), 1);
    EXPECT_EQ(empty.getObjectProperty("DataWindow.Print.Page.Range"), "1");
}

// The range is checked before anything is written, so the landscape choice made in the same window
// must not reach the target either.
TEST_F(Printer, AWrongRangeWritesNothingAndNamesTheField)
{
    installPrinters();
    const QString deviceBefore = device();
    // One kind of mistake each: an open end, a letter, a range running backwards, a wrong
    // separator, a page below 1 and an empty place between two commas.
    for (const char *bad : {"1-", "a", "3-1", "1;2", "0", "1,,2"}) {
        SCOPED_TRACE(bad);
        rt::test::setDwTrace(true);
        rt::test::answerMessageBox(1);
        const bool open = run([&](w_printer *w) {
            rt::test::click(w->rb_l);
            rt::test::click(w->rb_range);
            rt::test::type(w->sle_range, QString::fromLatin1(bad));
            // The range field is on page 1, which is also the page the window opens on. Without
            // moving away first, the check that page 1 is selected would pass even if nothing had
            // switched back.
            w->tab_print->selectTab(3);   // the message brings back the printer page
            rt::test::click(w->pb_ok);
            EXPECT_EQ(w->tab_print->selectedTab(), 1);
        });
        EXPECT_TRUE(open);
        EXPECT_TRUE(sets().isEmpty()) << sets().join(" ").toStdString();
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        EXPECT_EQ(rt::test::messageBoxes().back().title, "Morvel软件");
        EXPECT_TRUE(rt::test::messageBoxes().back().text.startsWith("页码范围")) << rt::test::messageBoxes().back().text.toStdString();
        rt::test::clearMessageBoxes();
    }
    EXPECT_EQ(device(), deviceBefore);
    EXPECT_EQ(registryDefault(), "<none>");
    EXPECT_EQ(prop("DataWindow.Print.Orientation"), "2");
}

// The bad value is found only by the DataWindow, part of the way through the writes. Orientation
// and paper come before copies in that order, so both have been changed by then and must return to
// 2 and 9.
TEST_F(Printer, ARefusedSettingPutsBackWhatWasWritten)
{
    installPrinters();
    set("DataWindow.Print.Copies", "4");
    const QString deviceBefore = device();
    rt::test::answerMessageBox(1);
    const bool open = run([&](w_printer *w) {
        rt::test::click(w->rb_l);
        rt::test::choose(w->ddlb_papersize, 11);
        w->sle_copies->setText("abc");   // not a number: the DataWindow refuses it
        rt::test::click(w->pb_ok);
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith("打印份数")) << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_EQ(prop("DataWindow.Print.Orientation"), "2");
    EXPECT_EQ(prop("DataWindow.Print.Paper.Size"), "9");
    EXPECT_EQ(prop("DataWindow.Print.Copies"), "4");
    // The printer must not change either: a default switched by a refused set-up would affect
    // other programs that read it.
    EXPECT_EQ(device(), deviceBefore);
    EXPECT_EQ(registryDefault(), "<none>");
}

// The gone printer can be shown on opening but not confirmed. Refusing it refills the list, so
// that the user has something valid to choose without reopening the window.
TEST_F(Printer, APrinterThatIsGoneIsRefusedAndTheListOfferedAgain)
{
    installPrinters();
    rt::setProfileString(store->winIni(), "windows", "device", "Gone Printer,winspool,LPT2:");
    rt::test::setDwTrace(true);
    rt::test::answerMessageBox(1);
    const bool open = run([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), "Gone Printer");
        rt::test::click(w->rb_l);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
        // The printers there now, the first one chosen.
        EXPECT_EQ(w->ddlb_printername->items(), (QStringList{"HP LaserJet 1020", "Kyocera FS-1020D", "PDF 打印机"}));
        EXPECT_EQ(w->ddlb_printername->text(), "HP LaserJet 1020");
        EXPECT_EQ(w->st_port->text(), "USB001");
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, "打印机 Gone Printer 不存在");
    EXPECT_TRUE(sets().isEmpty()) << sets().join(" | ").toStdString();
    // The first printer is now chosen in the list, but that is an offer. The default stays at the
    // gone printer until the user confirms again.
    EXPECT_EQ(device(), "Gone Printer,winspool,LPT2:");
    EXPECT_EQ(registryDefault(), "<none>");
}

// The room left after the margins has to hold the first column across and a row down. On A4
// upright, 7 and 7 leave 7 of 21 cm, enough for a column of about 4; 10 and 10 leave 1 cm and are
// refused.
TEST_F(Printer, MarginsThatLeaveNoRoomOnThePaperAreRefused)
{
    installPrinters();
    // Margins are in centimetres as typed. Landscape swaps the sides they are measured against: 11
    // and 11 are too much across the 21 cm of upright A4, but leave 7.7 of the 29.7 cm across when
    // it is turned.
    struct Case {
        const char *left, *right, *top, *bottom;
        int paper;         // position in the paper list
        bool landscape;
        bool refused;
        const char *named; // the paper the message names
    } cases[] = {
        {"100", "100", "100", "100", 9, false, true, "A4 210 x 297 毫米"},
        {"15", "15", "1", "1", 9, false, true, "A4 210 x 297 毫米"},        // 30 cm across 21
        {"1", "1", "15", "15", 9, true, true, "A4 210 x 297 毫米"},         // 30 cm down 21
        {"9", "9", "14", "14", 11, false, true, "A5 148 x 210 毫米"},
        // Inside the paper but without room for a row of the list.
        {"1", "1", "15", "14", 9, false, true, "A4 210 x 297 毫米"},       // 29 cm down 29.7
        // At the paper's edge exactly, and 0.1 cm inside it.
        {"10.5", "10.5", "1", "1", 9, false, true, "A4 210 x 297 毫米"},   // 21 across 21
        {"10.5", "10.4", "1", "1", 9, false, true, "A4 210 x 297 毫米"},  // 794 pixels across 793.7
        // Room across for less than the list's first column (about 4 cm).
        {"10", "10", "1", "1", 9, false, true, "A4 210 x 297 毫米"},
        {"7", "7", "1", "1", 9, false, false, ""},
        {"1", "1", "15", "14.7", 9, false, true, "A4 210 x 297 毫米"},     // 29.7 down 29.7
        {"1", "1", "15", "14.6", 9, false, true, "A4 210 x 297 毫米"},
        {"15", "14.7", "1", "1", 9, true, true, "A4 210 x 297 毫米"},      // landscape: 29.7 across
        {"15", "14.6", "10.5", "10.4", 9, true, true, "A4 210 x 297 毫米"},
        {"14", "14", "9", "9", 9, true, true, "A4 210 x 297 毫米"},
        {"11", "11", "9", "9", 9, true, false, ""},
        {"1", "1", "10.5", "10.5", 11, false, true, "A5 148 x 210 毫米"},   // 21 down 21
        {"1", "1", "10.5", "10.4", 11, false, true, "A5 148 x 210 毫米"},
        {"1", "1", "8", "8", 11, false, false, ""},
        {"7.4", "7.4", "1", "1", 11, false, true, "A5 148 x 210 毫米"},   // 14.8 across 14.8
        {"7.4", "7.3", "1", "1", 11, false, true, "A5 148 x 210 毫米"},    // 0.1 cm across
        {"4", "4", "1", "1", 11, false, false, ""},
        {"2.5", "2.5", "2", "2", 42, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 on %5").arg(c.left, c.right, c.top, c.bottom).arg(c.paper).toStdString());
        rt::test::clearMessageBoxes();
        rt::test::setDwTrace(true);
        // Accepted cases leave writes in the trace, so it is emptied for each case. Otherwise a
        // refused case would find the writes of the one before and fail.
        rt::test::clearDwTrace();
        if (c.refused)
            rt::test::answerMessageBox(1);
        const bool open = run([&](w_printer *w) {
            rt::test::choose(w->ddlb_papersize, c.paper);
            // Each case sets its own orientation: a confirmed case writes one.
            rt::test::click(c.landscape ? w->rb_l : w->rb_t);
            w->sle_left->setText(QString::fromUtf8(c.left));
            w->sle_right->setText(QString::fromUtf8(c.right));
            w->sle_top->setText(QString::fromUtf8(c.top));
            w->sle_bottom->setText(QString::fromUtf8(c.bottom));
            rt::test::click(w->pb_ok);
            if (c.refused) {
                // A refusal brings up the margins page, where the wrong fields are. The window
                // opened on page 1, so this shows a real switch.
                EXPECT_EQ(w->tab_print->selectedTab(), 2);
            }
        });
        EXPECT_EQ(open, c.refused);
        if (c.refused) {
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_TRUE(rt::test::messageBoxes()[0].text.contains(QString::fromUtf8(c.named)))
                << rt::test::messageBoxes()[0].text.toStdString();
            EXPECT_TRUE(sets().isEmpty()) << sets().join(" | ").toStdString();
        } else {
            EXPECT_TRUE(rt::test::messageBoxes().empty());
            EXPECT_FALSE(sets().isEmpty());
        }
        rt::test::setDwTrace(false);
    }
}

// The limit is only at the lower end: 1 is taken and 0 is not, while 401 goes through as typed.
// The narrow column keeps the room check from refusing the large scales for another reason.
TEST_F(Printer, AScaleBelowOneIsRefusedAndOneIsTaken)
{
    installPrinters();
    struct Case {
        const char *typed;
        bool refused;
        const char *written;
    } cases[] = {{"0", true, ""}, {"-1", true, ""}, {"abc", true, ""}, {"1", false, "1"}, {"2", false, "2"}, {"400", false, "400"}, {"401", false, "401"}};
    // The list's first column narrow enough for the paper at 401 %.
    ASSERT_EQ(dw.modify(QStringLiteral("name.width=100")), QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        rt::test::clearMessageBoxes();
        rt::test::setDwTrace(true);
        rt::test::clearDwTrace();
        if (c.refused)
            rt::test::answerMessageBox(1);
        const bool open = run([&](w_printer *w) {
            w->sle_bili->setText(QString::fromUtf8(c.typed));
            rt::test::click(w->pb_ok);
            if (c.refused) {
                EXPECT_EQ(w->tab_print->selectedTab(), 3);
            }
        });
        EXPECT_EQ(open, c.refused);
        if (c.refused) {
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_EQ(rt::test::messageBoxes()[0].text, "缩放比例不正确，请调整缩放比例!!!");
            EXPECT_TRUE(sets().isEmpty()) << sets().join(" | ").toStdString();
        } else {
            EXPECT_TRUE(rt::test::messageBoxes().empty());
            // Scale and zoom are written with the same number, and both are checked, since setting
            // only one would let the two drift apart.
            EXPECT_TRUE(sets().contains(QStringLiteral("DataWindow.Print.Scale=%1").arg(QString::fromUtf8(c.written))))
                << sets().join(" | ").toStdString();
            EXPECT_TRUE(sets().contains(QStringLiteral("DataWindow.Zoom=%1").arg(QString::fromUtf8(c.written))));
        }
        rt::test::setDwTrace(false);
    }
}

// Changes are made on several pages before cancelling. Choosing a printer must therefore only
// refresh the labels, with the default written on confirming.
TEST_F(Printer, CancelLeavesTargetAndPrinterAsTheyWere)
{
    installPrinters();
    rt::test::setDwTrace(true);
    run([](w_printer *w) {
        rt::test::choose(w->ddlb_printername, 1);
        rt::test::click(w->rb_l);
        w->tab_print->selectTab(3);
        rt::test::scroll(w->vsb_copies, -1);
        rt::test::click(w->pb_cancel);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_TRUE(sets().isEmpty());
    EXPECT_EQ(device(), "Kyocera FS-1020D,winspool,LPT1:");
    EXPECT_EQ(registryDefault(), "<none>");
}

// Follows the paper from the list into a captured print, which needs no real printer. For these
// entries the position in the list is also the code written, so one number serves for both.
TEST_F(Printer, ThePaperCodeDecidesThePrintedSize)
{
    installPrinters();
    rt::test::setCapturePrinter(true);
    struct Case {
        int item;
        double w, h;   // millimetres
    } cases[] = {{2, 215.9, 279.4}, {10, 210, 297}, {11, 148, 210}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // Earlier captures are dropped first, so that exactly one print is expected and index 0
        // belongs to this case's paper.
        rt::test::clearCapturedPrints();
        run([&](w_printer *w) {
            rt::test::choose(w->ddlb_papersize, c.item);
            rt::test::click(w->pb_ok);
        });
        EXPECT_EQ(prop("DataWindow.Print.Paper.Size"), QString::number(c.item));
        ASSERT_EQ(dw.print(), 1);
        ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
        EXPECT_NEAR(rt::test::capturedPrints()[0].paperMillimetres.width(), c.w, 1);
        EXPECT_NEAR(rt::test::capturedPrints()[0].paperMillimetres.height(), c.h, 1);
        EXPECT_EQ(rt::test::capturedPrints()[0].printer, "Kyocera FS-1020D");
    }
}

} // namespace

namespace {

// With VARN_E2E_SHOTS naming a directory (scripts/screenshot --scenes), a
// picture of each of the three pages as the window opens on a target.
TEST_F(Printer, PicturesOfTheThreePages)
{
    // Without the variable the string is empty and no picture is saved, but the page switches and
    // the margin fields are still checked, so the test has a use in an ordinary run.
    const QString shots = qEnvironmentVariable("VARN_E2E_SHOTS");
    installPrinters();
    set("DataWindow.Units", "3");
    set("DataWindow.Print.Margin.Left", "2500");
    set("DataWindow.Print.Margin.Right", "2500");
    set("DataWindow.Print.Margin.Top", "2000");
    set("DataWindow.Print.Margin.Bottom", "2000");
    run([&](w_printer *w) {
        const char *names[] = {"w_printer_printer.png", "w_printer_margins.png", "w_printer_other.png"};
        // Pages are counted from 1 and the names from 0, hence i - 1 below. The picture is taken
        // after the switch because the grab shows the page selected at that moment.
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(w->tab_print->selectTab(i), 1);
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                w->widget()->grab().save(QDir(shots).filePath(QString::fromLatin1(names[i - 1])), "PNG");
            }
        }
        EXPECT_EQ(w->sle_left->text(), "2.5");
        EXPECT_EQ(w->sle_top->text(), "2");
    });
}

} // namespace
