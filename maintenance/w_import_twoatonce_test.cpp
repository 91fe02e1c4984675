// The import window while a second workstation works on the same students:
// between the preview and 确定, and between the overwrite question and its
// answer, it deletes, inserts or changes the keys the file holds (with the
// database's own client, on the embedded database and on PostgreSQL).
// Whatever it did, the import stores every line as answered or nothing,
// and says which.
#include "maintenance/import_test_support.h"

namespace {

using namespace maintenancetest::import;

using ImportBesideAnother = ImportOnEngine;

// What the other workstation does (a statement through the database's own
// client) before 确定 or while question i waits for its answer, and what
// the import then stores and says: a record answered 是 that the other
// deleted, changed or renumbered meanwhile is named with its line and
// nothing is stored (确定 again reads the records anew: the deleted one is
// a new row then, unasked); a key the other stored before 确定 is asked
// about, and one stored while a question waits is refused as a duplicate;
// 取消 stores nothing; the same key twice, a bad value in the key column.
// Checked with the database's own client.
TEST_P(ImportBesideAnother, TheOtherWorkstationsChangesAreMetNotHalfWritten)
{
    const QString refusedHead = QStringLiteral("提示：数据导入失败!!!\n");
    auto changed = [&](int line, const char *key) {
        return refusedHead + QStringLiteral("第%1行编号为'%2'的记录在读出之后已被其他工作站修改或删除，没有导入任何数据。"
                                            "请再按“确定”导入：将重新读出记录，再询问是否覆盖。")
                                 .arg(line)
                                 .arg(QLatin1String(key));
    };
    const QString asked2 = QStringLiteral("编号为'2'的记录已经存在，是否覆盖???");
    const QString start = QStringLiteral("1|张三|1\n2|李四|0");
    struct Case {
        const char *what;
        QStringList lines;
        QString beforeOk;               // the other's statement before 确定
        QString atFirstQuestion;        // the other's statement while the first question waits
        QStringList answers;
        QString box;                    // the one message (the refusal's first line when it ends in the database's words)
        QString stored;                 // bh|name|sex afterwards
        QStringList again = {};         // answers to 确定 pressed again; empty: not pressed
        QString storedAgain = {};
    };
    const std::vector<Case> cases = {
        {"deleted while asked, 是", {"3\t王五\t1", "2\t李四新\t1"}, {}, "DELETE FROM fb_xsxx WHERE bh = 2", {"yes"}, changed(2, "2"),
         "1|张三|1", {""}, "1|张三|1\n2|李四新|1\n3|王五|1"},
        {"deleted while asked, 全是", {"3\t王五\t1", "1\t张三新\t0", "2\t李四新\t1"}, {}, "DELETE FROM fb_xsxx WHERE bh = 2", {"yesall"},
         changed(3, "2"), "1|张三|1", {"yesall"}, "1|张三新|0\n2|李四新|1\n3|王五|1"},
        {"changed while asked, 是", {"2\t李四新\t1"}, {}, "UPDATE fb_xsxx SET name = '李四改' WHERE bh = 2", {"yes"}, changed(1, "2"),
         "1|张三|1\n2|李四改|0", {"yes"}, "1|张三|1\n2|李四新|1"},
        {"renumbered while asked, 是", {"2\t李四新\t1"}, {}, "UPDATE fb_xsxx SET bh = 9 WHERE bh = 2", {"yes"}, changed(1, "2"),
         "1|张三|1\n9|李四|0"},
        {"deleted while asked, 否", {"3\t王五\t1", "2\t李四新\t1"}, {}, "DELETE FROM fb_xsxx WHERE bh = 2", {"no"},
         QStringLiteral("恭喜：数据导入成功!!!"), "1|张三|1\n3|王五|1"},
        {"deleted while asked, 取消", {"3\t王五\t1", "2\t李四新\t1"}, {}, "DELETE FROM fb_xsxx WHERE bh = 2", {"cancel"}, {}, "1|张三|1"},
        {"stored before 确定, a bad value, 否", {"5\t新五\tabc", "6\t新六\t1"},
         "INSERT INTO fb_xsxx (bh, name, sex) VALUES (5, '五', 1)", {}, {"no"}, QStringLiteral("恭喜：数据导入成功!!!"),
         "1|张三|1\n2|李四|0\n5|五|1\n6|新六|1"},
        {"stored before 确定, a bad value, 是", {"5\t新五\tabc", "6\t新六\t1"},
         "INSERT INTO fb_xsxx (bh, name, sex) VALUES (5, '五', 1)", {}, {"yes"},
         refusedHead + QStringLiteral("第1行“性别”列的数据“abc”不是数字。"), "1|张三|1\n2|李四|0\n5|五|1"},
        {"stored while asked, a new line", {"2\t李四新\t1", "5\t新五\t1"}, {},
         "INSERT INTO fb_xsxx (bh, name, sex) VALUES (5, '五', 1)", {"yes"},
         refusedHead + QStringLiteral("第2行（编号为'5'）没有写入，错误信息：要写入的数据与已有的数据重复"), "1|张三|1\n2|李四|0\n5|五|1"},
        {"the same key twice, the second bad, 是", {"7\t七\t1", "7\t七二\tabc"}, {}, {}, {"yes"},
         refusedHead + QStringLiteral("第2行“性别”列的数据“abc”不是数字。"), start},
        {"the same key twice, the second bad, 否", {"7\t七\t1", "7\t七二\tabc"}, {}, {}, {"no"}, QStringLiteral("恭喜：数据导入成功!!!"),
         start + QStringLiteral("\n7|七|1")},
        {"a bad key", {"3\t王五\t1", "x7\t七\t1"}, {}, {}, {}, refusedHead + QStringLiteral("第2行“编号”列的数据“x7”不是数字。"), start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx")), -1);
        for (const QString &st : kStudents)
            ASSERT_NE(rt::sql::execute(sqlca, st), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::clearMessageBoxes();
        std::deque<QString> answers(c.answers.begin(), c.answers.end());
        QStringList asked;
        rt::test::onOpen(QStringLiteral("w_confirm"), [&](rt::Window *w) {
            asked << rt::test::opens().back().stringParm;
            if (asked.size() == 1 && !c.atFirstQuestion.isEmpty())
                EXPECT_EQ(query(c.atFirstQuestion), QString());
            const QString a = answers.empty() ? QStringLiteral("cancel") : answers.front();
            if (!answers.empty())
                answers.pop_front();
            rt::closeWithReturn(w, a);
        });
        const QString file = writeText(QStringLiteral("f.txt"), c.lines);
        const QString answer = import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            if (!c.beforeOk.isEmpty())
                EXPECT_EQ(query(c.beforeOk), QString());
            if (!c.box.isEmpty())
                rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            const QStringList boxes = boxTexts();
            ASSERT_EQ(boxes.size(), c.box.isEmpty() ? 0 : 1) << boxes.join(u'\n').toStdString();
            if (!c.box.isEmpty())
                EXPECT_TRUE(boxes[0] == c.box || (boxes[0].startsWith(c.box) && c.box.contains(QStringLiteral("错误信息"))))
                    << boxes[0].toStdString();
            EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex FROM fb_xsxx ORDER BY bh")), c.stored);
            EXPECT_FALSE(sqlca.inTransaction());
            if (c.again.isEmpty())
                return;
            // 确定 again: the records as they are now
            rt::test::clearMessageBoxes();
            answers.assign(c.again.begin(), c.again.end());
            answers.erase(std::remove(answers.begin(), answers.end(), QString()), answers.end());
            asked.clear();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(boxTexts(), QStringList{kSuccess});
            EXPECT_EQ(asked.size(), qsizetype(c.again.size() - c.again.count(QString())));
        });
        rt::test::clearOnOpen(QStringLiteral("w_confirm"));
        const bool stored = c.box == kSuccess || !c.again.isEmpty();
        EXPECT_EQ(answer, stored ? QStringLiteral("success") : QString());
        if (c.again.isEmpty() && !c.answers.isEmpty())
            EXPECT_EQ(asked.value(0), c.lines[0].startsWith(u'5') ? QStringLiteral("编号为'5'的记录已经存在，是否覆盖???")
                                      : c.lines[0].startsWith(u'7') ? QStringLiteral("编号为'7'的记录已经存在，是否覆盖???")
                                                                     : asked2);
        EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex FROM fb_xsxx ORDER BY bh")), c.again.isEmpty() ? c.stored : c.storedAgain);
    }
}

// Lines at a block's edge (4,095, 4,096, 4,097 of 4,200) met by the other
// workstation while the first question waits: the record of one answered
// 全是 deleted, or the key of a new one stored. That line is named, however
// the rows went to the database together, and nothing of the 4,200 is
// stored.
TEST_P(ImportBesideAnother, ALineAtABlocksEdgeTheOtherMetIsNamed)
{
    constexpr int kLines = 4200;
    struct Case {
        const char *what;
        int firstKey;        // line i's key: firstKey + i - 1 (line 1's is 2 where the rest are new)
        bool overwrite;      // the records 1..4200 are stored, else only kStudents
        QString other;       // %1 the key of the line met
        QString box;         // %1 the line, %2 its key; the start of the message
    };
    const Case cases[] = {
        {"a record deleted", 1, true, QStringLiteral("DELETE FROM fb_xsxx WHERE bh = %1"),
         QStringLiteral("提示：数据导入失败!!!\n第%1行编号为'%2'的记录在读出之后已被其他工作站修改或删除，没有导入任何数据。"
                        "请再按“确定”导入：将重新读出记录，再询问是否覆盖。")},
        {"a new key stored", 11, false, QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex) VALUES (%1, '他', 0)"),
         QStringLiteral("提示：数据导入失败!!!\n第%1行（编号为'%2'）没有写入，错误信息：要写入的数据与已有的数据重复")},
    };
    for (const Case &c : cases) {
        QStringList lines;
        for (int i = 1; i <= kLines; ++i)
            lines << QStringLiteral("%1\t新%1\t1").arg(i == 1 && !c.overwrite ? 2 : c.firstKey + i - 1);
        const QString file = writeText(QStringLiteral("all.txt"), lines);
        for (const int line : {4095, 4096, 4097}) {
            SCOPED_TRACE(std::string(c.what) + " at line " + std::to_string(line));
            const int key = c.firstKey + line - 1;
            ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx")), -1);
            if (c.overwrite) {
                ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                                                 "INSERT INTO fb_xsxx (bh, name, sex) SELECT i, '旧', 0 FROM n")
                                                      .arg(kLines)),
                          -1);
            } else {
                for (const QString &st : kStudents)
                    ASSERT_NE(rt::sql::execute(sqlca, st), -1);
            }
            ASSERT_EQ(sqlca.commit(), 0);
            rt::test::clearMessageBoxes();
            int questions = 0;
            rt::test::onOpen(QStringLiteral("w_confirm"), [&](rt::Window *w) {
                if (++questions == 1)
                    EXPECT_EQ(query(c.other.arg(key)), QString());
                rt::closeWithReturn(w, QStringLiteral("yesall"));
            });
            const QString answer = import(file, [&](w_import *w) {
                keepOnly(w, {1, 7, 8});
                rt::test::answerMessageBox(1);
                rt::test::click(w->pb_ok);
            });
            rt::test::clearOnOpen(QStringLiteral("w_confirm"));
            EXPECT_EQ(answer, QString());
            EXPECT_EQ(questions, 1);
            const QStringList boxes = boxTexts();
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(c.box.arg(line).arg(key))) << boxes[0].toStdString();
            // only what the other workstation did
            const QString now = query(QStringLiteral("SELECT count(*), min(name), max(name), sum(sex) FROM fb_xsxx"));
            EXPECT_EQ(now, c.overwrite ? QStringLiteral("%1|旧|旧|0").arg(kLines - 1) : QStringLiteral("3|他|李四|1"));
            EXPECT_FALSE(sqlca.inTransaction());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportBesideAnother, ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
