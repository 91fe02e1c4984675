// The navigation-table editor on a fresh database: a navigation file in GBK
// or UTF-8 replaces the table (which then equals the file), a refused file
// or a refused user leaves the table as it was, a failed save rolls back and
// can be retried, and the browse button fills the path.
#include "navigation/w_update_menu.h"

#include "runtime/core/strings.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "runtime/core/registry.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <functional>

namespace {

// The order of the fields in a file line, so a row read with this list compares directly with a
// line: bh is field 0, iconid field 5, objectname field 6.
const char *const kColumns = "bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr";

// A navigation file of three rows that reuses numbers of the seed's rows.
const QStringList kNewRows = {
    "1\tvarn\t学生管理\t学生信息\tnav_students.png\t1\tuo_varn_xsxx\tU\t\tT\tdw_varn_xsxx\t",
    "2\tvarn\t系统维护\t更新菜单\tnav_menu.png\t4\tw_update_menu\tW\t\tT\t\t",
    "30\tvarn\t系统维护\t关于\tnav_about.png\t8\tw_about\tw\t参数\tF\t\t1",
};

// Gives each test a connected sqlca, a uo_fun and the super user's status, all globals that the
// window reads. Tests queue their answers, let run() open the window and work in it, then compare
// table() with the seed or the new rows.
class UpdateMenu : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function; without this
        // check the code below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(files.isValid());
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        // Deletions and insertions must share one transaction, or the failed save could not give
        // the old rows back.
        sqlca.setAutoCommit(false);
        uo_fun = new uo_function;
        gs_userstatus = QStringLiteral("超级用户");
        seed = table();
        // Pins the seed's size, which the last test expects again as the grid's row count.
        ASSERT_EQ(seed.size(), 19);
        // The program has every class its rows name; this test program holds
        // only the navigation's own, so the others stand in as empty doubles.
        for (const QString &row : seed + kNewRows) {
            const QStringList f = row.split(QLatin1Char('\t'));
            // Registrations are not undone in TearDown, so a name may already be there from an
            // earlier test in the same process.
            const QString name = f.value(6);
            if (name.isEmpty() || rt::classExists(name))
                continue;
            if (f.value(7) == QLatin1String("U"))
                rt::registerClass(name, rt::ClassKind::UserObject, [](rt::Object *p) -> rt::Object * { return new rt::UserObject(p); });
            else
                rt::registerClass(name, rt::ClassKind::Window, [](rt::Object *p) -> rt::Object * { return new rt::Window(p); });
        }
    }
    // googletest calls this even when SetUp stopped early, hence the check for a connection;
    // deleting a null uo_fun does no harm.
    void TearDown() override
    {
        // The hook set by run() refers to that function's locals and must not outlive the test.
        rt::test::clearOnOpen();
        if (sqlca.isConnected()) {
            // With auto-commit off even the SELECTs of table() can leave a transaction open, so it
            // is ended before disconnecting.
            sqlca.rollback();
            sqlca.disconnect();
        }
        delete uo_fun;
        uo_fun = nullptr;
        gs_userstatus.clear();
        EngineTest::TearDown();
    }

    // The table, one line per row in bh order, the fields as the file holds them.
    QStringList table()
    {
        // Reads through sqlca itself and so would also see rows not yet committed. NULL is written
        // as <null> to tell it from an empty string; an empty field of the file must come back as
        // the latter.
        QStringList rows;
        QSqlQuery q(sqlca.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM sys_menu ORDER BY bh").arg(QString::fromLatin1(kColumns))));
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < 12; ++i)
                f << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << f.join(QLatin1Char('\t'));
        }
        return rows;
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        // The file is closed, and its bytes flushed, when f goes out of scope, before the window
        // reads it.
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The line end is also put after the last line, so such a file ends in an empty element that
    // the check has to drop.
    QByteArray gbk(const QStringList &lines, const char *eol = "\r\n") { return rt::toAnsi(lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol)); }

    // Opens the window and lets `act` work in it; the window is closed
    // afterwards when `act` left it open. Answers whether it was still open.
    bool run(const std::function<void(w_update_menu *)> &act)
    {
        // The window is modal and rt::open returns only after it has closed, so act has to run
        // inside the open hook. The state is noted before the cancel click, which would otherwise
        // hide whether act had closed the window.
        bool open = false;
        rt::test::onOpen(QStringLiteral("w_update_menu"), [&](rt::Window *w) {
            auto *win = static_cast<w_update_menu *>(w);
            act(win);
            open = win->isOpen();
            if (open)
                rt::test::click(win->pb_cancel);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_update_menu")), 1);
        return open;
    }
    // Types the path and presses the update button, answering `boxes` boxes.
    std::function<void(w_update_menu *)> update(const QString &path, int boxes = 1)
    {
        // Path and count are captured by value because the function runs after update() has
        // returned. The answers are queued before the click, as the boxes appear while the click
        // is being handled.
        return [path, boxes](w_update_menu *w) {
            for (int i = 0; i < boxes; ++i)
                rt::test::answerMessageBox(1);
            rt::test::type(w->sle_1, path);
            rt::test::click(w->pb_update);
        };
    }
    QStringList boxTexts() const
    {
        // Boxes add up in the order shown until clearMessageBoxes, so tests that loop over cases
        // clear them each time.
        QStringList l;
        for (const auto &b : rt::test::messageBoxes())
            l << b.text;
        return l;
    }

    QTemporaryDir files;
    QStringList seed;
};

TEST_P(UpdateMenu, AFileInGbkOrUtf8BecomesTheWholeTable)
{
    // The cases run one after another on the same table: the first replaces the seed, the later
    // ones replace the three rows by themselves, with the same numbers deleted and inserted again.
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"GBK, CRLF", gbk(kNewRows)},
        {"UTF-8 with BOM, LF", QByteArray("\xEF\xBB\xBF") + (kNewRows.join('\n') + '\n').toUtf8()},
        {"UTF-8 without BOM or final line feed", kNewRows.join('\n').toUtf8()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        const QString path = write(QStringLiteral("menu%1.txt").arg(++n), c.bytes);
        // False means that the window closed by itself, which it does only after a successful
        // save.
        EXPECT_FALSE(run(update(path)));
        EXPECT_EQ(boxTexts(), QStringList({"菜单更新成功，请退出程序再进入!!!"}));
        EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
        EXPECT_EQ(table(), kNewRows);
    }
    // Committed: a second connection sees the new rows.
    rt::Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0);
    QSqlQuery q(other.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM sys_menu")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    other.disconnect();
}

// All numbers in the file are already in the table, so this passes only if the old rows are gone
// before the same numbers are inserted. It also takes every object name of the seed through the
// class check.
TEST_P(UpdateMenu, TheSeedWrittenOutReplacesItselfUnchanged)
{
    EXPECT_FALSE(run(update(write(QStringLiteral("seed.txt"), gbk(seed)))));
    EXPECT_EQ(table(), seed);
}

TEST_P(UpdateMenu, ARefusedFileLeavesTheTableAsItWas)
{
    QStringList elevenFields = kNewRows;
    // One trailing tab fewer than in the new rows, which leaves eleven fields though the visible
    // text is the same.
    elevenFields[1] = QStringLiteral("2\tvarn\t系统维护\t更新菜单\tnav_menu.png\t4\tw_update_menu\tW\t\tT\t");
    QStringList thirteenFields = kNewRows;
    thirteenFields[2] += QStringLiteral("\textra");
    QStringList badBh = kNewRows;
    badBh[0].replace(0, 1, QStringLiteral("1a"));
    QStringList emptyIconId = kNewRows;
    // Only the content of field 5 goes; both tabs stay, so the line still has twelve fields and
    // reaches the number check.
    emptyIconId[2].replace(QStringLiteral("\t8\t"), QStringLiteral("\t\t"));
    QStringList hugeBh = kNewRows;
    // This fits a qlonglong but not 32 bits, so it is the range check that refuses it.
    hugeBh[1].replace(0, 1, QStringLiteral("99999999999"));
    QStringList tooLong = kNewRows;
    // Passes the text check, which knows no column widths, and fails in the trial import at row 2,
    // column 3.
    tooLong[1].replace(QStringLiteral("系统维护"), QString(31, QChar(0x7EC4)));
    QStringList gap = kNewRows;
    gap.insert(1, QString());
    QStringList unknownClass = kNewRows;
    unknownClass[2].replace(QStringLiteral("w_about"), QStringLiteral("w_nothere"));
    QStringList aMenu = kNewRows;
    aMenu[0].replace(QStringLiteral("uo_varn_xsxx"), QStringLiteral("m_public_menu"));

    // The image header is given with its length of 16 because it contains zero bytes, at which a
    // plain C string would end. Its first line has no tab and so counts as one field.
    struct Case {
        const char *what;
        QString path;
        QString message;
    } cases[] = {
        {"empty path", QString(), "文件名不能为空，请重新输入或选择!!!"},
        {"no file", files.filePath(QStringLiteral("missing.txt")), "对不起，文件没找到，请重新输入或选择!!!"},
        {"empty file", write("empty.txt", QByteArray()), "文件中没有菜单数据，菜单没有更新!!!"},
        {"blank lines only", write("blank.txt", "\r\n\r\n"), "文件中没有菜单数据，菜单没有更新!!!"},
        {"eleven fields", write("f11.txt", gbk(elevenFields)), "文件第2行不是12个字段，菜单没有更新!!!"},
        {"thirteen fields", write("f13.txt", gbk(thirteenFields)), "文件第3行不是12个字段，菜单没有更新!!!"},
        {"a line missing in between", write("gap.txt", gbk(gap)), "文件第2行不是12个字段，菜单没有更新!!!"},
        {"another format", write("pic.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
         "文件第1行不是12个字段，菜单没有更新!!!"},
        {"bh not a number", write("bh.txt", gbk(badBh)), "文件第1行的编号不是整数，菜单没有更新!!!"},
        {"bh beyond a long", write("big.txt", gbk(hugeBh)), "文件第2行的编号不是整数，菜单没有更新!!!"},
        {"iconid empty", write("icon.txt", gbk(emptyIconId)), "文件第3行的图片ID不是整数，菜单没有更新!!!"},
        {"a class the program does not have", write("class.txt", gbk(unknownClass)),
         "文件第3行的对象“w_nothere”不是本系统的窗口或对象，菜单没有更新!!!"},
        {"a menu, not a window", write("menu.txt", gbk(aMenu)), "文件第1行的对象“m_public_menu”不是本系统的窗口或对象，菜单没有更新!!!"},
        {"group name too long", write("long.txt", gbk(tooLong)), "文件第2行第3列的数据不正确，菜单没有更新!!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        bool focused = false;
        // The focus has to be read inside the window's run, since run() closes the window before
        // it returns. True from run() shows that the refusal left it open.
        EXPECT_TRUE(run([&](w_update_menu *w) {
            update(c.path)(w);
            focused = w->sle_1->widget()->hasFocus();
        }));
        EXPECT_EQ(boxTexts(), QStringList({c.message}));
        EXPECT_TRUE(focused);
        EXPECT_EQ(table(), seed);
    }
}

TEST_P(UpdateMenu, OnlyTheSuperUserReplacesTheTable)
{
    // The file itself is good, so only the user's status can be the reason for a refusal.
    const QString path = write(QStringLiteral("menu.txt"), gbk(kNewRows));
    for (const char *role : {"系统管理员", "普通操作员", "一般用户", ""}) {
        SCOPED_TRACE(role);
        gs_userstatus = QString::fromUtf8(role);
        rt::test::clearMessageBoxes();
        EXPECT_TRUE(run(update(path)));
        EXPECT_EQ(boxTexts(), QStringList({"对不起，只有超级用户才能更新菜单!!!"}));
        EXPECT_EQ(table(), seed);
    }
}

TEST_P(UpdateMenu, AFailedSaveRollsBackAndAFurtherPressRetries)
{
    QStringList twice = kNewRows;
    // The "30" becomes "1". Neither the text check nor the import compares rows with each other,
    // so the duplicate is noticed only by the database during the save.
    twice[2].replace(0, 2, QStringLiteral("1"));   // two rows numbered 1
    const QString bad = write(QStringLiteral("twice.txt"), gbk(twice));
    const QString good = write(QStringLiteral("good.txt"), gbk(kNewRows));

    QStringList during;
    const bool open = run([&](w_update_menu *w) {
        update(bad, 2)(w);   // the engine's database error, then the failure
        // Read on the window's own connection while it is still open: the seed's rows can show
        // here only if the failed save was rolled back.
        during = table();
        // The second press works in the same window, whose grid still holds the rows of the failed
        // attempt.
        update(good)(w);
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(during, seed);
    const QStringList texts = boxTexts();
    ASSERT_EQ(texts.size(), 3);
    // The window's message with the database's text below it.
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("数据更新失败!!!\n"))) << texts.at(1).toStdString();
    // Longer than the window's own message, so some text of the database must follow it.
    EXPECT_GT(texts.at(1).size(), QStringLiteral("数据更新失败!!!\n").size());
    EXPECT_EQ(texts.at(2), QStringLiteral("菜单更新成功，请退出程序再进入!!!"));
    EXPECT_EQ(table(), kNewRows);
}

TEST_P(UpdateMenu, BrowseFillsThePathAndCancelKeepsTheTypedOne)
{
    const QString chosen = write(QStringLiteral("NAV.TXT"), gbk(kNewRows));
    QStringList texts;
    run([&](w_update_menu *w) {
        rt::test::answerFileDialog(chosen);
        rt::test::click(w->cb_brow);
        texts << w->sle_1->text();
        // No such file is needed, because the update button is not pressed and the path is never
        // opened.
        rt::test::type(w->sle_1, QStringLiteral("/typed/by/hand.txt"));
        rt::test::cancelFileDialog();
        rt::test::click(w->cb_brow);
        texts << w->sle_1->text();
    });
    EXPECT_EQ(texts, QStringList({chosen, "/typed/by/hand.txt"}));
    // The cancelled dialog is recorded as well.
    ASSERT_EQ(rt::test::fileDialogs().size(), 2u);
    const rt::test::FileDialogRecord &d = rt::test::fileDialogs().front();
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.title, QStringLiteral("打开文件"));
    EXPECT_EQ(d.ext, QStringLiteral("TXT"));
    EXPECT_EQ(d.filter, QStringLiteral("文本文件(*.TXT),*.TXT,文本文件(*.*),*.*"));
    EXPECT_EQ(table(), seed);
}

TEST_P(UpdateMenu, TheWindowIsAModalDialogWithItsControlsInOrder)
{
    QStringList names;
    bool modal = false;
    QString title;
    run([&](w_update_menu *w) {
        modal = w->isModal();
        title = w->title();
        for (rt::DragObject *c : w->controls())
            names << c->instanceName();
        EXPECT_FALSE(w->dw_1->isVisible());
        // The hook runs after the open script, so the seed's rows are already in the hidden grid.
        EXPECT_EQ(w->dw_1->rowCount(), 19);
        // Esc presses the cancel button.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(modal);
    EXPECT_EQ(title, QStringLiteral("更新菜单"));
    // The order in which the constructor creates the controls; bringing st_2 and st_3 to the top
    // does not change it.
    EXPECT_EQ(names, QStringList({"dw_1", "cb_brow", "sle_1", "pb_cancel", "pb_update", "uo_2", "st_3", "st_2", "st_1", "uo_1"}));
}

// A TEST_P body runs only once its suite is instantiated; without this line none of the tests
// above would run.
VRT_ON_BOTH_ENGINES(UpdateMenu);

} // namespace
