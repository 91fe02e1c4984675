// The code entry grid: code types from column tags, drop-downs filled with
// the codes of a type (the type bound, never pasted), new codes added in
// the open transaction, the numeric check while typing, Enter as Tab, and
// database errors kept quiet.
#include "controls/uo_dwadd.h"

#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// kind and grade take codes (tags "学科 类别：" and "等级:"), score and cnt
// are numbers, note is text.
const char *kEntry = R"(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=76 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=char(60) name=kind dbname="kind" )
 column=(type=decimal(2) name=score dbname="score" )
 column=(type=long name=cnt dbname="cnt" )
 column=(type=char(20) name=note dbname="note" )
 column=(type=char(60) name=grade dbname="grade" ) )
column(band=detail id=1 alignment="0" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="300" name=kind tag="学科 类别：" dddw.name=dw_none_record_sort dddw.displaycolumn=pbv_name dddw.datacolumn=pbv_name dddw.percentwidth=100 dddw.lines=0 dddw.limit=0 dddw.allowedit=yes dddw.useasborder=yes )
column(band=detail id=2 alignment="1" tabsequence=20 border="0" color="0" x="310" y="4" height="68" width="200" name=score )
column(band=detail id=3 alignment="1" tabsequence=30 border="0" color="0" x="515" y="4" height="68" width="200" name=cnt )
column(band=detail id=4 alignment="0" tabsequence=40 border="0" color="0" x="720" y="4" height="68" width="300" name=note )
column(band=detail id=5 alignment="0" tabsequence=50 border="0" color="0" x="1025" y="4" height="68" width="300" name=grade tag="等级:" dddw.name=dw_none_record_sort dddw.displaycolumn=pbv_name dddw.datacolumn=pbv_name dddw.percentwidth=100 dddw.lines=0 dddw.limit=0 dddw.allowedit=yes dddw.useasborder=yes )
)";

// Gives each test a scratch database with three committed codes and an open window whose grid has
// two empty rows. The tests raise the grid's events directly instead of typing, then look at the
// child lists, at pub_code and at the recorded message boxes.
class EntryGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        // sqlca is shared by the whole program, so a connection still open from before must be
        // closed before configure points it at this test's database.
        if (sqlca.isConnected())
            sqlca.disconnect();
        db.configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        // With AutoCommit off an insert by the grid stays in the open transaction, which the
        // rollback check in NewCodes depends on.
        sqlca.AutoCommit = false;
        // run commits, so these rows outlive a rollback. The numbers have gaps: the largest bh is
        // 7 with three rows, so the next bh is 8 and a number taken from the row count would show
        // up as wrong.
        ASSERT_TRUE(run({"INSERT INTO pub_code (bh, xh, codetype, codename, sfmr) VALUES (1, 1, '学科类别', '语文', '1')",
                         "INSERT INTO pub_code (bh, xh, codetype, codename, sfmr) VALUES (2, 2, '学科类别', '数学', '1')",
                         "INSERT INTO pub_code (bh, xh, codetype, codename, sfmr) VALUES (7, 4, '等级', '优', '1')"}));
        // gs_inc begins the title of the grid's message boxes;
        // ARefusedInsertShowsTheDatabasesError compares the full title.
        gs_inc = QStringLiteral("Morvel");
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_entry"));
        w->resize(3000, 1500);
        dw = new uo_dwadd(w);
        dw->setInstanceName(QStringLiteral("dw_1"));
        dw->place(0, 0, 2800, 1200);
        ASSERT_EQ(rt::open(w), 1);
        ASSERT_EQ(dw->create(QString::fromUtf8(kEntry)), 1);
        dw->setTransObject(&sqlca);
        // The events name row 1. The second row lets the Enter test tell a move to the next column
        // from a move to the next row.
        dw->insertRow(0);
        dw->insertRow(0);
    }
    void TearDown() override
    {
        // Hooks go first, so that neither the log nor a failure still waiting to happen touches
        // the cleanup below or the next test.
        rt::test::resetSqlHooks();
        // w is still null when an ASSERT in SetUp stopped before the window was made; TearDown
        // runs in that case too.
        if (w)
            rt::closeWindow(w);
        // Qt carries out deferred deletes from a running event loop, and none runs here, so they
        // are sent by hand while sqlca is still connected.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (sqlca.isConnected()) {
            // Drops the codes a test added without committing.
            sqlca.rollback();
            sqlca.disconnect();
        }
    }
    // Runs the statements in order and commits them together; the first failure returns false
    // without a commit. The commit also makes permanent whatever was pending on sqlca before the
    // call.
    bool run(std::initializer_list<const char *> statements)
    {
        for (const char *s : statements)
            if (rt::sql::execute(sqlca, QString::fromUtf8(s)) == -1)
                return false;
        return sqlca.commit() == 0;
    }
    // Builds the arguments in the positions the grid's handlers read: 0 the row, 1 the column
    // object, 2 the data. An empty string is a valid QVariant and is still passed as data; just an
    // omitted argument is left off, as for itemfocuschanged.
    static rt::Args event(long row, const QString &column, const QVariant &data = QVariant())
    {
        rt::Args a{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(rt::DWObject{column, QStringLiteral("column"), QStringLiteral("detail")})};
        if (data.isValid())
            a << data;
        return a;
    }
    // Raises the event without moving the real focus.
    void focus(const QString &column) { dw->triggerEvent(QStringLiteral("itemfocuschanged"), event(1, column)); }
    // Raises the event alone; the text is not stored in the grid's row.
    void change(const QString &column, const QString &data) { dw->triggerEvent(QStringLiteral("itemchanged"), event(1, column, data)); }
    QStringList list(const QString &column)
    {
        rt::DWBase *child = nullptr;
        if (dw->getChild(column, child) != 1)
            return {QStringLiteral("no child")};
        QStringList l;
        // DataWindow rows count from 1, so the last row is rowCount() itself.
        for (long r = 1; r <= child->rowCount(); ++r)
            l << child->getItemString(r, QStringLiteral("pbv_name"));
        // In the order the database returns them: compared as a set.
        l.sort();
        return l;
    }
    // The rows of pub_code as this transaction sees them: bh xh type name sfmr.
    QStringList codes()
    {
        QStringList l;
        // Reads over sqlca, so uncommitted inserts of the grid are included. Ordering by bh puts a
        // new code last, because it gets the largest bh; NewCodes relies on this when it appends
        // the expected row to the earlier ones.
        rt::sql::Cursor c(sqlca, QStringLiteral("SELECT bh, xh, codetype, codename, sfmr FROM pub_code ORDER BY bh"));
        c.open();
        while (true) {
            QVariant bh, xh, type, name, sfmr;
            // A nonzero result ends the loop both after the last row and on an error.
            if (c.fetch({bh, xh, type, name, sfmr}) != 0)
                break;
            // The form of arg with several strings replaces the markers in one pass, so a "%1"
            // inside a code name would not be filled in again.
            l << QStringLiteral("%1 %2 %3 %4 %5").arg(bh.toString(), xh.toString(), type.toString(), name.toString(), sfmr.toString());
        }
        c.close();
        return l;
    }

    rt::test::ScratchDatabase db;
    rt::Window *w = nullptr;
    uo_dwadd *dw = nullptr;
};

// list() returns its names in QString order, which is by code unit: 数学 comes before 语文. Expected
// names written in another order must go through the same sort.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// ---- code types -------------------------------------------------------------

struct TagCase {
    const char *tag;
    const char *type;
};

// Needs neither window nor database, since codeType is static and works on the text alone.
class CodeTypes : public ::testing::TestWithParam<TagCase> {};

TEST_P(CodeTypes, AreTheTagWithoutBlanksAndOneTrailingColon)
{
    EXPECT_EQ(uo_dwadd::codeType(QString::fromUtf8(GetParam().tag)), QString::fromUtf8(GetParam().type)) << GetParam().tag;
}

INSTANTIATE_TEST_SUITE_P(Tags, CodeTypes,
                         ::testing::Values(TagCase{"学科类别", "学科类别"}, TagCase{"学科类别：", "学科类别"}, TagCase{"学科类别:", "学科类别"},
                                           TagCase{"  学科 类别  ", "学科类别"}, TagCase{" 学科 类别 ： ", "学科类别"},
                                           // ASCII colon then full-width: both go
                                           TagCase{"学科类别:：", "学科类别"},
                                           // full-width then ASCII: the full-width one stays
                                           TagCase{"学科类别：:", "学科类别："}, TagCase{"", ""}));

// ---- the drop-down ------------------------------------------------------------

TEST_F(EntryGrid, AFocusedColumnListsTheCodesOfItsType)
{
    focus(QStringLiteral("kind"));
    EXPECT_EQ(list(QStringLiteral("kind")), sorted({"语文", "数学"}));
    // Both columns name the same drop-down definition, so this also shows that the type follows
    // the column: 优 alone, without the subjects.
    focus(QStringLiteral("grade"));
    EXPECT_EQ(list(QStringLiteral("grade")), QStringList({"优"}));
}

TEST_F(EntryGrid, TheCodeTypeTravelsAsABoundValue)
{
    // codeType removes the blanks from this tag, which is why the log is searched for "x'OR'a'='a"
    // further down.
    dw->modify(QStringLiteral("kind.Tag=\"x' OR 'a'='a\""));
    rt::test::setSqlLogging(true);
    focus(QStringLiteral("kind"));
    // Pasted into the statement the tag would have listed every code.
    EXPECT_EQ(list(QStringLiteral("kind")), QStringList());
    // The check inside the loop would pass unnoticed if no statement matched; the flag makes that
    // a failure.
    bool bound = false;
    for (const rt::test::SqlStatement &s : rt::test::sqlLog())
        if (s.sql.contains(QLatin1String("pub_code")) && s.values.contains(QStringLiteral("x'OR'a'='a"))) {
            bound = true;
            EXPECT_FALSE(s.sql.contains(QLatin1String("x'"))) << s.sql.toStdString();
        }
    EXPECT_TRUE(bound);
}

TEST_F(EntryGrid, AColumnWithoutADropDownIsLeftAlone)
{
    // Logging starts after SetUp, so an empty log means that neither event sent a statement.
    // codes() queries the database itself and must come after that check.
    rt::test::setSqlLogging(true);
    focus(QStringLiteral("note"));
    change(QStringLiteral("note"), QStringLiteral("自由文字"));
    EXPECT_TRUE(rt::test::sqlLog().isEmpty());
    EXPECT_EQ(codes().size(), 3);
}

// ---- new codes --------------------------------------------------------------------

struct NewCodeCase {
    const char *name;
    const char *column;
    const char *data;
    // Empty when the entry must leave pub_code as it was.
    QStringList added;   // rows added to pub_code, "bh xh type name sfmr"
};

class NewCodes : public EntryGrid, public ::testing::WithParamInterface<NewCodeCase> {};

TEST_P(NewCodes, AreAddedInTheOpenTransactionOnly)
{
    const NewCodeCase &c = GetParam();
    // Read before the event, as the baseline both for the added row and for the state after the
    // rollback.
    const QStringList before = codes();
    focus(QString::fromLatin1(c.column));
    change(QString::fromLatin1(c.column), QString::fromUtf8(c.data));
    EXPECT_EQ(codes(), before + c.added) << c.name;
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    // No COMMIT: a rollback takes the new code away again.
    ASSERT_EQ(sqlca.rollback(), 0);
    EXPECT_EQ(codes(), before);
}

// 良 gets xh 5 because the largest xh of 等级 is 4, although that type holds one code. 数学 is found in
// the filled list, and the empty text returns before any lookup. The name with a quote passes
// through quoteString for the search in the list and is bound in the SQL.
INSTANTIATE_TEST_SUITE_P(
    Data, NewCodes,
    ::testing::Values(NewCodeCase{"new name", "kind", "英语", {"8 3 学科类别 英语 1"}},
                      NewCodeCase{"another type", "grade", "良", {"8 5 等级 良 1"}},
                      NewCodeCase{"in the list", "kind", "数学", {}}, NewCodeCase{"empty", "kind", "", {}},
                      NewCodeCase{"a quote is text", "kind", "O'Neil", {"8 3 学科类别 O'Neil 1"}}));

TEST_F(EntryGrid, TheFirstCodeOfATypeIsNumberOne)
{
    // Without rows both Max queries give null, which numberOr1 turns into 1 for bh and for xh.
    ASSERT_TRUE(run({"DELETE FROM pub_code"}));
    focus(QStringLiteral("grade"));
    change(QStringLiteral("grade"), QStringLiteral("甲"));
    EXPECT_EQ(codes(), QStringList({"1 1 等级 甲 1"}));
}

TEST_F(EntryGrid, ACodeAddedSinceTheListWasFilledIsNotAddedTwice)
{
    focus(QStringLiteral("kind"));
    // Inserted after the focus, so the list lacks 物理 and the search in it fails; the count over
    // the table then finds one row and stops the insert. The four codes are the three of SetUp and
    // this one.
    ASSERT_TRUE(run({"INSERT INTO pub_code (bh, xh, codetype, codename, sfmr) VALUES (9, 3, '学科类别', '物理', '1')"}));
    change(QStringLiteral("kind"), QStringLiteral("物理"));
    EXPECT_EQ(codes().size(), 4);
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(EntryGrid, ANewCodeShowsFromTheNextFocusOn)
{
    focus(QStringLiteral("kind"));
    change(QStringLiteral("kind"), QStringLiteral("化学"));
    // itemChanged inserts into the table but does not retrieve the child again, so the list is
    // still the one from the focus.
    EXPECT_EQ(list(QStringLiteral("kind")), sorted({"语文", "数学"}));
    focus(QStringLiteral("kind"));
    EXPECT_EQ(list(QStringLiteral("kind")), sorted({"语文", "数学", "化学"}));
    // Known now: the next entry of the same name adds nothing.
    change(QStringLiteral("kind"), QStringLiteral("化学"));
    // The three codes of SetUp and 化学 once: the second entry ends at the search in the list.
    EXPECT_EQ(codes().size(), 4);
}

TEST_F(EntryGrid, ARefusedInsertShowsTheDatabasesError)
{
    focus(QStringLiteral("kind"));
    // Set after the focus and matched by the INSERT text, so the count and the two Max queries
    // before it run normally.
    rt::test::failNextSql(QStringLiteral("INSERT INTO pub_code"), 19, QStringLiteral("UNIQUE constraint failed"));
    // The answer must be waiting before the event, because the box opens inside that call.
    rt::test::answerMessageBox(1);
    change(QStringLiteral("kind"), QStringLiteral("历史"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
    // Said in Chinese, the database's own words in brackets after it.
    const QString text = rt::test::messageBoxes().front().text;
    // The phrase in the middle comes from refusalText, which itemChanged applies to the error text
    // of the insert.
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库错误：")) && text.contains(QStringLiteral("已经有"))
                && text.endsWith(QStringLiteral("（UNIQUE constraint failed）")))
        << text.toStdString();
    EXPECT_EQ(codes().size(), 3);
}

// ---- the numeric check -------------------------------------------------------------

struct TypingCase {
    const char *column;
    const char *data;
    // Expects the answer 1 and one message box.
    bool refused;
    // Expects null in row 1 afterwards. Empty text sets this without refused, since it clears the
    // value silently.
    bool nulled;
};

class NumericCheck : public EntryGrid, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(NumericCheck, RefusesTextThatIsNoNumber)
{
    const TypingCase &c = GetParam();
    const QString column = QString::fromLatin1(c.column);
    // The column starts with a value, because the inserted row is empty and a null found later
    // must come from the event.
    dw->setItem(1, column, column == QLatin1String("note") ? QVariant(QStringLiteral("x")) : QVariant(5));
    if (c.refused)
        rt::test::answerMessageBox(1);
    rt::Args args = event(1, column, QString::fromLatin1(c.data));
    const rt::EventResult r = dw->fireEvent(QStringLiteral("editchanged"), args);
    // When the text is accepted the handler returns an empty QVariant, and toInt of that is 0.
    EXPECT_EQ(r.value.toInt(), c.refused ? 1 : 0) << c.data;
    EXPECT_EQ(rt::isNull(dw->getItem(1, column)), c.nulled) << c.data;
    if (c.refused) {
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("错误：请输入数字!!!"));
        EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Exclamation));
    } else {
        EXPECT_TRUE(rt::test::messageBoxes().empty()) << c.data;
    }
}

// "-." passes because a lone point remains after the sign, while "--" still has a sign left and is
// refused. note and kind are char columns: neither letters nor empty text changes them.
INSTANTIATE_TEST_SUITE_P(Typing, NumericCheck,
                         ::testing::Values(TypingCase{"score", "12", false, false}, TypingCase{"score", "12.5", false, false},
                                           TypingCase{"score", ".", false, false}, TypingCase{"score", "-", false, false},
                                           TypingCase{"score", "+", false, false}, TypingCase{"score", "-.", false, false},
                                           TypingCase{"score", "-3", false, false}, TypingCase{"cnt", "+7", false, false},
                                           TypingCase{"score", "", false, true}, TypingCase{"score", "1a", true, true},
                                           TypingCase{"cnt", "--", true, true}, TypingCase{"cnt", "a", true, true},
                                           TypingCase{"note", "abc", false, false}, TypingCase{"kind", "", false, false}));

// ---- Enter and database errors ------------------------------------------------------

TEST_F(EntryGrid, EnterMovesToTheNextColumn)
{
    dw->setRow(1);
    // score has tab position 20 and cnt 30, so cnt is the next stop in the same row.
    dw->setColumn(QStringLiteral("score"));
    EXPECT_EQ(dw->triggerEvent(QStringLiteral("keyenter")), 1);
    EXPECT_EQ(dw->getColumnName(), QStringLiteral("cnt"));
    EXPECT_EQ(dw->getRow(), 1);
}

TEST_F(EntryGrid, DatabaseErrorsOfTheGridShowNoMessage)
{
    // The table in the SELECT does not exist, so the retrieve is certain to fail and to reach the
    // dberror handler.
    ASSERT_EQ(dw->create(QStringLiteral(R"(release 8;
datawindow(units=0 processing=1 )
detail(height=76 )
table(column=(type=long name=x dbname="x" ) retrieve="SELECT x FROM no_such_table" )
column(band=detail id=1 x="5" y="4" height="68" width="200" name=x )
)")),
              1);
    // create has replaced the definition from SetUp, so the transaction object is set again before
    // the retrieve.
    dw->setTransObject(&sqlca);
    EXPECT_EQ(dw->retrieve(), -1);
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST(EntryGridClass, IsFoundByName)
{
    // The registration macro in the class's source file records the name and the kind; no instance
    // is needed to look them up.
    ASSERT_TRUE(rt::classExists(QStringLiteral("uo_dwadd")));
    EXPECT_EQ(rt::classKind(QStringLiteral("uo_dwadd")), rt::ClassKind::DataWindowControl);
}

} // namespace
