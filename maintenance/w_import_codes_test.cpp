// The import window's condition values while another workstation's 代码管理
// inserts a value before the one a line names, after it, deletes it or
// renames another, between the window's opening and 确定 (with the
// database's own client, on the embedded database and on PostgreSQL): the
// value stored means the text it meant when the window opened, or nothing
// is stored, the change is named and the preview holds the number that
// text has now (cleared where it has none).
#include "maintenance/import_test_support.h"

namespace {

using namespace maintenancetest::import;

using ImportCodes = ImportOnEngine;

TEST_P(ImportCodes, AFilesConditionValueIsStoredAsTheTextItMeantOrNothingIsStored)
{
    struct Case {
        const char *what;
        QStringList elsewhere;
        bool refused;
        QString named;        // a part of the refusal
        QString previewAfter; // the line's value in the preview after the refusal
        QString stored;       // bh|name|text of the students with a value at the end
    };
    const QString renumber = QStringLiteral("UPDATE sys_code SET xh = xh + 1 WHERE code = '政治面貌' AND xh >= %1");
    const QString students = QStringLiteral("UPDATE fb_xsxx SET tj1 = tj1 + 1 WHERE tj1 >= %1");
    const std::vector<Case> cases{
        {"预备党员 inserted before 团员",
         {renumber.arg(2), students.arg(2), QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 2, '预备党员')")},
         true, QStringLiteral("条件“政治面貌”的“团员”（代码 2）：代码 2 现在是“预备党员”，“团员”的代码现在是 3"), QStringLiteral("3"),
         QStringLiteral("1|张三|党员\n3|王五|团员")},
        {"预备党员 inserted before 党员",
         {renumber.arg(3), students.arg(3), QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 3, '预备党员')")},
         false, QString(), QString(), QStringLiteral("1|张三|党员\n3|王五|团员")},
        {"团员 deleted", {QStringLiteral("DELETE FROM sys_code WHERE bh = 2")}, true, QStringLiteral("代码 2 已被删除，“团员”已被删除"),
         QString(), QStringLiteral("1|张三|党员")},
        {"群众 renamed", {QStringLiteral("UPDATE sys_code SET name = '无党派' WHERE bh = 1")}, false, QString(), QString(),
         QStringLiteral("1|张三|党员\n3|王五|团员")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *sql : {"UPDATE fb_tiao SET tjm = '政治面貌' WHERE bh = 1", "DELETE FROM sys_code",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '政治面貌', 1, '群众')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '政治面貌', 2, '团员')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '政治面貌', 3, '党员')"})
            ASSERT_NE(rt::sql::execute(sqlca, QString::fromUtf8(sql)), -1) << sqlca.SQLErrText.toStdString();
        startOver({});
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET tj1 = 3 WHERE bh = 1")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        // the list as the student list reads it: each condition's drop-down
        // holds its own values
        rt::DWBase *child = nullptr;
        ASSERT_EQ(list->getChild(QStringLiteral("tj1"), child), 1);
        child->setFilter(QStringLiteral("code='政治面貌'"));
        list->retrieve();
        sqlca.rollback();

        const QString file = writeText(QStringLiteral("codes.txt"), {QStringLiteral("3\t王五\t1\t2")});
        import(file, [&](w_import *w) {
            long tj1 = 0;
            for (long r = 1; r <= w->dw_2->rowCount(); ++r)
                if (w->dw_2->getItemString(r, QStringLiteral("fielden")) == QLatin1String("tj1"))
                    tj1 = r;
            ASSERT_GT(tj1, 0);
            keepOnly(w, {1, 7, 8, tj1});
            for (const QString &sql : c.elsewhere)
                ASSERT_EQ(query(sql), QString());
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            const QStringList boxes = boxTexts();
            ASSERT_EQ(boxes.size(), 1);
            if (!c.refused) {
                EXPECT_EQ(boxes[0], kSuccess);
                return;
            }
            EXPECT_TRUE(boxes[0].contains(c.named)) << boxes[0].toStdString();
            EXPECT_FALSE(boxes[0].contains(QStringLiteral("成功"))) << boxes[0].toStdString();
            EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE bh = 3")), QStringLiteral("0"));
            EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c4")), c.previewAfter);
            // 确定 again: what the preview holds now is stored
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(boxTexts(), QStringList{kSuccess});
        });
        EXPECT_EQ(query(QStringLiteral("SELECT s.bh, s.name, c.name FROM fb_xsxx s JOIN sys_code c ON c.code = '政治面貌' AND c.xh = s.tj1 "
                                       "ORDER BY s.bh")),
                  c.stored);
    }
}

// A file's value written as a number in another form ("2.0", " 2 ", "02"):
// refused as "2" is when another workstation moved its value, and the
// preview then holds the number its text has now, so that 确定 again
// stores the text it meant, never the old number under a new meaning.
TEST_P(ImportCodes, AValueWrittenInAnotherFormIsPutBackByItsTextAsWell)
{
    for (const QString &value : {QStringLiteral("2.0"), QStringLiteral(" 2 "), QStringLiteral("02"), QStringLiteral("2.")}) {
        SCOPED_TRACE(value.toStdString());
        for (const char *sql : {"UPDATE fb_tiao SET tjm = '政治面貌' WHERE bh = 1", "DELETE FROM sys_code",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '政治面貌', 1, '群众')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '政治面貌', 2, '团员')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '政治面貌', 3, '党员')"})
            ASSERT_NE(rt::sql::execute(sqlca, QString::fromUtf8(sql)), -1) << sqlca.SQLErrText.toStdString();
        startOver({});
        ASSERT_EQ(sqlca.commit(), 0);
        rt::DWBase *child = nullptr;
        ASSERT_EQ(list->getChild(QStringLiteral("tj1"), child), 1);
        child->setFilter(QStringLiteral("code='政治面貌'"));
        list->retrieve();
        sqlca.rollback();

        const QString file = writeText(QStringLiteral("codes.txt"), {QStringLiteral("3\t王五\t1\t") + value});
        import(file, [&](w_import *w) {
            long tj1 = 0;
            for (long r = 1; r <= w->dw_2->rowCount(); ++r)
                if (w->dw_2->getItemString(r, QStringLiteral("fielden")) == QLatin1String("tj1"))
                    tj1 = r;
            ASSERT_GT(tj1, 0);
            keepOnly(w, {1, 7, 8, tj1});
            for (const char *sql : {"UPDATE sys_code SET xh = xh + 1 WHERE code = '政治面貌' AND xh >= 2",
                                    "INSERT INTO sys_code (bh, code, xh, name) VALUES (4, '政治面貌', 2, '预备党员')"})
                ASSERT_EQ(query(QString::fromUtf8(sql)), QString());
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            QStringList boxes = boxTexts();
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("“团员”的代码现在是 3"))) << boxes[0].toStdString();
            EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE bh = 3")), QStringLiteral("0"));
            EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c4")), QStringLiteral("3"));
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(boxTexts(), QStringList{kSuccess});
        });
        EXPECT_EQ(query(QStringLiteral("SELECT s.bh, s.name, c.name FROM fb_xsxx s JOIN sys_code c ON c.code = '政治面貌' AND c.xh = s.tj1 "
                                       "WHERE s.bh = 3")),
                  QStringLiteral("3|王五|团员"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportCodes, ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
