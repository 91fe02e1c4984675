// A list's update of many rows against a real database (the embedded one,
// and PostgreSQL when the test run was given a server): rows that keep their
// keys go to the database many at a time, and what is stored, what fails and
// which row the failure names are the same as when every row has a statement
// of its own.
#include "runtime/dw/datastore.h"

#include "runtime/dw/data/sqltext.h"

#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using rt::DataStore;
using rt::DWBuffer;
using rt::DWItemStatus;
using Engine = rt::Transaction::Engine;

namespace {

// Students compared on every updatable column (a changed row is found by
// all of its retrieved values), listed best first: not in key order.
const char *const kStudents = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long updatewhereclause=yes key=yes name=bh dbname="fb_xsxx.bh" )
 column=(type=char(30) update=yes updatewhereclause=yes name=name dbname="fb_xsxx.name" )
 column=(type=long update=yes updatewhereclause=yes name=sex dbname="fb_xsxx.sex" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=zcj dbname="fb_xsxx.zcj" )
 column=(type=long update=yes updatewhereclause=yes name=fzbh dbname="fb_xsxx.fzbh" )
 column=(type=long update=yes updatewhereclause=yes name=class dbname="fb_xsxx.class" )
 column=(type=char(30) update=yes updatewhereclause=yes name=chr1 dbname="fb_xsxx.chr1" )
 retrieve="SELECT fb_xsxx.bh, fb_xsxx.name, fb_xsxx.sex, fb_xsxx.zcj, fb_xsxx.fzbh, fb_xsxx.class, fb_xsxx.chr1 FROM fb_xsxx" update="fb_xsxx" updatewhere=1 sort="zcj D bh D" )
)";

class UpdateManyTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tr = &db->transaction();
        rt::test::resetSqlHooks();
    }

    void sql(rt::Transaction &t, const QString &text, const QVariantList &values = {})
    {
        QSqlQuery q(t.database());
        ASSERT_TRUE(t.prepare(q, text)) << text.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(t.exec(q)) << text.toStdString() << ": " << t.SQLErrText.toStdString();
    }
    // Rows of one SELECT, each its columns joined by "|", nulls as "-".
    QStringList rows(const QString &select)
    {
        QSqlQuery q(tr->database());
        EXPECT_TRUE(q.exec(select)) << select.toStdString();
        QStringList out;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(u'|');
        }
        return out;
    }
    // n students; every 7th has no name, every 11th no sex, every 13th no
    // score, the 500th none of them (a shape of its own, alone); names
    // with quotes and characters beyond ASCII.
    void students(int n)
    {
        for (int i = 1; i <= n; ++i) {
            const bool alone = i == 500;
            sql(*tr,
                QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, zcj, fzbh, class, chr1) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {i, alone || i % 7 == 0 ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("学生'%1").arg(i)),
                 alone || i % 11 == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(i % 2),
                 alone || i % 13 == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant((i * 37 % 1000) / 4.0),
                 QVariant(QMetaType::fromType<int>()), i % 17 == 0 ? QVariant(99) : QVariant(QMetaType::fromType<int>()),
                 QVariant(QMetaType::fromType<QString>())});
        }
        ASSERT_EQ(tr->commit(), 0);
    }
    // Every student gets a group, a class (none for every 19th) and a mark.
    void divide(DataStore &ds)
    {
        for (long r = 1; r <= ds.rowCount(); ++r) {
            const qlonglong bh = ds.getItemNumber(r, "bh");
            ds.setItem(r, "fzbh", int(bh % 40 + 1));
            ds.setItem(r, "class", bh % 19 == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(int(bh * 7 % 40 + 1)));
            ds.setItem(r, "chr1", QStringLiteral("组%1").arg(bh % 3));
        }
    }
    QStringList expected(int n)
    {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(i)
                       .arg(i % 40 + 1)
                       .arg(i % 19 == 0 ? QStringLiteral("-") : QString::number(i * 7 % 40 + 1))
                       .arg(QStringLiteral("组%1").arg(i % 3));
        return out;
    }
    QStringList stored() { return rows(QStringLiteral("SELECT bh, fzbh, class, chr1 FROM fb_xsxx ORDER BY bh")); }
    // The UPDATE statements of the log: those of many rows, and the others.
    void updates(int &many, int &single)
    {
        many = single = 0;
        for (const QString &s : rt::test::sqlLogTexts())
            if (s.startsWith(QLatin1String("UPDATE")))
                ++(s.contains(QLatin1String("VALUES")) ? many : single);
    }

    rt::Transaction *tr = nullptr;
};

} // namespace

// 1,203 students: full statements of many rows and a short last one per
// shape; shapes told apart by their null retrieved values (IS NULL), one of
// them a single row; null values set; rows listed out of key order. What is
// stored is what a statement per row stores, with a few statements.
TEST_P(UpdateManyTest, ManyRowsAreStoredAsByOneStatementEach)
{
    const int n = 1203;
    students(n);
    DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(kStudents)), 1);
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), n);
    ASSERT_NE(ds.getItemNumber(1, "bh"), 1);
    divide(ds);
    QList<rt::Args> errors;
    ds.on("dberror", [&](rt::Args &a) {
        errors << a;
        return 1;
    });
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    EXPECT_TRUE(errors.isEmpty());
    int many = 0, single = 0;
    updates(many, single);
    EXPECT_GT(many, 0);
    EXPECT_LT(many + single, 60) << "statements of many rows " << many << ", of one " << single;
    EXPECT_GE(single, 1);   // the student with none of the three values
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(stored(), expected(n));
    // the values compared were left alone
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name IS NULL")).value(0), QString::number(n / 7 + 1));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")).value(0), QStringLiteral("学生'1"));
    for (long r = 1; r <= ds.rowCount(); r += 100)
        EXPECT_EQ(ds.getItemStatus(r, 0), DWItemStatus::NotModified);

    // Saved again with nothing changed behind the list: all of it again.
    for (long r = 1; r <= ds.rowCount(); ++r)
        ds.setItem(r, "chr1", QStringLiteral("again"));
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE chr1 = 'again'")).value(0), QString::number(n));
}

// Students another workstation changed after the list was read, where they
// fall among the rows sent together: the update fails on the first of them
// in the list's order, naming it and its statement as when every row is
// sent alone, and leaves nothing of itself in the transaction; the list
// keeps its changes.
TEST_P(UpdateManyTest, ARowChangedBehindTheListIsNamedAndNothingIsSaved)
{
    const int n = 1203;
    students(n);
    struct Case {
        const char *what;
        std::vector<int> changed;   // bh of the students changed behind the list
    };
    const Case cases[] = {
        {"one in the first statement", {3}},
        {"one in the middle of the second", {640}},
        {"the last of all", {1203}},
        {"one of the shape sent alone", {500}},
        {"a name made null", {2}},
        {"a group given where there was none", {41}},
        {"two of two shapes: the first in key order comes later in the list", {28, 1100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataStore ds;
        ASSERT_EQ(ds.create(QString::fromUtf8(kStudents)), 1);
        ds.setTransObject(tr);
        ASSERT_EQ(ds.retrieve(), n);
        rt::Transaction other;
        db->configure(other);
        ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
        for (int bh : c.changed)
            sql(other,
                bh == 2    ? QStringLiteral("UPDATE fb_xsxx SET name = NULL WHERE bh = ?")
                : bh == 41 ? QStringLiteral("UPDATE fb_xsxx SET fzbh = 3 WHERE bh = ?")
                           : QStringLiteral("UPDATE fb_xsxx SET sex = 7 WHERE bh = ?"),
                {bh});
        ASSERT_EQ(other.commit(), 0);
        other.disconnect();

        divide(ds);
        // the first changed student in the list's order
        long first = 0;
        for (long r = 1; r <= ds.rowCount() && !first; ++r)
            for (int bh : c.changed)
                if (ds.getItemNumber(r, "bh") == bh)
                    first = r;
        QList<rt::Args> errors;
        ds.on("dberror", [&](rt::Args &a) {
            errors << a;
            return 1;
        });
        const QString before = ds.dumpState();
        EXPECT_EQ(ds.update(), -1);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0][1].toString(), QStringLiteral("检索之后该行已被修改，不能更新。"));
        const QString statement = errors[0][2].toString();
        EXPECT_TRUE(statement.startsWith(QLatin1String("UPDATE \"fb_xsxx\" SET"))) << statement.toStdString();
        EXPECT_FALSE(statement.contains(QLatin1String("VALUES"))) << statement.toStdString();
        EXPECT_EQ(errors[0][3].toInt(), int(DWBuffer::Primary));
        EXPECT_EQ(errors[0][4].toLongLong(), first) << statement.toStdString();
        EXPECT_EQ(ds.dumpState(), before);
        // nothing of the update inside the transaction
        // (but the group given behind the list)
        const QString grouped = QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE fzbh IS NOT NULL AND bh <> 41");
        EXPECT_EQ(rows(grouped).value(0), QStringLiteral("0"));
        ASSERT_EQ(tr->rollback(), 0);
        EXPECT_EQ(rows(grouped).value(0), QStringLiteral("0"));
        // put the students back as they were
        for (int bh : c.changed)
            if (bh == 41)
                sql(*tr, QStringLiteral("UPDATE fb_xsxx SET fzbh = NULL WHERE bh = ?"), {bh});
            else
                sql(*tr,
                bh == 2 ? QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = ?")
                        : QStringLiteral("UPDATE fb_xsxx SET sex = ? WHERE bh = ?"),
                {bh == 2 ? QVariant(QStringLiteral("学生'2"))
                         : bh == 500 || bh % 11 == 0 ? QVariant(QMetaType::fromType<int>())
                                                     : QVariant(bh % 2),
                 bh});
        ASSERT_EQ(tr->commit(), 0);
    }
}

// A statement of many rows as the server plans it on a table it has no
// statistics of (filled just now, nothing analysed): each row of the list is
// looked up by its key, or the table is read once for the whole list; the
// server never reads the table once for each row of the list or the list
// once for each row of the table, which tests of the other columns taken
// for a filter of the table (IS NULL, which it guesses keeps almost no rows)
// lead it to.
TEST_P(UpdateManyTest, ManyRowsAreFoundByKeyOnATableWithoutStatistics)
{
    if (!isPg())
        GTEST_SKIP() << "the plan of the PostgreSQL server";
    {
        QSqlQuery q(tr->database());
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE fb_xsxx SET (autovacuum_enabled = false)")));
        ASSERT_EQ(tr->commit(), 0);
    }
    const int n = 1203;
    students(n);
    DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(kStudents)), 1);
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), n);
    divide(ds);
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    rt::test::setSqlLogging(false);
    ASSERT_EQ(tr->rollback(), 0);
    int planned = 0;
    for (const rt::test::SqlStatement &s : rt::test::sqlLog()) {
        if (!s.sql.startsWith(QLatin1String("UPDATE")) || !s.sql.contains(QLatin1String("VALUES")))
            continue;
        ++planned;
        QSqlQuery q(tr->database());
        const QString text = rt::dw::statementWithValues(s.sql, s.values);
        ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN ") + text)) << text.left(300).toStdString();
        QStringList plan;
        while (q.next())
            plan << q.value(0).toString();
        ASSERT_TRUE(tr->rollback() == 0);
        // A nested loop's inner side runs once for each row of its outer
        // side: it must be the lookup by key.
        for (qsizetype i = 0; i < plan.size(); ++i) {
            if (!plan[i].contains(QLatin1String("Nested Loop")))
                continue;
            const qsizetype indent = plan[i].indexOf(QLatin1String("Nested Loop"));
            QStringList sides;
            for (qsizetype k = i + 1; k < plan.size(); ++k) {
                const qsizetype at = plan[k].indexOf(QLatin1String("->"));
                if (at >= 0 && at <= indent)
                    break;
                if (at >= 0 && at <= indent + 6)
                    sides << plan[k].trimmed();
            }
            ASSERT_EQ(sides.size(), 2) << plan.join(u'\n').toStdString();
            EXPECT_TRUE(sides[1].contains(QLatin1String("Index Scan")) && sides[1].contains(QLatin1String("fb_xsxx")))
                << plan.join(u'\n').toStdString();
        }
    }
    EXPECT_GT(planned, 0);
}

// A value the database refuses in one of the rows sent together fails the
// update with the database's own error, naming that row.
TEST_P(UpdateManyTest, ARefusedValueAmongManyRowsNamesItsRow)
{
    const int n = 300;
    students(n);
    DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(kStudents)), 1);
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), n);
    divide(ds);
    // too large for its column (12 digits, 2 of them decimals)
    const long row = 77;
    ds.setItem(row, "zcj", 1e11);
    QList<rt::Args> errors;
    ds.on("dberror", [&](rt::Args &a) {
        errors << a;
        return 1;
    });
    const int result = ds.update();
    if (GetParam() == Engine::SQLite) {
        // the embedded database keeps any number
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(errors.isEmpty());
        return;
    }
    EXPECT_EQ(result, -1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_NE(errors[0][1].toString(), QStringLiteral("检索之后该行已被修改，不能更新。"));
    EXPECT_FALSE(errors[0][2].toString().contains(QLatin1String("VALUES")));
    EXPECT_EQ(errors[0][4].toLongLong(), row);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE fzbh IS NOT NULL")).value(0), QStringLiteral("0"));
}

namespace {

// A group with a tab, a line break, a return or a backslash for some.
QString newStudentGroup(int bh)
{
    static const QString marks[] = {QString(), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\\N"),
                                    QStringLiteral("\r\n\\")};
    return QStringLiteral("组%1%2").arg(bh % 3).arg(marks[bh % 5]);
}

// New student i of a list: a name left unset (so left out of its INSERT) for
// 300..349, a sex left unset for the 500th alone, a class set to null every
// 19th; names with quotes and characters beyond ASCII.
void newStudent(DataStore &ds, long r, int bh)
{
    ds.setItem(r, "bh", bh);
    if (bh < 300 || bh >= 350)
        ds.setItem(r, "name", QStringLiteral("新生'%1").arg(bh));
    if (bh != 500)
        ds.setItem(r, "sex", bh % 2);
    ds.setItem(r, "zcj", (bh * 37 % 1000) / 4.0);
    ds.setItem(r, "class", bh % 19 == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(bh % 40 + 1));
    ds.setItem(r, "chr1", newStudentGroup(bh));
}

QString newStudentStored(int bh)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(bh)
        .arg(bh >= 300 && bh < 350 ? QStringLiteral("-") : QStringLiteral("新生'%1").arg(bh))
        .arg(bh == 500 ? QStringLiteral("-") : QString::number(bh % 2))
        .arg(bh * 37 % 1000 * 25)
        .arg(bh % 19 == 0 ? QStringLiteral("-") : QString::number(bh % 40 + 1))
        .arg(newStudentGroup(bh));
}

// The students above, their numbers given by the list.
QString newStudents()
{
    return QString::fromUtf8(kStudents).replace(QStringLiteral("updatewhereclause=yes key=yes name=bh"),
                                                QStringLiteral("update=yes updatewhereclause=yes key=yes name=bh"));
}

} // namespace

// New rows of one column set go to the database many to a statement; what
// is stored, the rows' statuses after the save, and on a failure the error,
// the statement and the row it names, are those of a statement per row.
TEST_P(UpdateManyTest, NewRowsAreStoredAsByOneStatementEachAndAFailureNamesItsRow)
{
    struct Case {
        const char *what;
        int rows;
        int storedBh;      // a student already in the table (0: none)
        long failingRow;   // the row the failure names (0: none)
        int bhOf;          // that row's number when not its row number
        bool tooLarge;     // that row's score is too large for its column
    };
    const Case cases[] = {
        {"one row", 1, 0, 0, 0, false},
        {"fewer than sent together", 7, 0, 0, 0, false},
        {"just enough to be sent together", 8, 0, 0, 0, false},
        {"one short of a whole statement", 127, 0, 0, 0, false},
        {"a whole statement", 128, 0, 0, 0, false},
        {"one over", 129, 0, 0, 0, false},
        {"many, with a run of another shape and one alone", 1203, 0, 0, 0, false},
        {"a key already stored, in the middle of a statement", 700, 250, 250, 0, false},
        {"a key already stored, first of the second statement", 700, 129, 129, 0, false},
        {"two new rows of one key: the later one fails", 700, 0, 640, 77, false},
        {"a score too large for its column", 700, 0, 633, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sql(*tr, QStringLiteral("DELETE FROM fb_xsxx"));
        if (c.storedBh)
            sql(*tr, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (?, ?)"), {c.storedBh, QStringLiteral("在校")});
        ASSERT_EQ(tr->commit(), 0);
        DataStore ds;
        ASSERT_EQ(ds.create(newStudents()), 1);
        ds.setTransObject(tr);
        for (int i = 1; i <= c.rows; ++i) {
            const long r = ds.insertRow(0);
            newStudent(ds, r, i);
        }
        if (c.bhOf)
            ds.setItem(c.failingRow, "bh", c.bhOf);
        if (c.tooLarge)
            ds.setItem(c.failingRow, "zcj", 1e11);   // 12 digits, 2 of them decimals
        QList<rt::Args> errors;
        ds.on("dberror", [&](rt::Args &a) {
            errors << a;
            return 1;
        });
        rt::test::setSqlLogging(true);
        rt::test::clearSqlLog();
        const QString before = ds.dumpState();
        const int result = ds.update();
        rt::test::setSqlLogging(false);
        const bool refused = c.failingRow && !(c.tooLarge && GetParam() == Engine::SQLite);   // keeps any number
        if (refused) {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(errors.size(), 1);
            const QString statement = errors[0][2].toString();
            EXPECT_TRUE(statement.startsWith(QLatin1String("INSERT INTO \"fb_xsxx\" ("))) << statement.toStdString();
            EXPECT_FALSE(statement.contains(QLatin1String("), ("))) << statement.toStdString();
            EXPECT_FALSE(errors[0][1].toString().isEmpty());
            if (GetParam() == Engine::PostgreSQL) {
                EXPECT_EQ(errors[0][0].toLongLong(), c.tooLarge ? 22003 : 23505) << errors[0][1].toString().toStdString();
            }
            EXPECT_EQ(errors[0][3].toInt(), int(DWBuffer::Primary));
            EXPECT_EQ(errors[0][4].toLongLong(), c.failingRow) << statement.toStdString();
            EXPECT_EQ(ds.dumpState(), before);
            EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM fb_xsxx")).value(0), QString::number(c.storedBh ? 1 : 0));
            ASSERT_EQ(tr->rollback(), 0);
            continue;
        }
        ASSERT_EQ(result, 1) << tr->SQLErrText.toStdString();
        EXPECT_TRUE(errors.isEmpty());
        int many = 0, single = 0;
        for (const QString &s : rt::test::sqlLogTexts())
            if (s.startsWith(QLatin1String("INSERT"))) {
                ++(s.contains(QLatin1String("), (")) ? many : single);
            } else if (s.startsWith(QLatin1String("COPY"))) {
                ++many;
            }
        EXPECT_EQ(many > 0, c.rows >= 8) << many;
        EXPECT_LT(many + single, c.rows / 20 + 20) << "statements of many rows " << many << ", of one " << single;
        ASSERT_EQ(tr->commit(), 0);
        QStringList expected;
        for (int i = 1; i <= c.rows; ++i)
            expected << newStudentStored(i);
        if (c.tooLarge)
            expected[c.failingRow - 1] = QStringLiteral("633|新生'633|1|10000000000000|34|") + newStudentGroup(633);
        EXPECT_EQ(rows(QStringLiteral("SELECT bh, name, sex, CAST(zcj * 100 AS INTEGER), class, chr1 FROM fb_xsxx ORDER BY bh")), expected);
        for (long r = 1; r <= ds.rowCount(); ++r)
            ASSERT_EQ(ds.getItemStatus(r, 0), DWItemStatus::NotModified) << r;
    }
}

// A column the table numbers by itself numbers the new rows in the list's
// order, also where the rows' column sets alternate.
TEST_P(UpdateManyTest, NewRowsAreNumberedByTheTableInTheListsOrder)
{
    QSqlQuery create(tr->database());
    ASSERT_TRUE(create.exec(GetParam() == Engine::SQLite
                                ? QStringLiteral("CREATE TABLE numbered (id INTEGER PRIMARY KEY, name VARCHAR(20), grp INTEGER)")
                                : QStringLiteral("CREATE TABLE numbered (id SERIAL PRIMARY KEY, name VARCHAR(20), grp INTEGER)")));
    ASSERT_EQ(tr->commit(), 0);
    DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long key=yes name=id dbname="numbered.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="numbered.name" )
 column=(type=long update=yes updatewhereclause=yes name=grp dbname="numbered.grp" )
 retrieve="SELECT numbered.id, numbered.name, numbered.grp FROM numbered" update="numbered" updatewhere=0 )
)")),
              1);
    ds.setTransObject(tr);
    const int n = 1100;
    QStringList expected;
    for (int i = 1; i <= n; ++i) {
        // runs of 37 rows with a group and 37 without, then ones alone
        const bool grp = i > 1000 ? i % 2 == 0 : (i / 37) % 2 == 1;
        const long r = ds.insertRow(0);
        ds.setItem(r, "name", QStringLiteral("n%1").arg(i));
        if (grp)
            ds.setItem(r, "grp", i % 5);
        expected << QStringLiteral("%1|n%1|%2").arg(i).arg(grp ? QString::number(i % 5) : QStringLiteral("-"));
    }
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT id, name, grp FROM numbered ORDER BY id")), expected);
}

// New rows of every column type, nulls set in each, store what they store
// sent one statement a row (as with AutoCommit on); the last rows also set
// a time stamp, and a number too large for a plain decimal text.
TEST_P(UpdateManyTest, NewRowsOfEveryTypeStoreWhatTheyStoreOneByOne)
{
    QSqlQuery create(tr->database());
    ASSERT_TRUE(create.exec(QStringLiteral("CREATE TABLE kinds (id INTEGER PRIMARY KEY, n NUMERIC(12,2), f DOUBLE PRECISION, "
                                           "s VARCHAR(40), d DATE, tm TIME, ts TIMESTAMP, c VARCHAR(40))")));
    ASSERT_EQ(tr->commit(), 0);
    const QString syntax = QString::fromUtf8(R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname="kinds.id" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=n dbname="kinds.n" )
 column=(type=number update=yes updatewhereclause=yes name=f dbname="kinds.f" )
 column=(type=char(40) update=yes updatewhereclause=yes name=s dbname="kinds.s" )
 column=(type=date update=yes updatewhereclause=yes name=d dbname="kinds.d" )
 column=(type=time update=yes updatewhereclause=yes name=tm dbname="kinds.tm" )
 column=(type=datetime update=yes updatewhereclause=yes name=ts dbname="kinds.ts" )
 column=(type=number update=yes updatewhereclause=yes name=c dbname="kinds.c" )
 retrieve="SELECT kinds.id, kinds.n, kinds.f, kinds.s, kinds.d, kinds.tm, kinds.ts, kinds.c FROM kinds" update="kinds" updatewhere=0 )
)");
    const QString texts[] = {QStringLiteral("a\tb"), QStringLiteral("行一\n行二"), QStringLiteral("C:\\dir\\N"),
                             QStringLiteral("回车\r"), QString(""), QStringLiteral("它's \\t"), QStringLiteral("中文姓名")};
    const double numbers[] = {0.1, -2.5, 12345.891, 0.005, -0.25, 3, 12345};
    // (many rows: their text is made in stretches, and the rows from the
    // first time stamp on, in a later stretch, go as INSERTs)
    for (const auto &[n, stamped] : {std::pair{40, 31}, std::pair{9000, 8700}}) {
        if (n > 40 && GetParam() != Engine::PostgreSQL)
            continue;   // (only COPY makes its text in stretches)
        SCOPED_TRACE(n);
        auto fill = [&, n = n, stamped = stamped](DataStore &ds) {
            for (int i = 1; i <= n; ++i) {
                const long r = ds.insertRow(0);
                ds.setItem(r, "id", i);
                ds.setItem(r, "n", i % 6 == 0 ? QVariant() : QVariant(numbers[i % 7] * i));
                ds.setItem(r, "f", i % 5 == 0 ? QVariant() : QVariant(numbers[(i + 3) % 7] / 3));
                ds.setItem(r, "s", i % 8 == 0 ? QVariant() : QVariant(texts[i % 7]));
                ds.setItem(r, "d", i % 4 == 0 ? QVariant() : QVariant(QDate(1900 + i % 300 * 3, 1 + i % 12, 1 + i % 28)));
                ds.setItem(r, "tm", i % 3 == 0 ? QVariant() : QVariant(QTime(i % 24, i % 60, i % 60, i % 1000 * 7 % 1000)));
                // a number stored in a text column: as the statement's number
                ds.setItem(r, "c", i % 9 == 0 ? QVariant() : QVariant(numbers[i % 7] * 10));
                if (i >= stamped) {
                    ds.setItem(r, "ts", QDateTime(QDate(2020, 2, 29), QTime(23, 59, i % 60, 500)));
                    ds.setItem(r, "f", 1e21 * i);
                    ds.setItem(r, "n", i % 2 ? -0.0 : 1e-7 * i);
                }
            }
        };
        const QString select = QStringLiteral("SELECT id, n, f, s, d, tm, ts, c FROM kinds ORDER BY id");
        QStringList expected;
        {
            DataStore ds;
            ASSERT_EQ(ds.create(syntax), 1);
            ds.setTransObject(tr);
            fill(ds);
            tr->AutoCommit = true;
            ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
            tr->AutoCommit = false;
            expected = rows(select);
            ASSERT_EQ(expected.size(), n);
            sql(*tr, QStringLiteral("DELETE FROM kinds"));
            ASSERT_EQ(tr->commit(), 0);
        }
        DataStore ds;
        ASSERT_EQ(ds.create(syntax), 1);
        ds.setTransObject(tr);
        fill(ds);
        rt::test::setSqlLogging(true);
        rt::test::clearSqlLog();
        ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
        rt::test::setSqlLogging(false);
        ASSERT_EQ(tr->commit(), 0);
        EXPECT_EQ(rows(select), expected);
        int many = 0, copies = 0, statements = 0;
        for (const QString &s : rt::test::sqlLogTexts()) {
            many += s.startsWith(QLatin1String("COPY")) || s.contains(QLatin1String("), ("));
            copies += s.startsWith(QLatin1String("COPY"));
            statements += s.startsWith(QLatin1String("COPY")) || s.startsWith(QLatin1String("INSERT"));
        }
        EXPECT_GE(many, 2);
        // (none failed and was sent again row by row)
        EXPECT_LT(statements, n / 2);
        // the rows with a time stamp go as INSERTs, those before them by COPY
        EXPECT_EQ(copies > 0, GetParam() == Engine::PostgreSQL);
        sql(*tr, QStringLiteral("DELETE FROM kinds"));
        ASSERT_EQ(tr->commit(), 0);
    }
}

// 13,000 new rows of one shape with a time stamp from row 5,000 on, which
// has no text in a COPY: the COPY's text stops in its second stretch while
// the stretches after it may be made already; those must not go, and the
// rows from the first time stamp on go as INSERTs. Every row is stored once (the table has
// no key of its own that would refuse a second).
TEST_P(UpdateManyTest, ThirteenThousandNewRowsWithTimeStampsFromRowFiveThousandOnAreEachStoredOnce)
{
    constexpr int kRows = 13000, kStamped = 5000;
    QSqlQuery create(tr->database());
    ASSERT_TRUE(create.exec(QStringLiteral("CREATE TABLE stamps (id INTEGER, s VARCHAR(20), ts TIMESTAMP)")));
    ASSERT_EQ(tr->commit(), 0);
    DataStore ds;
    ASSERT_EQ(ds.create(QStringLiteral(R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname="stamps.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=s dbname="stamps.s" )
 column=(type=datetime update=yes updatewhereclause=yes name=ts dbname="stamps.ts" )
 retrieve="SELECT stamps.id, stamps.s, stamps.ts FROM stamps" update="stamps" updatewhere=0 )
)")),
              1);
    ds.setTransObject(tr);
    const QDateTime first(QDate(2024, 9, 1), QTime(8, 0));
    for (int i = 1; i <= kRows; ++i) {
        const long r = ds.insertRow(0);
        ds.setItem(r, "id", i);
        ds.setItem(r, "s", QStringLiteral("r%1").arg(i));
        // (set on every row: the rows are one shape, one COPY)
        ds.setItem(r, "ts", i >= kStamped ? QVariant(first.addSecs(i)) : QVariant(QMetaType::fromType<QDateTime>()));
    }
    rt::test::setSqlLogging(true);
    rt::test::clearSqlLog();
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    rt::test::setSqlLogging(false);
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*), count(DISTINCT id), min(id), max(id), count(ts) FROM stamps")),
              QStringList{QStringLiteral("%1|%1|1|%1|%2").arg(kRows).arg(kRows - kStamped + 1)});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM stamps WHERE s = 'r' || CAST(id AS VARCHAR(10))")),
              QStringList{QString::number(kRows)});
    EXPECT_EQ(rows(QStringLiteral("SELECT min(id) FROM stamps WHERE ts IS NOT NULL")), QStringList{QString::number(kStamped)});
    // each stamp where it belongs: the first and the last
    DataStore back;
    ASSERT_EQ(back.create(ds.describe(QStringLiteral("DataWindow.Syntax"))), 1);
    back.setTransObject(tr);
    ASSERT_EQ(back.setSQLSelect(QStringLiteral("SELECT stamps.id, stamps.s, stamps.ts FROM stamps WHERE id IN (%1, %2) ORDER BY id").arg(kStamped).arg(kRows)), 1);
    ASSERT_EQ(back.retrieve(), 2);
    EXPECT_EQ(back.getItem(1, "ts").toDateTime(), first.addSecs(kStamped));
    EXPECT_EQ(back.getItem(2, "ts").toDateTime(), first.addSecs(kRows));
    int copies = 0;
    for (const QString &t : rt::test::sqlLogTexts())
        copies += t.startsWith(QLatin1String("COPY"));
    EXPECT_EQ(copies, GetParam() == Engine::PostgreSQL ? 1 : 0);
}

VRT_ON_BOTH_ENGINES(UpdateManyTest);
