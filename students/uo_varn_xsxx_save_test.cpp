// Saving a list whose numbers move: every stored value of a student,
// those the list does not show included, stays with that student whatever
// way the numbers move, on the embedded database and, when CI has started
// one, on PostgreSQL.
#include "students/students_test_support.h"

#include "runtime/sql/scratch_database.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <map>

using students::test::w_student_frame;

namespace {

class StudentSave : public students::test::EngineStudentsTest {
protected:
    // `n` students numbered 1..n, every column holding a value of its own.
    void fill(int n)
    {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1);
        for (int i = 1; i <= n; ++i) {
            rt::sql::Params p;
            p << i << 1000 + i << i % 7 << i % 8 + 1 << i % 3 << 5000 + i << QStringLiteral("学生%1").arg(i) << i % 2 + 1;
            for (int k = 0; k < 6; ++k)
                p << QStringLiteral("%1.%2").arg(i).arg(k);
            for (int k = 0; k < 5; ++k)
                p << i * 10 + k;
            for (const char *c : {"byxx", "lxdz", "lxdh", "lxr", "bz", "chr1", "chr2", "chr3", "chr4", "chr5"})
                p << QStringLiteral("%1-%2").arg(QLatin1String(c)).arg(i);
            for (int k = 1; k <= 5; ++k)
                p << i * 100 + k;
            ASSERT_NE(rt::sql::execute(tr(),
                                       QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, fzbh, class, zdbj, xuehao, name, sex, zcj, cj1, cj2, cj3, cj4, "
                                                      "cj5, tj1, tj2, tj3, tj4, tj5, byxx, lxdz, lxdh, lxr, bz, chr1, chr2, chr3, chr4, chr5, "
                                                      "num1, num2, num3, num4, num5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                                      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                       p),
                      -1)
                << tr().SQLErrText.toStdString();
        }
        ASSERT_EQ(tr().commit(), 0);
    }
    // Every stored student by number: every column but the number, as text.
    std::map<qlonglong, QStringList> storedRows()
    {
        rt::Transaction third;
        db->configure(third);
        EXPECT_EQ(third.connect(), 0);
        QSqlQuery q(third.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM fb_xsxx ORDER BY bh")));
        std::map<qlonglong, QStringList> out;
        const QSqlRecord record = q.record();
        const int bh = record.indexOf(QStringLiteral("bh"));
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < record.count(); ++c)
                if (c != bh)
                    values << record.fieldName(c).toLower() + u'=' + (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
            values.sort();
            out[q.value(bh).toLongLong()] = values;
        }
        third.disconnect();
        return out;
    }
};

TEST_P(StudentSave, EveryStoredValueStaysWithItsStudentWhenTheNumbersMove)
{
    // Each way the numbers move: a few runs of rows, a list sorted by
    // another column (every row a run of its own), and gaps left by
    // deleted students, with a few runs and with many; with an edit saved
    // in the same transaction.
    struct Case {
        const char *what;
        std::function<void(uo_varn_xsxx *)> edit;
    };
    const Case cases[] = {
        {"an insert at the top",
         [](uo_varn_xsxx *l) {
             l->dw_1->scrollToRow(1);
             l->triggerEvent(QStringLiteral("ue_insert"));
             l->dw_1->setItem(1, "name", QStringLiteral("新生"));
         }},
        {"an insert in the middle and an edit above it",
         [](uo_varn_xsxx *l) {
             l->dw_1->scrollToRow(120);
             l->triggerEvent(QStringLiteral("ue_insert"));
             l->dw_1->setItem(120, "name", QStringLiteral("新生"));
             l->dw_1->setItem(5, "lxdz", QStringLiteral("改址"));
         }},
        {"sorted by examination number, largest first, an edit",
         [](uo_varn_xsxx *l) {
             l->dw_1->setSort(QStringLiteral("ksh D"));
             l->dw_1->sort();
             l->dw_1->setItem(3, "lxdz", QStringLiteral("改址"));
         }},
        {"every tenth student deleted, the rest sorted by examination number",
         [](uo_varn_xsxx *l) {
             for (long r = 260; r >= 10; r -= 10)
                 l->dw_1->deleteRow(r);
             l->dw_1->setSort(QStringLiteral("ksh D"));
             l->dw_1->sort();
         }},
        {"two students deleted and one inserted at the top",
         [](uo_varn_xsxx *l) {
             l->dw_1->deleteRow(200);
             l->dw_1->deleteRow(7);
             l->dw_1->scrollToRow(1);
             l->triggerEvent(QStringLiteral("ue_insert"));
             l->dw_1->setItem(1, "name", QStringLiteral("新生"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill(260);
        const std::map<qlonglong, QStringList> before = storedRows();
        // A student's values by name, as they are to be stored.
        std::map<QString, QStringList> expected;
        for (const auto &[bh, values] : before)
            expected[values.filter(QRegularExpression(QStringLiteral("^name="))).value(0)] = values;
        uo_varn_xsxx *l = openList();
        ASSERT_EQ(l->dw_1->rowCount(), 260);
        c.edit(l);
        QStringList shown;
        for (long r = 1; r <= l->dw_1->rowCount(); ++r) {
            const QString name = QStringLiteral("name=") + l->dw_1->getItemString(r, "name");
            shown << name;
            if (l->dw_1->getItemString(r, "lxdz") == QStringLiteral("改址"))
                expected[name].replaceInStrings(QRegularExpression(QStringLiteral("^lxdz=.*")), QStringLiteral("lxdz=改址"));
        }
        rt::test::answerMessageBox(1);
        ASSERT_EQ(l->ue_save(), 1) << rt::test::messageBoxes().back().text.toStdString();
        const std::map<qlonglong, QStringList> after = storedRows();
        ASSERT_EQ(after.size(), size_t(shown.size()));
        qlonglong number = 0;
        for (const auto &[bh, values] : after) {
            EXPECT_EQ(bh, ++number);
            const QString name = shown.value(int(bh - 1));
            ASSERT_TRUE(values.contains(name)) << bh << ": " << values.join(u' ').toStdString() << " shown " << name.toStdString();
            if (name != QStringLiteral("name=新生")) {
                EXPECT_EQ(values, expected[name]) << name.toStdString();
            }
        }
        EXPECT_EQ(l->dw_1->modifiedCount(), 0);
        EXPECT_EQ(l->dw_1->getItem(l->dw_1->rowCount(), "bh").toLongLong(), l->dw_1->rowCount());
    }
}

VRT_ON_BOTH_ENGINES(StudentSave);

// A student another program stored with texts that are no UTF-8 (a name in
// GBK bytes and a remark holding a lone surrogate, both written by the
// sqlite3 client): the list shows them as the engine reads them, and the
// student is edited, saved, moved by an insert before him and deleted like
// any other, his stored bytes unchanged until he goes.
class StudentStoredBytes : public students::test::StudentsTest {
protected:
    // The list's save, its boxes answered with the first button.
    bool saved(uo_varn_xsxx *l)
    {
        rt::test::answerMessageBox(1);
        const long rc = l->ue_save();
        EXPECT_EQ(rc, 1) << boxTexts().join(u'\n').toStdString();
        return rc == 1;
    }
    // The first row whose `column` shows `text`, 0 for none.
    static long rowOf(uo_varn_xsxx *l, const char *column, const QString &text)
    {
        for (long r = 1; r <= l->dw_1->rowCount(); ++r)
            if (l->dw_1->getItemString(r, column) == text)
                return r;
        return 0;
    }
    // Student 2 holding the real 88.125 (`stored`: the columns set to it),
    // his 语文 changed by another workstation into 88.126 (both read 88.13)
    // after the list read him; then `value` typed into his `column` and
    // saved. Answers the list, the boxes' texts in the joined text.
    uo_varn_xsxx *typedBesideAReadingAlike(const QString &stored, const char *column, double value, QString &told)
    {
        addStudents(3);
        EXPECT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET %1 WHERE bh = 2; SELECT typeof(cj1) FROM fb_xsxx WHERE bh = 2").arg(stored)),
                  QStringLiteral("real"));
        uo_varn_xsxx *l = openList();
        EXPECT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET cj1 = 88.126 WHERE bh = 2; SELECT count(*) FROM fb_xsxx")), QStringLiteral("3"));
        const long row = rowOf(l, "name", QStringLiteral("学生2"));
        l->dw_1->scrollToRow(row);
        l->dw_1->setItem(row, column, value);
        l->dw_1_editchanged(QString::fromLatin1(column), QString::number(value));
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        l->ue_save();
        told = boxTexts().join(u'/');
        return l;
    }
};

TEST_F(StudentStoredBytes, ARowHoldingTextsThatAreNoUtf8IsEditedSavedAndDeleted)
{
    addStudents(3);
    const QString kept = QStringLiteral("D5C5C8FD|41EDA08042");   // 张三 in GBK; "A", U+D800 as UTF-8, "B"
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET name = CAST(X'D5C5C8FD' AS TEXT), bz = CAST(X'41EDA08042' AS TEXT), "
                                    "lxdz = '城关镇' WHERE bh = 2; SELECT hex(name), hex(bz) FROM fb_xsxx WHERE bh = 2")),
              kept);
    uo_varn_xsxx *l = openList();
    ASSERT_EQ(l->dw_1->rowCount(), 3);
    auto rowOf = [&] { return StudentStoredBytes::rowOf(l, "lxdz", QStringLiteral("城关镇")); };
    // another item of his changed
    l->dw_1->setItem(rowOf(), "lxdh", QStringLiteral("12345678"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT hex(name), hex(bz), lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")), kept + QStringLiteral("|12345678"));
    // a student inserted before him: his number moves
    l->dw_1->scrollToRow(1);
    l->triggerEvent(QStringLiteral("ue_insert"));
    l->dw_1->setItem(1, "name", QStringLiteral("新生"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT bh, hex(name), hex(bz) FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("3|") + kept);
    // his remark written anew: stored as written, his name as it was
    l->dw_1->setItem(rowOf(), "bz", QStringLiteral("住校"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT hex(name), bz FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("D5C5C8FD|住校"));
    l->dw_1->setItem(rowOf(), "lxdh", QStringLiteral("87654321"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT hex(name), bz, lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("D5C5C8FD|住校|87654321"));
    // and deleted
    ASSERT_GT(rowOf(), 0);
    l->dw_1->deleteRow(rowOf());
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("0"));
    EXPECT_EQ(stored(), QStringLiteral("1:新生 2:学生1 3:学生3"));
}

// Bytes another program stored in text columns as BLOBs (X'…' written by
// the sqlite3 client: GBK bytes of a name, the UTF-8 of a remark), a NULL
// beside them: the student is edited, saved and deleted, the bytes kept
// until written anew.
TEST_F(StudentStoredBytes, BytesStoredAsBlobsInTextColumnsAreFoundAgain)
{
    addStudents(3);
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET name = X'D5C5C8FD', bz = X'E4BD8FE6A0A1', lxdh = NULL, lxdz = '城关镇' WHERE bh = 2; "
                                    "SELECT typeof(name), hex(name), typeof(bz) FROM fb_xsxx WHERE bh = 2")),
              QStringLiteral("blob|D5C5C8FD|blob"));
    uo_varn_xsxx *l = openList();
    ASSERT_EQ(l->dw_1->rowCount(), 3);
    auto rowOf = [&] { return StudentStoredBytes::rowOf(l, "lxdz", QStringLiteral("城关镇")); };
    // the remark's bytes are UTF-8: it reads as written
    EXPECT_EQ(l->dw_1->getItemString(rowOf(), "bz"), QStringLiteral("住校"));
    l->dw_1->setItem(rowOf(), "lxdh", QStringLiteral("12345678"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT hex(name), typeof(bz), lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")),
              QStringLiteral("D5C5C8FD|blob|12345678"));
    l->dw_1->setItem(rowOf(), "name", QStringLiteral("张三"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT name, typeof(bz) FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("张三|blob"));
    l->dw_1->deleteRow(rowOf());
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("0"));
}

// Texts and bytes another program stored in number columns (the embedded
// engine keeps a value its column cannot take as a number as it came: an
// empty examination number, one written with a letter, a score written as
// a word, bytes in a condition's code): the list shows no number there, and
// the student is still edited, saved, moved by an insert before him and
// deleted, those values kept as stored until written anew.
TEST_F(StudentStoredBytes, TextsStoredInNumberColumnsAreFoundAgain)
{
    addStudents(3);
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET ksh = '', cj1 = '缺考', tj1 = X'01', lxdz = '城关镇' WHERE bh = 2; "
                                    "UPDATE fb_xsxx SET ksh = 'A123' WHERE bh = 3; "
                                    "SELECT typeof(ksh), typeof(cj1), typeof(tj1) FROM fb_xsxx WHERE bh = 2")),
              QStringLiteral("text|text|blob"));
    uo_varn_xsxx *l = openList();
    ASSERT_EQ(l->dw_1->rowCount(), 3);
    auto rowOf = [&](const QString &name) { return StudentStoredBytes::rowOf(l, "name", name); };
    const QString kept = QStringLiteral("SELECT bh, quote(ksh), quote(cj1), quote(tj1), lxdh FROM fb_xsxx WHERE name IN ('学生2', '学生3') ORDER BY name");
    l->dw_1->setItem(rowOf(QStringLiteral("学生2")), "lxdh", QStringLiteral("12345678"));
    l->dw_1->setItem(rowOf(QStringLiteral("学生3")), "lxdh", QStringLiteral("87654321"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(kept), QStringLiteral("2|''|'缺考'|X'01'|12345678\n3|'A123'|NULL|NULL|87654321"));
    // a student inserted before them: their numbers move, the values with them
    l->dw_1->scrollToRow(1);
    l->triggerEvent(QStringLiteral("ue_insert"));
    l->dw_1->setItem(1, "name", QStringLiteral("新生"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(kept), QStringLiteral("3|''|'缺考'|X'01'|12345678\n4|'A123'|NULL|NULL|87654321"));
    // the score written anew: stored as written, the rest as it was
    l->dw_1->setItem(rowOf(QStringLiteral("学生2")), "cj1", 88);
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(kept), QStringLiteral("3|''|88|X'01'|12345678\n4|'A123'|NULL|NULL|87654321"));
    // and deleted
    l->dw_1->deleteRow(rowOf(QStringLiteral("学生3")));
    l->dw_1->deleteRow(rowOf(QStringLiteral("学生2")));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(stored(), QStringLiteral("1:新生 2:学生1"));
}

// Reals another program stored where the list reads whole numbers or two
// decimals (12.5 as an examination number, 88.125 or 1e20 as a score, an
// infinity as a total): the student is found again by them, saved, moved
// and deleted, and a value written anew is stored as written.
TEST_F(StudentStoredBytes, RealsTheListCannotHoldAsTheyAreAreFoundAgain)
{
    addStudents(3);
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET ksh = 12.5, cj1 = 88.125, cj2 = 1e20, zcj = 9e999 WHERE bh = 2; "
                                    "UPDATE fb_xsxx SET ksh = -1e300, cj1 = 70.30000000000001 WHERE bh = 3; "
                                    "SELECT typeof(ksh), typeof(cj1), typeof(cj2), typeof(zcj) FROM fb_xsxx WHERE bh = 2")),
              QStringLiteral("real|real|real|real"));
    uo_varn_xsxx *l = openList();
    ASSERT_EQ(l->dw_1->rowCount(), 3);
    auto rowOf = [&](const QString &name) { return StudentStoredBytes::rowOf(l, "name", name); };
    const QString reals = QStringLiteral("SELECT quote(ksh), quote(cj1), quote(cj2), quote(zcj) FROM fb_xsxx WHERE name IN ('学生2', '学生3') ORDER BY name");
    const QString asStored = client(reals);
    const QString where = QStringLiteral("SELECT group_concat(bh || ':' || lxdh, ' ') FROM fb_xsxx WHERE name IN ('学生2', '学生3') ORDER BY name");
    l->dw_1->setItem(rowOf(QStringLiteral("学生2")), "lxdh", QStringLiteral("12345678"));
    l->dw_1->setItem(rowOf(QStringLiteral("学生3")), "lxdh", QStringLiteral("87654321"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(where), QStringLiteral("2:12345678 3:87654321"));
    EXPECT_EQ(client(reals), asStored);
    // a student inserted before them: their numbers move, the values with them
    l->dw_1->scrollToRow(1);
    l->triggerEvent(QStringLiteral("ue_insert"));
    l->dw_1->setItem(1, "name", QStringLiteral("新生"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(where), QStringLiteral("3:12345678 4:87654321"));
    EXPECT_EQ(client(reals), asStored);
    // a score written anew: stored as written, the rest as it was
    l->dw_1->setItem(rowOf(QStringLiteral("学生2")), "cj1", 88);
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT quote(ksh), quote(cj1), quote(cj2) FROM fb_xsxx WHERE name = '学生2'")),
              QStringLiteral("12.5|88|1.0e+20"));
    l->dw_1->deleteRow(rowOf(QStringLiteral("学生3")));
    l->dw_1->deleteRow(rowOf(QStringLiteral("学生2")));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(stored(), QStringLiteral("1:新生 2:学生1"));
}

// A text that is no UTF-8 held by the first student read (whose values
// the driver has read once already): found again by its bytes, saved and
// deleted, whatever the engine would have made of them (U+FFFD, or other
// letters for a cut character or a lone continuation byte), and a text
// that truly holds U+FFFD alike.
TEST_F(StudentStoredBytes, TheFirstStudentReadKeepsTheBytesOfHisTexts)
{
    const struct {
        const char *column, *hex;
    } cases[] = {{"lxdz", "FF41"}, {"lxdz", "41E4B8"}, {"lxdz", "4180"}, {"name", "D5C5C8FD"}, {"name", "E5ADA6BF"}, {"name", "E5ADA6EFBFBD31"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.hex);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(3);
        const QString odd = QStringLiteral("hex(%1) = '%2'").arg(QLatin1String(c.column), QLatin1String(c.hex));
        ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET %1 = CAST(X'%2' AS TEXT) WHERE bh = 1; SELECT count(*) FROM fb_xsxx WHERE ")
                             .arg(QLatin1String(c.column), QLatin1String(c.hex)) +
                         odd),
                  QStringLiteral("1"));
        uo_varn_xsxx *l = openList();
        ASSERT_EQ(l->dw_1->rowCount(), 3);
        ASSERT_EQ(l->dw_1->getItemNumber(1, "bh"), 1);
        l->dw_1->setItem(1, "lxdh", QStringLiteral("12345678"));
        ASSERT_TRUE(saved(l));
        EXPECT_EQ(client(QStringLiteral("SELECT bh || lxdh FROM fb_xsxx WHERE ") + odd), QStringLiteral("112345678"));
        l->dw_1->deleteRow(1);
        ASSERT_TRUE(saved(l));
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE ") + odd), QStringLiteral("0"));
        closeList();
    }
}

// A real the list shows at two decimals (88.125 as 88.13) that another
// workstation changes into another reading alike (88.126) while this one
// types the same score: the change is met, the student named, and the
// other's value stays until this user saves again.
TEST_F(StudentStoredBytes, ARealChangedElsewhereThatReadsAlikeIsAClash)
{
    QString told;
    uo_varn_xsxx *l = typedBesideAReadingAlike(QStringLiteral("cj1 = 88.125"), "cj1", 50.0, told);
    EXPECT_TRUE(told.contains(QStringLiteral("学生2（已被修改）"))) << told.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT quote(cj1) FROM fb_xsxx WHERE bh = 2")), QStringLiteral("88.126"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT quote(cj1) FROM fb_xsxx WHERE bh = 2")), QStringLiteral("50"));
}

// A total typed by hand while another workstation changes a score into
// another reading alike (88.125 made 88.126, both 88.13): the total would
// no longer be the one the user meant against the scores stored, so it is
// named as for any score changed elsewhere, and the score stays.
TEST_F(StudentStoredBytes, AHandTotalMeetingAScoreChangedElsewhereThatReadsAlikeIsNamed)
{
    QString told;
    typedBesideAReadingAlike(QStringLiteral("cj1 = 88.125, zcj = 88.125"), "zcj", 95.0, told);
    EXPECT_TRUE(told.contains(QStringLiteral("学生2（总成绩是手工输入的，其他工作站修改了成绩）"))) << told.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT quote(cj1) FROM fb_xsxx WHERE bh = 2")), QStringLiteral("88.126"));
}

// The same student after a meeting with another workstation's change (the
// save reads the students again and puts the edits back on them): his
// values are still found as stored, at that save and the next.
TEST_F(StudentStoredBytes, StoredBytesOutlastAMeetingWithAnotherWorkstation)
{
    addStudents(3);
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET ksh = '', name = CAST(X'D5C5C8FD' AS TEXT), lxdz = '城关镇' WHERE bh = 2; "
                                    "SELECT typeof(ksh), hex(name) FROM fb_xsxx WHERE bh = 2")),
              QStringLiteral("text|D5C5C8FD"));
    uo_varn_xsxx *l = openList();
    ASSERT_EQ(l->dw_1->rowCount(), 3);
    // another workstation adds a student and renumbers: this save meets it
    ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET bh = bh + 100; UPDATE fb_xsxx SET bh = bh - 99; INSERT INTO fb_xsxx (bh, name) VALUES (1, '插班生'); SELECT count(*) FROM fb_xsxx")),
              QStringLiteral("4"));
    l->dw_1->setItem(rowOf(l, "lxdz", QStringLiteral("城关镇")), "lxdh", QStringLiteral("12345678"));
    rt::test::answerMessageBox(1);
    l->ue_save();
    if (client(QStringLiteral("SELECT lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")) != QStringLiteral("12345678"))
        ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT quote(ksh), hex(name), lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")),
              QStringLiteral("''|D5C5C8FD|12345678"));
    l->dw_1->setItem(rowOf(l, "lxdz", QStringLiteral("城关镇")), "lxdh", QStringLiteral("87654321"));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT quote(ksh), hex(name), lxdh FROM fb_xsxx WHERE lxdz = '城关镇'")),
              QStringLiteral("''|D5C5C8FD|87654321"));
    l->dw_1->deleteRow(rowOf(l, "lxdz", QStringLiteral("城关镇")));
    ASSERT_TRUE(saved(l));
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE lxdz = '城关镇'")), QStringLiteral("0"));
}

// Another workstation stores what reads alike in the list but is another
// value ('' made NULL, 'A123' made 'A124', an empty blob made NULL): this
// list's save finds its row no longer as read, reads the students again and
// stores its own edit on them, keeping what the other stored.
TEST_F(StudentStoredBytes, AValueChangedElsewhereThatReadsAlikeIsMetAndKept)
{
    struct Case {
        const char *before, *after, *stored;   // ksh as written, then by the other (the same: unchanged), then as read back
    };
    const Case cases[] = {{"''", "NULL", "NULL"}, {"'A123'", "'A124'", "'A124'"}, {"X''", "NULL", "NULL"}, {"X''", "''", "''"}, {"X''", "X''", "X''"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(3);
        ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET ksh = %1, lxdz = '城关镇' WHERE bh = 2; SELECT count(*) FROM fb_xsxx").arg(QLatin1String(c.before))),
                  QStringLiteral("3"));
        uo_varn_xsxx *l = openList();
        ASSERT_EQ(client(QStringLiteral("UPDATE fb_xsxx SET ksh = %1 WHERE bh = 2; SELECT count(*) FROM fb_xsxx").arg(QLatin1String(c.after))),
                  QStringLiteral("3"));
        l->dw_1->setItem(rowOf(l, "lxdz", QStringLiteral("城关镇")), "lxdh", QStringLiteral("111"));
        rt::test::answerMessageBox(1);
        l->ue_save();
        if (client(QStringLiteral("SELECT lxdh FROM fb_xsxx WHERE bh = 2")) != QStringLiteral("111"))
            ASSERT_TRUE(saved(l));
        EXPECT_EQ(client(QStringLiteral("SELECT quote(ksh), lxdh FROM fb_xsxx WHERE bh = 2")), QString::fromLatin1(c.stored) + QStringLiteral("|111"));
        // and the next save finds him as stored now
        l->dw_1->setItem(rowOf(l, "lxdz", QStringLiteral("城关镇")), "lxdh", QStringLiteral("222"));
        ASSERT_TRUE(saved(l));
        EXPECT_EQ(client(QStringLiteral("SELECT quote(ksh), lxdh FROM fb_xsxx WHERE bh = 2")), QString::fromLatin1(c.stored) + QStringLiteral("|222"));
        closeList();
    }
}

} // namespace
