// A condition value picked in the student list while another workstation's
// 代码管理 inserts a value before it, inserts one after it, deletes it,
// deletes another, or renames it, before this list's 保存: the value stored
// means the text picked, or nothing is stored, the message names what
// changed and the pick is back in the list by its text (cleared where its
// text has no value any more). Both engines; the list on a connection of
// its own, 代码管理 on sqlca.
#include "division/w_code_add.h"
#include "division/w_code_brow.h"
#include "students/students_lock.h"
#include "students/two_workstations_test_support.h"

#include "runtime/core/value.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/ui/driver.h"

namespace {

using namespace students::test;

class CodesMeetings : public TwoWorkstations {
protected:
    void SetUp() override
    {
        TwoWorkstations::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        codes();
    }
    // 群众 1, 团员 2, 党员 3 of 政治面貌 (tj1); 学生3 stored a 团员, 学生4 a
    // 党员.
    void codes()
    {
        for (const char *sql : {"UPDATE fb_tiao SET tjm = '政治面貌' WHERE bh = 1", "DELETE FROM sys_code",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '政治面貌', 1, '群众')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '政治面貌', 2, '团员')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '政治面貌', 3, '党员')",
                                "UPDATE fb_xsxx SET tj1 = 2 WHERE bh = 3", "UPDATE fb_xsxx SET tj1 = 3 WHERE bh = 4"})
            ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    // A second workstation's connection, its work in transactions.
    void connectOther(rt::Transaction &t)
    {
        db->configure(t);
        ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
        t.AutoCommit = false;
    }
    // A stored student's value cleared (a value a student holds cannot be
    // deleted).
    void clear(int bh)
    {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET tj1 = NULL WHERE bh = :b"), {bh}), -1);
        ASSERT_EQ(tr().commit(), 0);
    }
    // The number the drop-down of tj1 in `l` shows `text` at; 0 none.
    static qlonglong pick(uo_varn_xsxx *l, const QString &text)
    {
        rt::DWBase *child = nullptr;
        if (l->dw_1->getChild(QStringLiteral("tj1"), child) != 1 || !child)
            return 0;
        for (long r = 1; r <= child->rowCount(); ++r)
            if (child->getItemString(r, "name") == text)
                return child->getItem(r, "xh").toLongLong();
        return 0;
    }
    // The text the list shows in tj1 of the student named `name`.
    static QString shownText(uo_varn_xsxx *l, const QString &name)
    {
        const long r = shownAt(l, name);
        if (r < 1)
            return QStringLiteral("(no row)");
        const QVariant v = l->dw_1->getItem(r, "tj1");
        if (rt::isNull(v))
            return QStringLiteral("(none)");
        rt::DWBase *child = nullptr;
        l->dw_1->getChild(QStringLiteral("tj1"), child);
        for (long k = 1; child && k <= child->rowCount(); ++k)
            if (child->getItem(k, "xh").toLongLong() == v.toLongLong())
                return child->getItemString(k, "name");
        return QStringLiteral("(code %1)").arg(v.toLongLong());
    }
    // "name:text" of every stored student with a condition value, by the
    // texts stored now.
    QString storedTexts()
    {
        return readBack(QStringLiteral("SELECT s.name, c.name, s.tj1 FROM fb_xsxx s LEFT JOIN sys_code c ON c.code = '政治面貌' AND c.xh = s.tj1 "
                                       "WHERE s.tj1 IS NOT NULL ORDER BY s.bh"),
                        [](const QSqlQuery &q) {
                            return q.value(0).toString() + u':' + (q.value(1).isNull() ? QStringLiteral("?") + q.value(2).toString() : q.value(1).toString());
                        })
            .join(u' ');
    }
    // 代码管理 on sqlca: the value at `row` of 政治面貌 chosen, then `button`
    // pressed; `text` typed into the entry where it opens; a question
    // answered yes.
    static void codeManagement(int row, const char *button, const QString &text = QString())
    {
        rt::test::onOpen(QStringLiteral("w_code_add"), [text](rt::Window *w) {
            auto *d = qobject_cast<w_code_add *>(w);
            ASSERT_NE(d, nullptr);
            d->sle_1->setText(text);
            rt::test::click(d->cb_yes);
            if (d->isOpen())
                rt::test::click(d->cb_cancel);
        });
        rt::test::onOpen(QStringLiteral("w_code_brow"), [&](rt::Window *win) {
            auto *w = qobject_cast<w_code_brow *>(win);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->iw_type, QStringLiteral("政治面貌"));
            w->dw_2->setRow(row);
            w->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(row)});
            const QString which = QString::fromLatin1(button);
            if (which == QLatin1String("delete"))
                rt::test::answerMessageBox(1);   // 确定要删除…吗？
            rt::test::click(which == QLatin1String("insert") ? w->cb_insert
                            : which == QLatin1String("modify") ? w->cb_modify
                            : which == QLatin1String("add")    ? w->cb_add
                                                               : w->cb_delete);
            if (w->isOpen())
                rt::closeWindow(w);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_code_brow")), 1);
        rt::test::clearOnOpen();
        ASSERT_EQ(sqlca.commit(), 0);
    }
};

TEST_P(CodesMeetings, APickMeansItsTextWhenStoredOrNothingIsStoredAndTheChangeIsNamed)
{
    struct Case {
        const char *what;
        std::function<void()> elsewhere;
        bool refused;
        QString named;       // a part of the message that names the change
        QString shownAfter;  // what 学生2's pick shows after the meeting
        QString stored;      // the students with a value, by text, at the end
    };
    const std::vector<Case> cases{
        {"预备党员 inserted before 团员 (团员 moves to 3)", [] { codeManagement(2, "insert", QStringLiteral("预备党员")); }, true,
         QStringLiteral("条件“政治面貌”的“团员”（代码 2）：代码 2 现在是“预备党员”，“团员”的代码现在是 3"), QStringLiteral("团员"),
         QStringLiteral("学生2:团员 学生3:团员 学生4:党员")},
        {"预备党员 inserted before 党员 (团员 keeps 2)", [] { codeManagement(3, "insert", QStringLiteral("预备党员")); }, false, QString(),
         QStringLiteral("团员"), QStringLiteral("学生2:团员 学生3:团员 学生4:党员")},
        {"团员 deleted", [this] {
             clear(3);
             codeManagement(2, "delete");
         }, true, QStringLiteral("代码 2 已被删除，“团员”已被删除"), QStringLiteral("(none)"), QStringLiteral("学生4:党员")},
        {"党员 deleted", [this] {
             clear(4);
             codeManagement(3, "delete");
         }, false, QString(), QStringLiteral("团员"), QStringLiteral("学生2:团员 学生3:团员")},
        {"群众 renamed", [] { codeManagement(1, "modify", QStringLiteral("无党派")); }, false, QString(), QStringLiteral("团员"),
         QStringLiteral("学生2:团员 学生3:团员 学生4:党员")},
        {"团员 renamed 共青团员", [] { codeManagement(2, "modify", QStringLiteral("共青团员")); }, true,
         QStringLiteral("代码 2 现在是“共青团员”，“团员”已被删除"), QStringLiteral("(none)"),
         QStringLiteral("学生3:共青团员 学生4:党员")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        codes();
        if (HasFatalFailure())
            return;
        rt::Transaction a;
        connectOther(a);
        if (HasFatalFailure())
            return;
        uo_varn_xsxx *l = openList(a);
        const long row = shownAt(l, QStringLiteral("学生2"));
        ASSERT_GT(row, 0);
        ASSERT_EQ(pick(l, QStringLiteral("团员")), 2);
        l->dw_1->setItem(row, "tj1", pick(l, QStringLiteral("团员")));
        ASSERT_EQ(shownText(l, QStringLiteral("学生2")), QStringLiteral("团员"));

        c.elsewhere();
        if (HasFatalFailure())
            return;

        rt::test::clearMessageBoxes();
        const int saved = save(l);
        const QString told = said().join(u'/');
        if (!c.refused) {
            EXPECT_EQ(saved, 1) << told.toStdString();
            EXPECT_EQ(told, QStringLiteral("数据保存成功!!!"));
            EXPECT_EQ(storedTexts(), c.stored);
        } else {
            EXPECT_EQ(saved, -1);
            EXPECT_TRUE(told.contains(c.named)) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("成功"))) << told.toStdString();
            // nothing of the save stored: 学生2 has no value
            EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE bh = 2 AND tj1 IS NOT NULL")), QStringLiteral("0"));
            // the list read again: the pick back by its text, the others as stored
            EXPECT_EQ(shownText(l, QStringLiteral("学生2")), c.shownAfter);
            EXPECT_EQ(shownText(l, QStringLiteral("学生4")), QStringLiteral("党员"));
            // saved again, what it shows is stored
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(l), 1) << said().join(u'/').toStdString();
            EXPECT_EQ(storedTexts(), c.stored);
        }
        closeAll();
        a.disconnect();
    }
}

// What the check costs the save: nothing where no code is written, and one
// reading of the codes however many rows write them.
TEST_P(CodesMeetings, TheCodesAreReadOnceWhateverTheRowsAndNotAtAllWithoutACode)
{
    for (const int added : {0, 10, 2000}) {
        SCOPED_TRACE(added);
        students();
        codes();
        if (HasFatalFailure())
            return;
        uo_varn_xsxx *l = openList();
        const qlonglong member = pick(l, QStringLiteral("团员"));
        ASSERT_EQ(member, 2);
        l->dw_1->setItem(shownAt(l, QStringLiteral("学生1")), "name", QStringLiteral("学生一"));
        for (int i = 0; i < added; ++i) {
            add(l, QStringLiteral("新生%1").arg(i));
            l->dw_1->setItem(l->dw_1->rowCount(), "tj1", member);
        }
        rt::test::setSqlLogging(true);
        EXPECT_EQ(save(l), 1) << said().join(u'/').toStdString();
        const QStringList sent = rt::test::sqlLogTexts();
        rt::test::setSqlLogging(false);
        EXPECT_EQ(sent.filter(QStringLiteral("sys_code")).size(), added == 0 ? 0 : 1) << sent.filter(QStringLiteral("sys_code")).join(u'\n').toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE tj1 = 2")), QString::number(added + 1));
        closeAll();
    }
}

// A save refused because another workstation deleted a student is made
// again after the list is read again; 代码管理 renumbers the picked value
// between the two. The second save's refusal names the code and is the
// one thing said: no bare failure follows it, nothing is stored, and the
// pick is back by its text.
TEST_P(CodesMeetings, ACodeMovedBeforeTheSaveMadeAgainIsSaidOnce)
{
    rt::Transaction a;
    connectOther(a);
    if (HasFatalFailure())
        return;
    uo_varn_xsxx *l = openList(a);
    const long row = shownAt(l, QStringLiteral("学生2"));
    ASSERT_GT(row, 0);
    l->dw_1->setItem(row, "tj1", pick(l, QStringLiteral("团员")));
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx WHERE bh = 5")), -1);
    ASSERT_EQ(tr().commit(), 0);
    const QString lockStatement = GetParam() == rt::Transaction::Engine::SQLite ? QStringLiteral("UPDATE fb_xsxx SET bh = bh WHERE 1 = 0")
                                                                                : QStringLiteral("LOCK TABLE fb_xsxx");
    // the first save's lock, then the lock taken to read the list again
    rt::test::beforeSql(lockStatement, 2, [] { codeManagement(2, "insert", QStringLiteral("预备党员")); });
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(l), -1);
    const QStringList told = said();
    ASSERT_EQ(told.size(), 1) << told.join(u'/').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("“团员”的代码现在是 3"))) << told[0].toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE tj1 IS NOT NULL AND bh <> 3 AND bh <> 4")), QStringLiteral("0"));
    EXPECT_EQ(shownText(l, QStringLiteral("学生2")), QStringLiteral("团员"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(l), 1) << said().join(u'/').toStdString();
    EXPECT_EQ(storedTexts(), QStringLiteral("学生2:团员 学生3:团员 学生4:党员"));
    closeAll();
    a.disconnect();
}

// 代码管理 open here while another workstation's 代码管理 adds 预备党员
// after 党员 (code 4, held by 学生5), or deletes 团员: 积极分子 inserted
// here before 团员 moves every value after it, 预备党员 too, and the
// students with them, no two values sharing a code; or, 团员 gone, nothing
// is inserted and the user is told why.
TEST_P(CodesMeetings, AnInsertFromACodeListReadBeforeAnotherWorkstationsChangeMeetsTheValuesStored)
{
    struct Case {
        const char *what;
        QStringList elsewhere;
        QString told;     // a part of what is said; empty: nothing
        QString codes;    // xh:name of the values at the end
        QString stored;   // the students' values by text at the end
    };
    const std::vector<Case> cases{
        {"预备党员 added",
         {QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 4, '预备党员')"),
          QStringLiteral("UPDATE fb_xsxx SET tj1 = 4 WHERE bh = 5")},
         QString(), QStringLiteral("1:群众 2:积极分子 3:团员 4:党员 5:预备党员"), QStringLiteral("学生3:团员 学生4:党员 学生5:预备党员")},
        {"团员 deleted",
         {QStringLiteral("UPDATE fb_xsxx SET tj1 = NULL WHERE bh = 3"), QStringLiteral("DELETE FROM sys_code WHERE bh = 2")},
         QStringLiteral("其他工作站已经删除了“团员”，没有插入代码，数据库没有改变"), QStringLiteral("1:群众 3:党员"), QStringLiteral("学生4:党员")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        codes();
        if (HasFatalFailure())
            return;
        rt::test::onOpen(QStringLiteral("w_code_add"), [](rt::Window *w) {
            auto *d = qobject_cast<w_code_add *>(w);
            ASSERT_NE(d, nullptr);
            d->sle_1->setText(QStringLiteral("积极分子"));
            rt::test::click(d->cb_yes);
            if (d->isOpen())
                rt::test::click(d->cb_cancel);
        });
        rt::test::onOpen(QStringLiteral("w_code_brow"), [&](rt::Window *win) {
            auto *w = qobject_cast<w_code_brow *>(win);
            ASSERT_NE(w, nullptr);
            w->dw_2->setRow(2);
            w->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(2)});
            rt::Transaction other;
            connectOther(other);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(students::lockStudents(other)) << other.SQLErrText.toStdString();
            for (const QString &sql : c.elsewhere)
                ASSERT_NE(rt::sql::execute(other, sql), -1) << other.SQLErrText.toStdString();
            ASSERT_EQ(other.commit(), 0) << other.SQLErrText.toStdString();
            other.disconnect();
            rt::test::clearMessageBoxes();
            if (!c.told.isEmpty())
                rt::test::answerMessageBox(1);
            rt::test::click(w->cb_insert);
            if (w->isOpen())
                rt::closeWindow(w);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_code_brow")), 1);
        rt::test::clearOnOpen();
        ASSERT_EQ(sqlca.commit(), 0);
        const QString told = said().join(u'/');
        if (c.told.isEmpty())
            EXPECT_EQ(told, QString());
        else
            EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
        EXPECT_EQ(readBack(QStringLiteral("SELECT xh, name FROM sys_code WHERE code = '政治面貌' ORDER BY xh, bh"),
                           [](const QSqlQuery &q) { return q.value(0).toString() + u':' + q.value(1).toString(); })
                      .join(u' '),
                  c.codes);
        EXPECT_EQ(storedTexts(), c.stored);
    }
}

// 代码管理 open here while another workstation's inserts 预备党员 before
// 团员 (团员, held by 学生3, moves to 3; 党员, held by 学生4, to 4): 团员
// deleted here is refused as the value a student holds, and 党员, which
// no student holds once 学生4's is cleared, is deleted and no other; or
// renames 党员: nothing is deleted, and the rename is named.
TEST_P(CodesMeetings, ADeleteFromACodeListReadBeforeAnotherWorkstationsInsertCountsTheValueStored)
{
    struct Case {
        const char *what;
        int row;           // the value deleted, as the list read it
        bool clear4;       // 学生4's 党员 cleared first
        QString told;
        QString codes;
        std::vector<const char *> elsewhere;
    };
    const std::vector<const char *> insert{"UPDATE sys_code SET xh = xh + 1 WHERE code = '政治面貌' AND xh >= 2",
                                           "INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 2, '预备党员')",
                                           "UPDATE fb_xsxx SET tj1 = tj1 + 1 WHERE tj1 >= 2"};
    const std::vector<Case> cases{
        {"团员, held", 2, false, QStringLiteral("该代码已被学生使用，不能删除!!!"), QStringLiteral("1:群众 2:预备党员 3:团员 4:党员"), insert},
        {"党员, held by none", 3, true, QString(), QStringLiteral("1:群众 2:预备党员 3:团员"), insert},
        {"党员 renamed", 3, true, QStringLiteral("没有删除代码，数据库没有改变。\n其他工作站已经把“党员”改为“中共党员”，列表已经重新检索，请核对后再删除。"),
         QStringLiteral("1:群众 2:团员 3:中共党员"), {"UPDATE sys_code SET name = '中共党员' WHERE bh = 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        codes();
        if (c.clear4)
            clear(4);
        if (HasFatalFailure())
            return;
        rt::test::onOpen(QStringLiteral("w_code_brow"), [&](rt::Window *win) {
            auto *w = qobject_cast<w_code_brow *>(win);
            ASSERT_NE(w, nullptr);
            w->dw_2->setRow(c.row);
            w->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(c.row)});
            rt::Transaction other;
            connectOther(other);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(students::lockStudents(other)) << other.SQLErrText.toStdString();
            for (const char *sql : c.elsewhere)
                ASSERT_NE(rt::sql::execute(other, QString::fromUtf8(sql)), -1) << other.SQLErrText.toStdString();
            ASSERT_EQ(other.commit(), 0) << other.SQLErrText.toStdString();
            other.disconnect();
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);   // 确定要删除…吗？
            if (!c.told.isEmpty())
                rt::test::answerMessageBox(1);
            rt::test::click(w->cb_delete);
            if (w->isOpen())
                rt::closeWindow(w);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_code_brow")), 1);
        rt::test::clearOnOpen();
        ASSERT_EQ(sqlca.commit(), 0);
        const QStringList told = said();
        EXPECT_EQ(told.mid(1).join(u'/'), c.told);
        EXPECT_EQ(readBack(QStringLiteral("SELECT xh, name FROM sys_code WHERE code = '政治面貌' ORDER BY xh, bh"),
                           [](const QSqlQuery &q) { return q.value(0).toString() + u':' + q.value(1).toString(); })
                      .join(u' '),
                  c.codes);
    }
}

// Another workstation's student list, or another program, stores 党员 on
// 学生7 between 代码管理's count of the students holding 党员 (none) and
// its DELETE: the two never meet, since the count and the DELETE are made
// under the students' lock. The other writer waits and is refused (the
// list keeps its pick and says so); 党员 is deleted and no student is left
// holding a code that means nothing.
TEST_P(CodesMeetings, AStudentGivenAValueWhileItIsDeletedNeverHoldsADeletedCode)
{
    const bool pg = GetParam() == rt::Transaction::Engine::PostgreSQL;
    for (const bool byList : {true, false}) {
        SCOPED_TRACE(byList ? "another workstation's student list" : "another program");
        students();
        codes();
        clear(4);
        if (HasFatalFailure())
            return;
        rt::Transaction a;
        connectOther(a);
        if (HasFatalFailure())
            return;
        // (waits a short while for a lock, not the statement bound)
        ASSERT_EQ(rt::sql::executeImmediate(a, pg ? QStringLiteral("SET lock_timeout = '1s'") : QStringLiteral("PRAGMA busy_timeout = 1000")), 0)
            << a.SQLErrText.toStdString();
        ASSERT_EQ(a.commit(), 0);
        uo_varn_xsxx *l = byList ? openList(a) : nullptr;
        if (l)
            l->dw_1->setItem(shownAt(l, QStringLiteral("学生7")), "tj1", qlonglong(3));
        bool met = false;
        int otherRc = 0;
        QStringList otherSaid;
        rt::test::beforeSql(QStringLiteral("DELETE"), 1, [&] {
            met = true;
            if (l) {
                rt::test::answerMessageBox(1);
                otherRc = l->ue_save();
                otherSaid = said();
            } else {
                otherRc = int(rt::sql::execute(a, QStringLiteral("UPDATE fb_xsxx SET tj1 = 3 WHERE bh = 7")));
                if (otherRc != -1)
                    otherRc = a.commit() == 0 ? 1 : -1;
                else
                    a.rollback();
            }
        });
        rt::test::clearMessageBoxes();
        codeManagement(3, "delete");
        rt::test::resetSqlHooks();
        EXPECT_TRUE(met);
        EXPECT_EQ(otherRc, -1) << otherSaid.join(u'/').toStdString();
        EXPECT_EQ(readBack(QStringLiteral("SELECT name FROM sys_code WHERE code = '政治面貌' ORDER BY xh"),
                           [](const QSqlQuery &q) { return q.value(0).toString(); })
                      .join(u' '),
                  QStringLiteral("群众 团员"));
        EXPECT_EQ(storedTexts(), QStringLiteral("学生3:团员"));
        if (l) {
            // the pick kept; saved again, 党员 is no value any more, and
            // nothing is stored of it
            EXPECT_GT(l->dw_1->modifiedCount(), 0);
            rt::test::clearMessageBoxes();
            save(l);
            EXPECT_EQ(storedTexts(), QStringLiteral("学生3:团员")) << said().join(u'/').toStdString();
            closeAll();
        }
        a.disconnect();
    }
}

// Two conditions picked in one row and both moved elsewhere (预备党员
// before 团员, 县城 before 农村): the refusal names both, both picks are
// back by their texts, and the save made again stores both as picked.
TEST_P(CodesMeetings, TwoConditionsMovedAtOnceAreBothNamedAndBothPutBack)
{
    for (const char *sql : {"UPDATE fb_tiao SET tjm = '户口' WHERE bh = 2", "INSERT INTO sys_code (bh, code, xh, name) VALUES (11, '户口', 1, '城镇')",
                            "INSERT INTO sys_code (bh, code, xh, name) VALUES (12, '户口', 2, '农村')"})
        ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    rt::Transaction a;
    connectOther(a);
    if (HasFatalFailure())
        return;
    uo_varn_xsxx *l = openList(a);
    const long row = shownAt(l, QStringLiteral("学生2"));
    ASSERT_GT(row, 0);
    l->dw_1->setItem(row, "tj1", qlonglong(2));
    l->dw_1->setItem(row, "tj2", qlonglong(2));
    rt::Transaction other;
    connectOther(other);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(students::lockStudents(other));
    for (const char *sql : {"UPDATE sys_code SET xh = xh + 1 WHERE xh >= 2", "INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 2, '预备党员')",
                            "INSERT INTO sys_code (bh, code, xh, name) VALUES (13, '户口', 2, '县城')",
                            "UPDATE fb_xsxx SET tj1 = tj1 + 1 WHERE tj1 >= 2"})
        ASSERT_NE(rt::sql::execute(other, QString::fromUtf8(sql)), -1) << other.SQLErrText.toStdString();
    ASSERT_EQ(other.commit(), 0);
    other.disconnect();
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(l), -1);
    const QString told = said().join(u'/');
    EXPECT_TRUE(told.contains(QStringLiteral("“团员”的代码现在是 3"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“农村”的代码现在是 3"))) << told.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE bh = 2 AND (tj1 IS NOT NULL OR tj2 IS NOT NULL)")), QStringLiteral("0"));
    const long again = shownAt(l, QStringLiteral("学生2"));
    EXPECT_EQ(l->dw_1->getItem(again, "tj1").toLongLong(), 3);
    EXPECT_EQ(l->dw_1->getItem(again, "tj2").toLongLong(), 3);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(l), 1) << said().join(u'/').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT t.name || '/' || h.name FROM fb_xsxx s JOIN sys_code t ON t.code = '政治面貌' AND t.xh = s.tj1 "
                                    "JOIN sys_code h ON h.code = '户口' AND h.xh = s.tj2 WHERE s.bh = 2")),
              QStringLiteral("团员/农村"));
    closeAll();
    a.disconnect();
}

// A list that read 学生3 as 团员 (code 2) saves an edit of his name after
// another workstation inserted 预备党员 before 团员 (学生3 now holds 3):
// what the list shows of him afterwards is 团员, never the text the old
// drop-down gave code 3.
TEST_P(CodesMeetings, AStudentRenumberedElsewhereShowsHisTextAfterTheListIsReadAgain)
{
    rt::Transaction a;
    connectOther(a);
    if (HasFatalFailure())
        return;
    uo_varn_xsxx *l = openList(a);
    ASSERT_EQ(shownText(l, QStringLiteral("学生3")), QStringLiteral("团员"));
    l->dw_1->setItem(shownAt(l, QStringLiteral("学生3")), "name", QStringLiteral("学生三"));
    codeManagement(2, "insert", QStringLiteral("预备党员"));
    if (HasFatalFailure())
        return;
    rt::test::clearMessageBoxes();
    save(l);
    const QString told = said().join(u'/');
    EXPECT_EQ(shownText(l, QStringLiteral("学生三")), QStringLiteral("团员")) << told.toStdString();
    EXPECT_EQ(shownText(l, QStringLiteral("学生4")), QStringLiteral("党员")) << told.toStdString();
    closeAll();
    a.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, CodesMeetings, ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL),
                         rt::test::engineName);

} // namespace
