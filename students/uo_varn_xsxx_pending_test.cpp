// A command that comes while a cell of the register still holds typed text
// (no Tab, no Enter): the text is stored as typed, with the total equal to
// the scores, or the grid refuses it with its message, the command does
// nothing and the text stays; checked in the database after 保存.
#include "students/students_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/testing/sys_hooks.h"

#include <QLineEdit>

#include <functional>

using namespace students::test;

namespace {

const QString kSaved = QStringLiteral("数据保存成功!!!");

class PendingText : public StudentsTest {
protected:
    void click(const char *column, long row)
    {
        const QRect r = list->dw_1->objectPixelRect(QString::fromLatin1(column), row);
        ASSERT_FALSE(r.isEmpty()) << column;
        rt::test::clickAt(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
    }
    QString editorText() const
    {
        auto *e = qobject_cast<QLineEdit *>(list->dw_1->editorWidget());
        return e ? e->text() : QStringLiteral("<no editor>");
    }
};

struct Command {
    const char *name;
    std::function<void(uo_varn_xsxx *, bool taken)> run;
    long rowsAfter;   // the rows shown after it, when the typed number was taken
};

} // namespace

// 学生2 has 语文 70 and 总成绩 70; 95 (or a refused 85。5) is typed into
// 语文 and a command comes: by key, by button, by its event.
TEST_F(PendingText, ACommandStoresTheTypedScoreWithItsTotalOrRefusesAndKeepsIt)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    const Command commands[] = {
        {"Insert (key)", [](uo_varn_xsxx *l, bool) { rt::test::pressKey(l->dw_1->control(), Qt::Key_Insert); }, 4},
        {"插入 (button)", [](uo_varn_xsxx *l, bool) { rt::test::click(l->p_insert); }, 4},
        {"添加 (button)", [](uo_varn_xsxx *l, bool) { rt::test::click(l->p_add); }, 4},
        {"ue_insert (event)", [](uo_varn_xsxx *l, bool) { l->triggerEvent(QStringLiteral("ue_insert")); }, 4},
        {"删除 (answered No)", [](uo_varn_xsxx *l, bool taken) {
             if (taken)
                 rt::test::answerMessageBox(2);   // asked only once the text is taken
             l->triggerEvent(QStringLiteral("ue_delete"));
         }, 3},
        {"Down (key)", [](uo_varn_xsxx *l, bool) { rt::test::pressKey(l->dw_1->control(), Qt::Key_Down); }, 3},
        {"Up (key)", [](uo_varn_xsxx *l, bool) { rt::test::pressKey(l->dw_1->control(), Qt::Key_Up); }, 3},
    };
    struct Typed {
        const char *text;
        bool taken;
    };
    for (const Typed &t : {Typed{"95", true}, Typed{"85。5", false}}) {
        for (const Command &c : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.text);
            exec(QStringLiteral("DELETE FROM fb_xsxx"));
            addStudents(3);
            exec(QStringLiteral("UPDATE fb_xsxx SET cj1 = 70, zcj = 70 WHERE bh = 2"));
            rt::test::clearMessageBoxes();
            openList();
            const QString typed = QString::fromUtf8(t.text);
            const QString refused = QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed);
            click("cj1", 2);
            rt::test::type(list->dw_1->control(), typed);
            if (!t.taken)
                rt::test::answerMessageBox(1);
            c.run(list, t.taken);
            if (t.taken) {
                EXPECT_EQ(list->dw_1->rowCount(), c.rowsAfter);
                rt::test::answerMessageBox(1);
                list->triggerEvent(QStringLiteral("ue_save"));
                EXPECT_EQ(boxTexts().isEmpty() ? QString() : boxTexts().back(), kSaved);
                EXPECT_EQ(client(QStringLiteral("SELECT cj1 || ' ' || zcj FROM fb_xsxx WHERE name = '学生2'")), QStringLiteral("95 95"));
                // No other student took the text.
                EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj1 = 95 OR zcj = 95")), QStringLiteral("1"));
            } else {
                EXPECT_EQ(boxTexts(), QStringList{refused});
                EXPECT_EQ(list->dw_1->rowCount(), 3) << "the command did nothing";
                EXPECT_EQ(list->dw_1->getRow(), 2);
                EXPECT_EQ(editorText(), typed) << "the text stays to correct";
                // 保存 refuses it again and stores nothing.
                rt::test::answerMessageBox(1);
                list->triggerEvent(QStringLiteral("ue_save"));
                for (const QString &box : boxTexts())
                    EXPECT_EQ(box, refused);
                EXPECT_EQ(client(QStringLiteral("SELECT cj1 || ' ' || zcj FROM fb_xsxx WHERE name = '学生2'")), QStringLiteral("70 70"));
                EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("3"));
            }
            list->dw_1->reset();
            closeList();
        }
    }
}

// Esc in a score cell gives up what was typed: the cell shows the stored
// score again, the total its typing changed goes back with it, and 保存
// stores the scores as they were; with the text only typed, and after the
// grid refused it once.
TEST_F(PendingText, EscGivesUpTheTypedScoreAndTheTotalItChanged)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    struct Case {
        const char *text;
        bool refusedFirst;   // Tab came first, and the grid refused the text
    };
    for (const Case &t : {Case{"95", false}, Case{"85。5", false}, Case{"85。5", true}}) {
        SCOPED_TRACE(std::string(t.text) + (t.refusedFirst ? ", refused by Tab first" : ""));
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(3);
        exec(QStringLiteral("UPDATE fb_xsxx SET cj1 = 70, zcj = 70 WHERE bh = 2"));
        rt::test::clearMessageBoxes();
        openList();
        const QString typed = QString::fromUtf8(t.text);
        click("cj1", 2);
        rt::test::type(list->dw_1->control(), typed);
        EXPECT_NE(list->dw_1->getItemString(2, QStringLiteral("zcj")), QStringLiteral("70")) << "the typing moved the total";
        if (t.refusedFirst) {
            rt::test::answerMessageBox(1);
            rt::test::pressKey(list->dw_1->control(), Qt::Key_Tab);
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed)});
            EXPECT_EQ(editorText(), typed);
        }
        rt::test::clearMessageBoxes();
        rt::test::pressKey(list->dw_1->control(), Qt::Key_Escape);
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(editorText(), QStringLiteral("70"));
        EXPECT_EQ(list->dw_1->getItemString(2, QStringLiteral("cj1")), QStringLiteral("70"));
        EXPECT_EQ(list->dw_1->getItemString(2, QStringLiteral("zcj")), QStringLiteral("70"));
        rt::test::answerMessageBox(1);
        list->triggerEvent(QStringLiteral("ue_save"));
        for (const QString &box : boxTexts())
            EXPECT_FALSE(box.contains(QStringLiteral("有效性"))) << box.toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT cj1 || ' ' || zcj FROM fb_xsxx WHERE name = '学生2'")), QStringLiteral("70 70"));
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj1 IS NULL AND bh = 2")), QStringLiteral("0"));
        list->dw_1->reset();
        closeList();
    }
}
