// The code-list window and the code entry dialog on a database of their
// own: categories from the named conditions, the buttons as the lists and
// the role allow, adding with the category's next number, inserting with
// renumbering that the students' condition values follow, modifying, and
// deleting only after a question and only values no student holds. The
// tables are read back with the sqlite3 client.
#include "division/w_code_add.h"
#include "division/w_code_brow.h"

#include "division/division_test_support.h"
#include "runtime/ui/messagebox.h"

namespace {

using divisiontest::WindowTest;

// Conditions: row 1 unused, 城乡 (tj1), 特长 (tj2). 城乡 has a gap in its
// numbers; a category of an old name holds the largest bh.
const QStringList kData = {
    QStringLiteral("UPDATE fb_tiao SET tjm = '城乡' WHERE bh = 2"),
    QStringLiteral("UPDATE fb_tiao SET tjm = '特长' WHERE bh = 3"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '城乡', 1, '城镇')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '城乡', 2, '农村')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (5, '城乡', 5, '郊区')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (6, '城乡', 7, '山区')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '特长', 1, '体育')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '特长', 2, '音乐')"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (9, '旧名', 1, '其他')"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, tj1, tj2) VALUES (1, '甲', 1, 2, 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, tj1, tj2) VALUES (2, '乙', 0, 5, 2)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, tj1, tj2) VALUES (3, '丙', 1, 1, 2)"),
};

QStringList namesOf(rt::DataWindowControl *dw, const char *column)
{
    QStringList l;
    for (long r = 1; r <= dw->rowCount(); ++r)
        l << dw->getItemString(r, column);
    return l;
}

// A click on a row of a grid, as a person chooses it.
void clickRow(rt::DataWindowControl *dw, long row)
{
    const int header = dw->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
    const int detail = dw->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
    rt::test::clickAt(dw->control(), QPoint(60, header + int(row - 1) * detail + detail / 2));
    ASSERT_EQ(dw->getRow(), row);
}

class Codes : public WindowTest {
protected:
    void SetUp() override {}
    QString stored(const QString &category) const
    {
        return inst.query(QStringLiteral("SELECT bh, xh, name FROM sys_code WHERE code = '%1' ORDER BY xh, bh").arg(category));
    }
    QString students() const { return inst.query(QStringLiteral("SELECT bh, tj1, tj2 FROM fb_xsxx ORDER BY bh")); }
    bool browse(const std::function<void(w_code_brow *)> &act) { return run<w_code_brow>(QStringLiteral("w_code_brow"), act); }
    // The entry dialog as the next modal window: types the text and presses
    // the confirm button `times` times (the add mode stays open), then
    // leaves it open or closed as it is.
    static void enter(const QStringList &texts)
    {
        rt::test::onOpen(QStringLiteral("w_code_add"), [texts](rt::Window *w) {
            auto *d = qobject_cast<w_code_add *>(w);
            ASSERT_NE(d, nullptr);
            for (const QString &t : texts) {
                rt::test::type(d->sle_1, t);
                rt::test::click(d->cb_yes);
                if (!d->isOpen())
                    return;
            }
            if (d->isOpen())
                rt::test::click(d->cb_cancel);
        });
    }
};

// "enabled" flags of add, insert, modify, delete.
QString buttons(w_code_brow *w)
{
    return QStringLiteral("%1%2%3%4")
        .arg(w->cb_add->isEnabled() ? 1 : 0)
        .arg(w->cb_insert->isEnabled() ? 1 : 0)
        .arg(w->cb_modify->isEnabled() ? 1 : 0)
        .arg(w->cb_delete->isEnabled() ? 1 : 0);
}

TEST_F(Codes, CategoriesAreTheNamedConditionsAndTheirValuesFollowTheChoice)
{
    prepare(kData);
    browse([&](w_code_brow *w) {
        EXPECT_EQ(w->title(), QStringLiteral("代码管理"));
        EXPECT_EQ(namesOf(w->dw_1, "pbv_name"), (QStringList{QStringLiteral("城乡"), QStringLiteral("特长")}));
        EXPECT_EQ(w->iw_type, QStringLiteral("城乡"));
        EXPECT_EQ(w->dw_2->tag(), QStringLiteral("城乡"));
        EXPECT_EQ(namesOf(w->dw_2, "name"), (QStringList{QStringLiteral("城镇"), QStringLiteral("农村"), QStringLiteral("郊区"), QStringLiteral("山区")}));
        EXPECT_EQ(buttons(w), QStringLiteral("1111"));
        EXPECT_TRUE(w->dw_1->isSelected(1));
        EXPECT_EQ(w->dw_2->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
        clickRow(w->dw_1, 2);
        EXPECT_EQ(w->iw_type, QStringLiteral("特长"));
        EXPECT_EQ(w->dw_2->tag(), QStringLiteral("特长"));
        EXPECT_EQ(namesOf(w->dw_2, "name"), (QStringList{QStringLiteral("体育"), QStringLiteral("音乐")}));
        EXPECT_TRUE(w->dw_1->isSelected(2));
        EXPECT_FALSE(w->dw_1->isSelected(1));
    });
}

TEST_F(Codes, ButtonsFollowTheListsAndTheRole)
{
    struct Case {
        const char *what;
        QStringList data;
        QString role;
        QString buttons;
    };
    const std::vector<Case> cases = {
        {"no condition in use", {}, divisiontest::kSuper, QStringLiteral("0000")},
        {"a category without values", {QStringLiteral("UPDATE fb_tiao SET tjm = '城乡' WHERE bh = 1")}, divisiontest::kSuper, QStringLiteral("1100")},
        {"values, another role", kData, QStringLiteral("一般用户"), QStringLiteral("0000")},
        {"values, no role", kData, QString(), QStringLiteral("0000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sessiontest::closeAllWindows();
        sessiontest::resetGlobals();
        inst.prepareDatabase(QStringList{QStringLiteral("DELETE FROM sys_code"), QStringLiteral("DELETE FROM fb_xsxx"), QStringLiteral("UPDATE fb_tiao SET tjm = '<自定义>'")} + c.data);
        inst.connectSqlca();
        uo_fun = new uo_function;
        gs_userstatus = c.role;
        gs_inc = QStringLiteral("Morvel");
        browse([&](w_code_brow *w) { EXPECT_EQ(buttons(w), c.buttons); });
    }
}

TEST_F(Codes, AddNumbersAfterTheCategorysLargestAndStaysOpen)
{
    prepare(kData);
    browse([&](w_code_brow *w) {
        rt::test::answerMessageBox(1);
        enter({QString(), QStringLiteral("高山"), QStringLiteral("海岛")});
        rt::test::click(w->cb_add);
        EXPECT_EQ(namesOf(w->dw_2, "name").mid(4), (QStringList{QStringLiteral("高山"), QStringLiteral("海岛")}));
    });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("代码不能为空，请重新输入!!!")});
    EXPECT_EQ(stored(QStringLiteral("城乡")),
              QStringLiteral("1|1|城镇\n2|2|农村\n5|5|郊区\n6|7|山区\n10|8|高山\n11|9|海岛"));
}

// The next number another program's code left past what the list's column
// holds: the entry stops before the list changes, says so, and nothing is
// stored (no code without its number).
TEST_F(Codes, AnAddWhoseNextNumberTheListCannotHoldStopsBeforeAnythingChanges)
{
    QStringList data = kData;
    data << QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (2147483647, '特长', 3, '美术')");
    prepare(data);
    const QString before = inst.query(QStringLiteral("SELECT bh, code, xh, name FROM sys_code ORDER BY bh"));
    browse([&](w_code_brow *w) {
        rt::test::answerMessageBox(1);
        enter({QStringLiteral("高山")});
        rt::test::click(w->cb_add);
    });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("代码的编号已经用完，不能再增加代码，数据库没有改变")});
    EXPECT_EQ(inst.query(QStringLiteral("SELECT bh, code, xh, name FROM sys_code ORDER BY bh")), before);
}

TEST_F(Codes, InsertRenumbersTheValuesAndTheStudentsFollow)
{
    prepare(kData);
    browse([&](w_code_brow *w) {
        clickRow(w->dw_2, 2);   // before 农村
        enter({QStringLiteral("近郊")});
        rt::test::click(w->cb_insert);
        EXPECT_EQ(namesOf(w->dw_2, "name"),
                  (QStringList{QStringLiteral("城镇"), QStringLiteral("近郊"), QStringLiteral("农村"), QStringLiteral("郊区"), QStringLiteral("山区")}));
        EXPECT_EQ(namesOf(w->dw_2, "xh").join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5"));
    });
    EXPECT_EQ(stored(QStringLiteral("城乡")), QStringLiteral("1|1|城镇\n10|2|近郊\n2|3|农村\n5|4|郊区\n6|5|山区"));
    // tj1 holds 城乡: 2 (农村) -> 3, 5 (郊区) -> 4, 1 stays; tj2 (特长) untouched.
    EXPECT_EQ(students(), QStringLiteral("1|3|1\n2|4|2\n3|1|2"));
    EXPECT_EQ(stored(QStringLiteral("特长")), QStringLiteral("3|1|体育\n4|2|音乐"));
}

TEST_F(Codes, InsertIntoAnEmptyCategoryNumbersOne)
{
    prepare(QStringList{QStringLiteral("UPDATE fb_tiao SET tjm = '住宿' WHERE bh = 1")} + kData);
    browse([&](w_code_brow *w) {
        ASSERT_EQ(w->iw_type, QStringLiteral("住宿"));
        enter({QStringLiteral("走读")});
        rt::test::click(w->cb_insert);
        EXPECT_EQ(buttons(w), QStringLiteral("1111"));
    });
    EXPECT_EQ(stored(QStringLiteral("住宿")), QStringLiteral("10|1|走读"));
    EXPECT_EQ(students(), QStringLiteral("1|2|1\n2|5|2\n3|1|2"));
}

TEST_F(Codes, ModifyChangesOnlyTheText)
{
    prepare(kData);
    browse([&](w_code_brow *w) {
        clickRow(w->dw_2, 3);
        rt::test::onOpen(QStringLiteral("w_code_add"), [](rt::Window *win) {
            auto *d = qobject_cast<w_code_add *>(win);
            EXPECT_EQ(d->sle_1->text(), QStringLiteral("郊区"));
            rt::test::type(d->sle_1, QStringLiteral("城郊"));
            rt::test::click(d->cb_yes);
            EXPECT_FALSE(d->isOpen());
        });
        rt::test::click(w->cb_modify);
    });
    EXPECT_EQ(stored(QStringLiteral("城乡")), QStringLiteral("1|1|城镇\n2|2|农村\n5|5|城郊\n6|7|山区"));
}

TEST_F(Codes, DeleteAsksAndKeepsValuesThatStudentsHold)
{
    prepare(kData);
    const QString before = stored(QStringLiteral("城乡"));
    browse([&](w_code_brow *w) {
        // 山区 (row 4): no student holds it. First answered No, then Yes.
        clickRow(w->dw_2, 4);
        rt::test::answerMessageBox(2);
        rt::test::click(w->cb_delete);
        EXPECT_EQ(w->dw_2->rowCount(), 4);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_delete);
        EXPECT_EQ(w->dw_2->rowCount(), 3);
        // 农村 (row 2) is held by a student.
        clickRow(w->dw_2, 2);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_delete);
        EXPECT_EQ(w->dw_2->rowCount(), 3);
    });
    ASSERT_EQ(rt::test::messageBoxes().size(), 4u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("确定要删除“山区”吗？"));
    EXPECT_EQ(rt::test::messageBoxes()[0].buttons, int(rt::YesNo));
    EXPECT_EQ(rt::test::messageBoxes()[3].text, QStringLiteral("该代码已被学生使用，不能删除!!!"));
    // No renumbering; the held value stays.
    EXPECT_EQ(stored(QStringLiteral("城乡")), QStringLiteral("1|1|城镇\n2|2|农村\n5|5|郊区"));
    EXPECT_NE(stored(QStringLiteral("城乡")), before);
}

TEST_F(Codes, AFailedDeleteReadsTheListAgain)
{
    prepare(kData);
    browse([&](w_code_brow *w) {
        clickRow(w->dw_2, 4);
        rt::test::failNextSql(QStringLiteral("DELETE FROM"), 5, QStringLiteral("database is locked"));
        rt::test::answerMessageBox(1);   // the question
        rt::test::answerMessageBox(1);   // the database's refusal, shown by the list
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_delete);
        EXPECT_EQ(namesOf(w->dw_2, "name"), (QStringList{QStringLiteral("城镇"), QStringLiteral("农村"), QStringLiteral("郊区"), QStringLiteral("山区")}));
        EXPECT_EQ(w->dw_2->deletedCount(), 0);
        EXPECT_EQ(buttons(w), QStringLiteral("1111"));
    });
    EXPECT_EQ(boxTexts().last(), QStringLiteral("数据更新失败!!!\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）"));
    EXPECT_EQ(stored(QStringLiteral("城乡")), QStringLiteral("1|1|城镇\n2|2|农村\n5|5|郊区\n6|7|山区"));
}

TEST_F(Codes, AFailedEntryIsRolledBackTogetherWithTheStudents)
{
    prepare(kData);
    const QString before = stored(QStringLiteral("城乡")) + students();
    browse([&](w_code_brow *w) {
        clickRow(w->dw_2, 1);
        // The list saves; the students' renumbering fails: both roll back.
        rt::test::failNextSql(QStringLiteral("UPDATE fb_xsxx"), 5, QStringLiteral("database is locked"));
        rt::test::answerMessageBox(1);
        enter({QStringLiteral("新值")});
        rt::test::click(w->cb_insert);
        EXPECT_EQ(namesOf(w->dw_2, "name"), (QStringList{QStringLiteral("城镇"), QStringLiteral("农村"), QStringLiteral("郊区"), QStringLiteral("山区")}));
    });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("代码更新失败!!!\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）")});
    EXPECT_EQ(stored(QStringLiteral("城乡")) + students(), before);
}

} // namespace
