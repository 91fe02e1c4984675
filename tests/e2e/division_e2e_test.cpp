// The main road on a new installation, through the real windows: the
// first-run set-up and the login; subjects, a condition and its values named
// in the set-up windows; twenty students imported into the student list from
// a text file and saved; the division run through the wizard; the result
// analysis and the class rosters opened from the navigation bar. What each
// step stored is read with the sqlite3 client.
//
// With VARN_E2E_SHOTS naming a directory, the wizard and both reports are
// saved there as pictures (scripts/screenshot --scenes).
#include "controls/uo_dwsort.h"
#include "controls/uo_picture.h"
#include "controls/uo_state.h"
#include "division/uo_varn_report.h"
#include "division/w_code_add.h"
#include "division/w_code_brow.h"
#include "division/w_setup_kskm.h"
#include "division/w_setup_tiao.h"
#include "division/w_varn_guide.h"
#include "navigation/outlookbar_test_support.h"
#include "navigation/uo_outlookbar.h"
#include "printing/w_printer.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/driver.h"
#include "session/test_support.h"
#include "shell/varn.h"
#include "shell/w_init.h"
#include "shell/w_main.h"
#include "students/uo_varn_xsxx.h"

#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <map>

namespace {

using sessiontest::Installation;

const QString kAdmin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("分班Pw9");

using sessiontest::shoot;

w_main *frame()
{
    for (rt::Window *w : rt::openWindows())
        if (auto *m = qobject_cast<w_main *>(w))
            return m;
    return nullptr;
}

// A click on a cell of a grid, then the keys.
void typeCell(rt::DataWindowControl *dw, long row, const QString &column, const QString &text)
{
    const int x = dw->describe(column + QStringLiteral(".x")).toInt();
    const int header = dw->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
    const int detail = dw->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
    rt::test::clickAt(dw->control(), QPoint(x + 30, header + int(row - 1) * detail + detail / 2));
    ASSERT_EQ(dw->getRow(), row);
    rt::test::type(dw->control(), text);
}

// The navigation bar as a person uses it: the group's button, then the
// item's icon.
void navigate(w_main *m, const QString &group, const QString &item)
{
    auto *bar = qobject_cast<uo_outlookbar *>(m->dw_1);
    ASSERT_NE(bar, nullptr);
    int g = 1;
    for (; g < 20; ++g) {
        const QString text = bar->describe(QStringLiteral("group_%1.Text").arg(g));
        ASSERT_NE(text, QStringLiteral("!")) << "no group " << group.toStdString();
        if (text == group)
            break;
    }
    navtest::click(bar, QStringLiteral("group_%1").arg(g), 0);
    long row = 0;
    for (long r = 1; r <= bar->rowCount(); ++r)
        if (bar->getItemString(r, "icontext") == item)
            row = r;
    ASSERT_GT(row, 0) << "no item " << item.toStdString();
    navtest::click(bar, QStringLiteral("icontext"), row);
}

// The first run and the login, answered as a person does.
void setUpAndLogIn()
{
    rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) {
        auto *win = qobject_cast<w_init *>(w);
        ASSERT_NE(win, nullptr);
        typeCell(win->dw_1, 1, QStringLiteral("xxmc"), QStringLiteral("第一中学"));
        rt::test::type(win->sle_2, kAdmin);
        rt::test::type(win->sle_3, kPassword);
        rt::test::type(win->sle_4, kPassword);
        rt::test::answerMessageBox(1);
        rt::test::click(win->cb_yes);
    });
    rt::test::onOpen(QStringLiteral("w_login"), [](rt::Window *w) {
        auto *names = w->control<rt::DropDownListBox>(QStringLiteral("ddlb_username"));
        ASSERT_NE(names, nullptr);
        rt::test::choose(names, int(names->items().indexOf(kAdmin)) + 1);
        rt::test::type(w->control<rt::SingleLineEdit>(QStringLiteral("sle_password")), kPassword);
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_login")));
    });
}

// Twenty students in the list's import layout: ksh, name, sex, zcj,
// cj1..cj5, tj1..tj5, byxx, lxdz, lxdh, lxr, bz, xuehao, bh, zdbj, fzbh,
// class; tab-separated, GBK, CRLF. Student 7 is assigned to class 2.
QString writeStudents(const QString &dir)
{
    QString text;
    for (int i = 1; i <= 20; ++i) {
        const int a = 60 + (i * 17) % 40, b = 55 + (i * 29) % 45, c = 50 + (i * 13) % 50;
        QStringList f{QString::number(2024000 + i), QStringLiteral("学生%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i % 2),
                      QString::number(a + b + c), QString::number(a), QString::number(b), QString::number(c), QString(), QString(),
                      QString::number(1 + i % 2), QString(), QString(), QString(), QString(), QStringLiteral("实验小学"),
                      QStringLiteral("城关路%1号").arg(i), QString(), QString(), QString(), QString::number(i), QString::number(i),
                      i == 7 ? QStringLiteral("2") : QString(), QString(), QString()};
        text += f.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    const QString path = QDir(dir).filePath(QStringLiteral("新生名单.TXT"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(rt::toAnsi(text));
    return path;
}

class DivisionRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 client is not installed";
        ASSERT_TRUE(rt::classExists(QStringLiteral("w_varn_guide")));
        ASSERT_TRUE(rt::classExists(QStringLiteral("uo_varn_report")));
        ASSERT_TRUE(rt::classExists(QStringLiteral("uo_varn_xsxx")));
    }
    void TearDown() override { rt::test::clearOnOpen(); }
    Installation inst;
};

TEST_F(DivisionRoad, FromANewInstallationToTheRosters)
{
    setUpAndLogIn();
    varn app;
    app.triggerEvent(QStringLiteral("create"));
    app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
    w_main *m = frame();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(gl_bjs, 4);

    // Subjects and a condition with its values.
    rt::test::onOpen(QStringLiteral("w_setup_kskm"), [](rt::Window *w) {
        auto *win = qobject_cast<w_setup_kskm *>(w);
        typeCell(win->dw_1, 1, QStringLiteral("zwm"), QStringLiteral("语文"));
        typeCell(win->dw_1, 2, QStringLiteral("zwm"), QStringLiteral("数学"));
        typeCell(win->dw_1, 3, QStringLiteral("zwm"), QStringLiteral("英语"));
        rt::test::click(win->pb_ok);
    });
    navigate(m, QStringLiteral("分班管理"), QStringLiteral("科目设置"));
    rt::test::onOpen(QStringLiteral("w_setup_tiao"), [](rt::Window *w) {
        auto *win = qobject_cast<w_setup_tiao *>(w);
        typeCell(win->dw_1, 1, QStringLiteral("tjm"), QStringLiteral("户口"));
        rt::test::click(win->pb_ok);
    });
    navigate(m, QStringLiteral("分班管理"), QStringLiteral("分班条件"));
    rt::test::onOpen(QStringLiteral("w_code_add"), [](rt::Window *w) {
        auto *d = qobject_cast<w_code_add *>(w);
        for (const QString &t : {QStringLiteral("城镇"), QStringLiteral("农村")}) {
            rt::test::type(d->sle_1, t);
            rt::test::click(d->cb_yes);
        }
        rt::test::click(d->cb_cancel);
    });
    rt::test::onOpen(QStringLiteral("w_code_brow"), [](rt::Window *w) {
        auto *win = qobject_cast<w_code_brow *>(w);
        EXPECT_EQ(win->iw_type, QStringLiteral("户口"));
        rt::test::click(win->cb_add);
        EXPECT_EQ(win->dw_2->rowCount(), 2);
        rt::test::click(win->cb_close);
    });
    navigate(m, QStringLiteral("分班管理"), QStringLiteral("代码管理"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT zwm FROM fb_kskm ORDER BY bh")), QStringLiteral("语文\n数学\n英语\n<自定义>\n<自定义>"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT tjm FROM fb_tiao WHERE bh = 1")), QStringLiteral("户口"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT code, xh, name FROM sys_code ORDER BY xh")), QStringLiteral("户口|1|城镇\n户口|2|农村"));

    // Twenty students from a text file, saved.
    QTemporaryDir files;
    const QString path = writeStudents(files.path());
    navigate(m, QStringLiteral("学生管理"), QStringLiteral("学生信息"));
    auto *list = qobject_cast<uo_varn_xsxx *>(m->ido_activeuo.data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("cj2_t.Text")), QStringLiteral("数学"));
    rt::test::choosePopupItem(QStringLiteral("m_import"));
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(1);
    rt::test::clickAt(list->p_files, QPoint(100, 40));
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("成功导入 20 名学生!!!"));
    rt::test::answerMessageBox(1);
    rt::test::click(list->p_save);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*), sum(sex), sum(zdbj) FROM fb_xsxx")), QStringLiteral("20|10|2"));

    // The division: the Z-line method with a drawn lot.
    std::map<QString, long> lots;
    rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
        auto *g = qobject_cast<w_varn_guide *>(w);
        EXPECT_EQ(g->dw_2->rowCount(), 20);
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("tj1_t.Text")), QStringLiteral("户口"));
        shoot(g, "division_guide_start.png");
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        // The automatic draw shows the lots it drew.
        EXPECT_TRUE(g->dw_1->isVisible());
        shoot(g, "division_guide_lots.png");
        for (long r = 1; r <= g->dw_1->rowCount(); ++r)
            lots[QString::number(r)] = long(g->dw_1->getItemNumber(r, "bjbh"));
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        EXPECT_EQ(g->pb_next->text(), QStringLiteral("完成(&F)"));
        shoot(g, "division_guide.png");
        rt::test::click(g->pb_next);
        EXPECT_FALSE(g->isOpen());
    });
    navigate(m, QStringLiteral("分班管理"), QStringLiteral("分班向导"));
    ASSERT_EQ(lots.size(), 4u);
    QStringList storedLots;
    for (const auto &[group, cls] : lots)
        storedLots << group + QLatin1Char('|') + QString::number(cls);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT fzbh, bjbh FROM fb_bzrcq ORDER BY fzbh")), storedLots.join(QLatin1Char('\n')));
    // Five students a class, boys and girls spread evenly; the assigned
    // student in class 2; every student in his group's class or exchanged.
    const QString perClass = inst.query(QStringLiteral("SELECT class, count(*) FROM fb_xsxx GROUP BY class ORDER BY class"));
    EXPECT_EQ(perClass, QStringLiteral("1|5\n2|5\n3|5\n4|5"));
    const QString boys = inst.query(QStringLiteral("SELECT min(n), max(n) FROM (SELECT count(*) AS n FROM fb_xsxx WHERE sex = 1 GROUP BY class)"));
    EXPECT_EQ(boys, QStringLiteral("2|3"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT class FROM fb_xsxx WHERE bh = 7")), QStringLiteral("2"));
    // All but the assigned student and his partner sit in their group's
    // class (everybody, when the draw put him into class 2 already).
    const bool exchanged = inst.query(QStringLiteral("SELECT l.bjbh FROM fb_xsxx f JOIN fb_bzrcq l ON l.fzbh = f.fzbh WHERE f.bh = 7")) != QStringLiteral("2");
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx f JOIN fb_bzrcq l ON l.fzbh = f.fzbh WHERE f.class = l.bjbh")),
              exchanged ? QStringLiteral("18") : QStringLiteral("20"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE chr1 IS NOT NULL OR num1 IS NOT NULL")), QStringLiteral("0"));

    // The result analysis and the rosters from the navigation bar.
    navigate(m, QStringLiteral("分班报表"), QStringLiteral("分班结果分析"));
    auto *analysis = qobject_cast<uo_varn_report *>(m->ido_activeuo.data());
    ASSERT_NE(analysis, nullptr);
    rt::processPosted();
    ASSERT_EQ(analysis->dw_1->rowCount(), 4);
    for (long c = 1; c <= 4; ++c) {
        const QString want = inst.query(QStringLiteral("SELECT count(*), sum(sex = 1), sum(sex = 0) FROM fb_xsxx WHERE class = %1").arg(c));
        const QString got = QStringLiteral("%1|%2|%3")
                                .arg(analysis->dw_1->getItemString(c, "zrs"), analysis->dw_1->getItemString(c, "ns1"),
                                     analysis->dw_1->getItemString(c, "ns2"));
        EXPECT_EQ(got, want) << "class " << c;
    }
    EXPECT_EQ(analysis->dw_1->describe(QStringLiteral("cj3_t.Text")), QStringLiteral("英语"));
    EXPECT_EQ(analysis->dw_1->describe(QStringLiteral("xxmc_t.Text")), QStringLiteral("第一中学"));
    shoot(m, "division_analysis.png");

    navigate(m, QStringLiteral("分班报表"), QStringLiteral("班级花名册"));
    auto *roster = qobject_cast<uo_varn_report *>(m->ido_activeuo.data());
    ASSERT_NE(roster, nullptr);
    rt::processPosted();
    // Five students a class: a line of four and a line of one.
    ASSERT_EQ(roster->dw_1->rowCount(), 8);
    for (long r = 1; r <= 8; r += 2) {
        EXPECT_FALSE(roster->dw_1->getItemString(r, "name4").isNull());
        EXPECT_TRUE(roster->dw_1->getItemString(r + 1, "name2").isNull());
        EXPECT_EQ(roster->dw_1->getItemNumber(r, "class"), (r + 1) / 2);
    }
    EXPECT_TRUE(m->uo_help->st_record->text().startsWith(QStringLiteral("第1页 共"))) << m->uo_help->st_record->text().toStdString();
    shoot(m, "division_roster.png");

    // The README's step 7. The roster into a PDF with no printer, the way a
    // report goes: its 文件 button, 打印参数设置, the page 其它, 打印到文件
    // with a file, 确定; then its 打印 button.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString pdf = out.filePath(QStringLiteral("花名册.pdf"));
    rt::test::onOpen(QStringLiteral("w_printer"), [&](rt::Window *w) {
        auto *printer = qobject_cast<w_printer *>(w);
        ASSERT_NE(printer, nullptr);
        ASSERT_EQ(printer->tabpage_other->text().trimmed(), QStringLiteral("其它"));
        printer->tab_print->selectTab(printer->tabpage_other);
        rt::test::click(printer->cbx_printtofile);
        EXPECT_EQ(printer->cbx_printtofile->text(), QStringLiteral("打印到文件"));
        rt::test::answerFileDialog(pdf);
        rt::test::click(printer->cb_selectfile);
        rt::test::click(printer->pb_ok);
    });
    rt::test::choosePopupItem(QStringLiteral("m_print_option"));
    rt::test::click(roster->p_files);
    ASSERT_FALSE(rt::test::popMenus().empty());
    EXPECT_TRUE(rt::test::popMenus().back().entries.contains(QStringLiteral("打印参数设置(&O)")))
        << rt::test::popMenus().back().entries.join(u' ').toStdString();
    EXPECT_FALSE(rt::test::popMenus().back().entries.contains(QStringLiteral("打印预览(&V)")));
    rt::test::answerMessageBox(1);   // where the print says that its pages went to the file
    rt::test::click(roster->p_1);
    int unused = 0;
    rt::test::takeMessageBoxAnswer(unused);
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << "no PDF from the roster's 打印";
    EXPECT_EQ(printed.read(5), QByteArray("%PDF-"));

    // The workbook: the student list's 导出 button (the export entry lives in
    // lunvex, which the program loads at its start).
    QLibrary lunvex(QCoreApplication::applicationDirPath() + QStringLiteral("/lunvex"));
    ASSERT_TRUE(lunvex.load()) << lunvex.errorString().toStdString();
    ASSERT_TRUE(rt::globalFunctionExists(QStringLiteral("uf_save_dw_as_excel")));
    navigate(m, QStringLiteral("学生管理"), QStringLiteral("学生信息"));
    auto *students = qobject_cast<uo_varn_xsxx *>(m->ido_activeuo.data());
    ASSERT_NE(students, nullptr);
    EXPECT_EQ(students->p_excel->toolTip(), QStringLiteral("导出Excel"));
    const QString xls = out.filePath(QStringLiteral("学生.xls"));
    rt::test::answerFileDialog(xls);
    rt::test::answerMessageBox(2);   // 导出Excel成功，是否现在打开??? No
    rt::test::click(students->p_excel);
    QFile workbook(xls);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly)) << "no workbook from the student list's 导出";
    EXPECT_EQ(workbook.read(4), QByteArray("\xD0\xCF\x11\xE0", 4));   // a compound document, as .xls workbooks are

    // The list of the division shows the subjects' names, not the
    // definition's own headings.
    navigate(m, QStringLiteral("分班报表"), QStringLiteral("分班名单"));
    auto *names = qobject_cast<uo_varn_report *>(m->ido_activeuo.data());
    ASSERT_NE(names, nullptr);
    rt::processPosted();
    EXPECT_EQ(names->dw_1->describe(QStringLiteral("cj2_t.Text")), QStringLiteral("数学"));
    EXPECT_EQ(names->dw_1->describe(QStringLiteral("tj1_t.Text")), QStringLiteral("户口"));
    shoot(m, "division_list.png");

    rt::closeWindow(m);
    app.runClose();
}

} // namespace
