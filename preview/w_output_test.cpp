// The export window: its controls at opening, the extension a format puts
// on the file name, the browse dialog of each format, the export run over
// the list's own SELECT (only visible columns, the list's condition and
// order, TEXT's heading line) and its refusals and failures, which write
// nothing and leave an existing file as it was.
#include "preview/w_output.h"

#include "listframe/listframe_test_support.h"
#include "runtime/dw/datastore.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Drives the real window over a small test database and checks what it shows, asks and writes. The
// fixture owns the database, the list and a temporary folder; run() opens the window with the list
// as parameter and works in it from the open hook, and exportAs() builds on that for a whole
// export. Answers to message boxes and file dialogs are queued before the click that raises them,
// then the recorded boxes and the folder's files are compared. The expected box title depends on
// the company text that SetUp puts into gs_inc.
const QString kTitle = QStringLiteral("Morvel软件");

// What run() and exportAs() return is how the tests tell the outcomes apart: true means the window
// refused and stayed open, false that it closed itself.
class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        // boxTitle() appends its suffix to this text, which gives kTitle.
        gs_inc = QStringLiteral("Morvel");
        // The recorded boxes are kept outside the fixture, so those of an earlier test would
        // otherwise be counted in this one.
        rt::test::clearMessageBoxes();
        // Collects system errors in the fixture, so a test can assert that none was raised.
        rt::setSystemErrorHandler([this] { systemErrors << rt::error().Text; });
    }
    void TearDown() override
    {
        // The handler captures the fixture and the open hook refers to locals of run(), so both
        // are dropped before the fixture goes away.
        rt::setSystemErrorHandler({});
        rt::test::clearOnOpen();
    }

    // The list: a grid over t with the given SELECT, b hidden when asked.
    void makeList(const QString &select, bool hideB = true)
    {
        // The assertion ends only this helper, not the test that called it.
        ASSERT_EQ(list.create(listtest::gridOverT(select)), 1);
        list.setTransObject(&sqlca);
        // Hides the column and its heading b_t; b stays in the list's SELECT, so the export has to
        // leave it out by itself.
        if (hideB)
            list.modify(QStringLiteral("b.Visible=0 b_t.Visible=0"));
    }

    // Opens w_output on the list, lets `act` work in it; answers whether it
    // was still open afterwards (and closes it then).
    bool run(const std::function<void(w_output *)> &act)
    {
        bool open = false;
        // The hook does the work of the user while openWithParm() is still running; `open` is
        // therefore settled by the time that call returns.
        rt::test::onOpen(QStringLiteral("w_output"), [&](rt::Window *w) {
            auto *win = qobject_cast<w_output *>(w);
            ASSERT_NE(win, nullptr);
            act(win);
            // Read before the close below, since the answer is about what act left behind.
            open = win->isOpen();
            if (open)
                rt::closeWindow(win);
        });
        EXPECT_EQ(rt::openWithParm(QStringLiteral("w_output"), static_cast<rt::Object *>(&list)), 1);
        return open;
    }

    // Names the file, picks the format and confirms, as a person does.
    bool exportAs(rt::RadioButton *w_output::*format, const QString &file, bool heading = true)
    {
        return run([&](w_output *w) {
            // The name goes in before the format is clicked, so the click runs withExtension() on
            // it. Callers pass a name that already has the format's extension, which has to come
            // out unchanged.
            rt::test::type(w->sle_1, file);
            rt::test::click(w->*format);
            EXPECT_EQ(w->sle_1->text(), file) << "a typed name with the right extension stays";
            // A click toggles the box, so it is made only when the state differs from the one
            // wanted; the window opens with the box ticked.
            if (w->cbx_1->isChecked() != heading)
                rt::test::click(w->cbx_1);
            rt::test::click(w->pb_ok);
        });
    }

    static QStringList boxTexts()
    {
        QStringList l;
        for (const auto &b : rt::test::messageBoxes()) {
            // Checks the title on the way, so each test that compares box texts covers boxTitle()
            // too.
            EXPECT_EQ(b.title, kTitle);
            l << b.text;
        }
        return l;
    }
    QString fileText(const QString &name) const
    {
        QFile f(dir.filePath(name));
        // The marker keeps a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Declared before the list, so it is destroyed after it and outlives the DataStore that uses
    // it.
    listtest::Database db;
    rt::DataStore list;
    QTemporaryDir dir;
    QStringList systemErrors;
};

TEST_F(Output, OpensWithAnEmptyNameTheFourteenFormatsAndEXCEL5Selected)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    run([](w_output *w) {
        EXPECT_EQ(w->title(), QStringLiteral("导出"));
        EXPECT_EQ(w->sle_1->text(), QString());
        EXPECT_TRUE(w->cbx_1->isChecked());
        EXPECT_EQ(w->cbx_1->text(), QStringLiteral("包括标题(&T)"));
        EXPECT_EQ(w->gb_1->text(), QStringLiteral("文件名："));
        EXPECT_EQ(w->gb_2->text(), QStringLiteral("文件格式："));
        EXPECT_EQ(w->pb_save->text(), QStringLiteral("…"));
        EXPECT_EQ(w->pb_ok->text(), QStringLiteral("确定(&O)"));
        EXPECT_EQ(w->pb_cancel->text(), QStringLiteral("取消(&C)"));
        EXPECT_TRUE(w->pb_ok->isDefault());
        EXPECT_TRUE(w->pb_cancel->isCancel());
        EXPECT_FALSE(w->dw_1->isVisible());
        // In the order of the format table: the first seven form the left column, the rest the
        // right one, which the index arithmetic below relies on.
        const std::pair<rt::RadioButton *, const char *> radios[] = {
            {w->rb_14, "EXCEL    微软EXCEL格式"},     {w->rb_13, "EXCEL5   微软EXCEL5格式"},
            {w->rb_12, "TEXT     文本文件格式"},      {w->rb_11, "CSV      逗号分隔"},
            {w->rb_10, "SYLK     微软件电子表格"},    {w->rb_9, "WKS      Lotus 1-2-3 格式"},
            {w->rb_8, "WK1      Lotus 1-2-3 格式"},   {w->rb_7, "DIF      数据交换格式"},
            {w->rb_6, "Dbase2     dBASE-II 格式"},    {w->rb_5, "Dbase3     dBASE-III 格式"},
            {w->rb_4, "SQLInsert  SQL语法"},          {w->rb_3, "PSReport   PB报表格式"},
            {w->rb_2, "WMF        微软图元文件格式"}, {w->rb_1, "HTMLTable\t超文本链接格式"},
        };
        for (int i = 0; i < 14; ++i) {
            rt::RadioButton *rb = radios[i].first;
            EXPECT_EQ(rb->text(), QString::fromUtf8(radios[i].second));
            // Exactly one button is selected, the one the constructor checks.
            EXPECT_EQ(rb->isChecked(), rb == w->rb_13) << i;
            // two columns of seven
            EXPECT_EQ(rb->x(), radios[i < 7 ? 0 : 7].first->x()) << i;
            // The top button of each column is skipped: at i = 7 the previous entry is the bottom
            // of the left column, not the button above.
            if (i % 7)
                EXPECT_GT(rb->y(), radios[i - 1].first->y()) << i;
            // group() leaves out the button it is asked on, so 14 buttons in one group give 13.
            EXPECT_EQ(rb->group().size(), 13) << "one group";
        }
        EXPECT_GT(w->rb_7->x(), w->rb_14->x());

        // the picture of the window, when pictures are asked for
        const QString shots = qEnvironmentVariable("VARN_E2E_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            w->widget()->grab().save(QDir(shots).filePath(QStringLiteral("export.png")), "PNG");
        }
    });
}

TEST_F(Output, AFormatPutsItsExtensionOnTheLastPathComponentOnly)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    // Pointers to members allow the table to be built before a window exists; they are applied to
    // the opened one. The cases cover a dot in a folder name, several dots in the file name, a
    // trailing dot, a lone dot and a name of blanks, which is not empty and so gets the extension.
    const struct {
        const char *text;
        rt::RadioButton *w_output::*rb;
        const char *result;
    } cases[] = {
        {"", &w_output::rb_12, ""},
        {"C:\\exp\\list.txt", &w_output::rb_11, "C:\\exp\\list.CSV"},
        {"list.2006.txt", &w_output::rb_14, "list.XLS"},
        {"D:\\data.2006\\list.txt", &w_output::rb_12, "D:\\data.2006\\list.TXT"},
        {"/data.2006/list.txt", &w_output::rb_12, "/data.2006/list.TXT"},
        {"/data.2006/list", &w_output::rb_3, "/data.2006/list.PSR"},
        {"list.", &w_output::rb_1, "list.HTML"},
        {".", &w_output::rb_7, ".DIF"},
        {"list.XLS", &w_output::rb_14, "list.XLS"},
        {"a.txt", &w_output::rb_8, "a.WKS"},
        {"a.txt", &w_output::rb_9, "a.WKS"},
        {"a.txt", &w_output::rb_10, "a.XLS"},
        {"a.txt", &w_output::rb_13, "a.XLS"},
        {"a.txt", &w_output::rb_6, "a.DBF"},
        {"a.txt", &w_output::rb_5, "a.DBF"},
        {"a.txt", &w_output::rb_4, "a.SQL"},
        {"a.txt", &w_output::rb_2, "a.WMF"},
        {"   ", &w_output::rb_12, "   .TXT"},
    };
    run([&](w_output *w) {
        for (const auto &c : cases) {
            w->sle_1->setText(QString::fromUtf8(c.text));
            // rb_12 comes twice in a row in the table, so the extension has to be applied even
            // when the clicked button is already selected.
            rt::test::click(w->*c.rb);
            EXPECT_EQ(w->sle_1->text(), QString::fromUtf8(c.result)) << c.text;
            EXPECT_TRUE((w->*c.rb)->isChecked());
        }
    });
    // Changing the extension asks nothing, even for the empty name.
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(Output, BrowseOffersTheSelectedFormatsExtensionAndFilter)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    const struct {
        rt::RadioButton *w_output::*rb;
        const char *ext;
        const char *filter;
    } cases[] = {
        {&w_output::rb_13, "XLS", "微软电子表格文件(*.XLS),*.XLS"},
        {&w_output::rb_10, "XLS", "微软电子表格文件(*.XLS),*.XLS"},
        {&w_output::rb_12, "TXT", "文本文件(*.TXT),*.TXT"},
        {&w_output::rb_11, "CSV", "逗号分隔(*.CSV),*.CSV"},
        {&w_output::rb_8, "WKS", "Lotus 1-2-3 文件(*.WKS),*.WKS"},
        {&w_output::rb_7, "DIF", "数据交换文件(*.DIF),*.DIF"},
        {&w_output::rb_5, "DBF", "数据库文件(*.DBF),*.DBF"},
        {&w_output::rb_4, "SQL", "SQL语法文件(*.SQL),*.SQL"},
        {&w_output::rb_3, "PSR", "PB报表文件(*.PSR),*.PSR"},
        {&w_output::rb_2, "WMF", "微软图元文件(*.WMF),*.WMF"},
        {&w_output::rb_1, "HTML", "超文本链接文件(*.HTML),*.HTML"},
    };
    run([&](w_output *w) {
        for (const auto &c : cases) {
            rt::test::click(w->*c.rb);
            // Set after the format is clicked, as the click would have replaced the suffix. The
            // .TXT that remains differs from the extension of nearly all cases, so a name changed
            // by the cancelled dialog would show.
            w->sle_1->setText(QStringLiteral("D:\\a.TXT"));
            // The record of dialogs grows over the loop, so each case is checked against the count
            // before its own click.
            const size_t before = rt::test::fileDialogs().size();
            rt::test::cancelFileDialog();
            rt::test::click(w->pb_save);
            ASSERT_EQ(rt::test::fileDialogs().size(), before + 1);
            const auto &d = rt::test::fileDialogs().back();
            EXPECT_TRUE(d.save);
            EXPECT_EQ(d.title, QStringLiteral("保存文件"));
            EXPECT_EQ(d.ext, QString::fromUtf8(c.ext));
            EXPECT_EQ(d.filter, QString::fromUtf8(c.filter));
            EXPECT_EQ(d.path, QString()) << "the name in the edit is not handed over";
            EXPECT_EQ(w->sle_1->text(), QStringLiteral("D:\\a.TXT")) << "cancel keeps the name";
        }
        // a chosen name goes in as the dialog gives it; the format stays
        rt::test::click(w->rb_13);
        // A .txt name under EXCEL5: browse() stores the path as it comes and does not run
        // withExtension() on it.
        rt::test::answerFileDialog(QStringLiteral("/out/a.txt"));
        rt::test::click(w->pb_save);
        EXPECT_EQ(w->sle_1->text(), QStringLiteral("/out/a.txt"));
        EXPECT_TRUE(w->rb_13->isChecked());
    });
}

TEST_F(Output, TheExportSelectKeepsTheListsFromClauseConditionAndOrder)
{
    // The visible columns are given separately from the SELECT, so a case may name columns that
    // the SELECT itself lacks, as "ORDER BY without WHERE" does with t.b.
    const QStringList ab{QStringLiteral("t.a"), QStringLiteral("t.b")};
    const struct {
        const char *name;
        QString select;
        QStringList columns;
        QString expected;
    } cases[] = {
        {"no WHERE", QStringLiteral("SELECT t.a, t.b, t.c FROM t"), ab, QStringLiteral("SELECT t.a,t.b FROM t")},
        {"WHERE and ORDER BY", QStringLiteral("SELECT t.a, t.b FROM t WHERE t.b = 1 ORDER BY t.a DESC"), ab,
         QStringLiteral("SELECT t.a,t.b FROM t WHERE t.b = 1 ORDER BY t.a DESC")},
        {"ORDER BY without WHERE", QStringLiteral("SELECT t.a FROM t ORDER BY t.a"), ab, QStringLiteral("SELECT t.a,t.b FROM t ORDER BY t.a")},
        {"upper case", QStringLiteral("SELECT T.A\nFROM T\nWHERE T.B=1"), ab, QStringLiteral("SELECT t.a,t.b FROM T\nWHERE T.B=1")},
        {"a column called somewhere", QStringLiteral("SELECT t.somewhere, t.a FROM t WHERE t.a > 2"),
         {QStringLiteral("t.somewhere"), QStringLiteral("t.a")}, QStringLiteral("SELECT t.somewhere,t.a FROM t WHERE t.a > 2")},
        {"the word from in a text", QStringLiteral("SELECT t.a FROM t WHERE t.c <> 'from where'"), {QStringLiteral("t.a")},
         QStringLiteral("SELECT t.a FROM t WHERE t.c <> 'from where'")},
        {"two tables", QStringLiteral("SELECT t.a, u.x FROM t, u WHERE t.a = u.a"), {QStringLiteral("t.a"), QStringLiteral("u.x")},
         QStringLiteral("SELECT t.a,u.x FROM t, u WHERE t.a = u.a")},
        {"a sub-select among the columns", QStringLiteral("SELECT t.a, (SELECT max(u.x) FROM u) AS m FROM t"), {QStringLiteral("t.a")},
         QStringLiteral("SELECT t.a FROM t")},
        {"no visible column", QStringLiteral("SELECT t.a FROM t"), {}, QStringLiteral("SELECT FROM t")},
        {"no SELECT of its own", QString(), {QStringLiteral("t.a")}, QStringLiteral("SELECT t.a FROM t")},
    };
    // exportSelect() is static and works on text alone, so no window or list is needed. The
    // fallback "t" matters only in the last case, where the SELECT is empty; for "upper case" the
    // FROM clause keeps its own spelling and line breaks.
    for (const auto &c : cases)
        EXPECT_EQ(w_output::exportSelect(c.select, c.columns, QStringLiteral("t")), c.expected) << c.name;
}

TEST_F(Output, TextExportWritesTheHeadingLineAndTheVisibleColumnsOfTheListsRows)
{
    // The condition uses b, which is hidden: the export must still filter by it although b is not
    // among the selected columns. It leaves the rows 5, 3 and 1, in falling order.
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE t.b = 1 ORDER BY t.a DESC"));
    ASSERT_GT(list.retrieve(), 0);
    // Changes row 1 only in the list's buffer. The export retrieves again, so that row has to
    // appear in the file as r5.
    list.setItem(1, "c", QStringLiteral("not saved"));   // the file shows the database's rows
    const QString file = dir.filePath(QStringLiteral("list.TXT"));
    // Answers the success box; the file does not exist yet, so nothing is asked before it.
    rt::test::answerMessageBox(1);
    EXPECT_FALSE(exportAs(&w_output::rb_12, file));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据导出成功!!!")});
    // The heading line has the names a and c without the table, and b appears in neither heading
    // nor rows.
    EXPECT_EQ(fileText(QStringLiteral("list.TXT")), QStringLiteral("a\tc\r\n5\tr5\r\n3\tr3\r\n1\tr1\r\n"));

    rt::test::clearMessageBoxes();
    // Two boxes come this time, as the first export left the file behind: the overwrite question,
    // then the success message.
    rt::test::answerMessageBox(1);   // overwrite
    rt::test::answerMessageBox(1);
    EXPECT_FALSE(exportAs(&w_output::rb_12, file, false));
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("文件已经存在，要覆盖吗???"), QStringLiteral("数据导出成功!!!")}));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Question));
    EXPECT_EQ(fileText(QStringLiteral("list.TXT")), QStringLiteral("5\tr5\r\n3\tr3\r\n1\tr1\r\n")) << "no heading line";
    // The edit made before the exports is still there, so the list itself was not retrieved again.
    EXPECT_EQ(list.getItemString(1, "c"), QStringLiteral("not saved")) << "the list is left as it was";
}

TEST_F(Output, EveryOtherFormatIsWrittenWithoutHeadings)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE t.a < 3"));
    const QString file = dir.filePath(QStringLiteral("list.CSV"));
    rt::test::answerMessageBox(1);
    // The heading box is ticked, yet the file starts with the first row: exportRun() passes the
    // heading on for TEXT alone.
    EXPECT_FALSE(exportAs(&w_output::rb_11, file, true));
    EXPECT_EQ(fileText(QStringLiteral("list.CSV")), QStringLiteral("1,\"r1\"\r\n2,\"r2\"\r\n"));
    const QString sql = dir.filePath(QStringLiteral("list.SQL"));
    rt::test::answerMessageBox(1);
    EXPECT_FALSE(exportAs(&w_output::rb_4, sql, true));
    // The statements name only the visible columns, as they are made from the generated grid and
    // not from the list.
    EXPECT_EQ(fileText(QStringLiteral("list.SQL")),
              QStringLiteral("INSERT INTO t (a,c) VALUES (1,'r1');\r\nINSERT INTO t (a,c) VALUES (2,'r2');\r\n"));
}

TEST_F(Output, RefusalsKeepTheWindowOpenAndWriteNothing)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    // an empty name
    rt::test::answerMessageBox(1);
    // TEXT is chosen first because the EXCEL5 default would go to the spreadsheet export without
    // looking at the name. The click leaves the empty name empty.
    EXPECT_TRUE(run([](w_output *w) {
        rt::test::click(w->rb_12);
        rt::test::click(w->pb_ok);
    }));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("文件名不能为空，请重新输入!!!")});

    // an existing file, and the answer No
    writeFile(QStringLiteral("old.TXT"), "old");
    rt::test::clearMessageBoxes();
    // The answer 2 stands for No; exportRun() goes on only with 1.
    rt::test::answerMessageBox(2);
    EXPECT_TRUE(exportAs(&w_output::rb_12, dir.filePath(QStringLiteral("old.TXT"))));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("文件已经存在，要覆盖吗???")});
    EXPECT_EQ(fileText(QStringLiteral("old.TXT")), QStringLiteral("old"));

    // no visible column: the database refuses the SELECT
    list.modify(QStringLiteral("a.Visible=0 c.Visible=0"));
    rt::test::clearMessageBoxes();
    // One answer for the overwrite question and one for the error box that follows it.
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    // With b hidden from the start, no column is left and the statement becomes "SELECT FROM t".
    // The refusal comes before anything is saved, so even the agreed overwrite leaves the old
    // file, and the window stays open.
    EXPECT_TRUE(exportAs(&w_output::rb_12, dir.filePath(QStringLiteral("old.TXT"))));
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    EXPECT_TRUE(rt::test::messageBoxes().back().text.startsWith(QStringLiteral("SyntaxFromSQL错误: "))) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(fileText(QStringLiteral("old.TXT")), QStringLiteral("old"));
    // The whole folder is compared, so a stray or half-written file would show as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.TXT")});
}

TEST_F(Output, AFailedRetrieveOrSaveIsReportedAndLeavesTheOldFile)
{
    // the statement is accepted and its first row read, a later row fails
    // while it is fetched
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE abs(-9223372036854775806 - t.a) > 0"), false);
    // The file exists beforehand, so the test can tell that a failure after the agreed overwrite
    // still leaves its content alone.
    writeFile(QStringLiteral("old.CSV"), "old");
    // The condition fails on the second row: for a = 1 the difference is -9223372036854775807,
    // whose absolute value just fits 64 bits; for a = 2 it is -9223372036854775808, whose absolute
    // value does not.
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    EXPECT_FALSE(exportAs(&w_output::rb_11, dir.filePath(QStringLiteral("old.CSV"))));
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    const QString failed = rt::test::messageBoxes().back().text;
    // The line break after the text marks the failed retrieve, which appends the database's
    // message; a failed save shows the text alone.
    EXPECT_TRUE(failed.startsWith(QStringLiteral("数据导出失败!!!\n"))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("overflow"))) << "the database's text: " << failed.toStdString();
    EXPECT_EQ(fileText(QStringLiteral("old.CSV")), QStringLiteral("old"));

    // a folder that is not there
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    // The file cannot exist in a missing folder, so no overwrite question comes and one answer is
    // enough. The retrieve works here, and it is saveAs() that fails.
    EXPECT_FALSE(exportAs(&w_output::rb_7, dir.filePath(QStringLiteral("none/x.DIF"))));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据导出失败!!!")});
    // Nothing was written beside the old file, and it was not removed either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.CSV")});
}

TEST_F(Output, TheWorkbookFormatsGoToTheSpreadsheetExportAndClose)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    // Collects the argument of each call, so both the number of calls and the object handed over
    // can be compared.
    QList<QObject *> calls;
    rt::registerGlobalFunction(QStringLiteral("uf_save_dw_as_excel"), [&calls](rt::Args &a) {
        calls << a.value(0).value<QObject *>();
        // A result of -1 shows that the window closes without regard to what the function returns.
        return QVariant(-1);
    });
    // at once after opening: EXCEL5 is selected, the empty name is not looked at
    EXPECT_FALSE(run([](w_output *w) { rt::test::click(w->pb_ok); }));
    EXPECT_FALSE(run([](w_output *w) {
        rt::test::click(w->rb_14);
        rt::test::click(w->pb_ok);
    }));
    // Compared by address: both formats hand over the list itself, not the window's hidden grid.
    EXPECT_EQ(calls, (QList<QObject *>{&list, &list}));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(systemErrors.isEmpty());

}

TEST_F(Output, CancelClosesAndWritesNothing)
{
    makeList(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    // A complete name and a writable format are set first, so an export could have succeeded; only
    // the cancel button keeps the file from being written.
    EXPECT_FALSE(run([this](w_output *w) {
        rt::test::type(w->sle_1, dir.filePath(QStringLiteral("x.TXT")));
        rt::test::click(w->rb_12);
        rt::test::click(w->pb_cancel);
    }));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
