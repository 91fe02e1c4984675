// The import window when the server is lost: the message says so, a COPY
// ended half way stores nothing and goes again whole, and a COMMIT whose
// answer is lost leaves the file stored once whatever saves next.
#include "maintenance/import_test_support.h"

namespace {

using namespace maintenancetest::import;

// ---- a lost server ---------------------------------------------------------------------------------------

class ImportLostServer : public ImportTest {
protected:
    void SetUp() override
    {
        if (!prepare(Engine::PostgreSQL, kStudents))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
        ASSERT_TRUE(dir.isValid());
        openList();
    }
    void TearDown() override
    {
        allowConnections(true);
        ImportTest::TearDown();
    }
    // What the server's own client answers, from the server's first database.
    static QString admin(const QString &sql)
    {
        rt::test::PgServer server;
        QString reason;
        rt::test::testPgServer(server, reason);
        const rt::test::ProgramRun p =
            rt::test::runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"),
                                                          server.host, QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-U"), server.user,
                                                          QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"), sql});
        return QString::fromUtf8(p.output + p.errorOutput).trimmed();
    }
    void allowConnections(bool on)
    {
        if (db && isPg())
            admin(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2").arg(db->name(), on ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // The server goes away under the program: its connections end and no
    // new one is taken.
    void loseServer()
    {
        allowConnections(false);
        admin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'").arg(db->name()));
        for (int i = 0; i < 100; ++i) {
            if (admin(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(db->name())) == QLatin1String("0"))
                break;
            QThread::msleep(20);
        }
    }
};

// Lost before 确定 (the records cannot be read) or while the overwrite
// question is open (the rows cannot be written): the message says why.
TEST_F(ImportLostServer, TheMessageSaysTheServerWasLost)
{
    const QString file = writeText(QStringLiteral("lost.txt"), {QStringLiteral("2\t王五\t1"), QStringLiteral("4\t赵六\t0")});
    for (const bool duringQuestion : {false, true}) {
        SCOPED_TRACE(duringQuestion ? "during the question" : "before 确定");
        rt::test::clearMessageBoxes();
        answerQuestions({QStringLiteral("yes")});
        if (duringQuestion) {
            rt::test::onOpen(QStringLiteral("w_confirm"), [this](rt::Window *w) {
                loseServer();
                rt::closeWithReturn(w, QStringLiteral("yes"));
            });
        }
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            if (!duringQuestion)
                loseServer();
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_TRUE(w->isOpen());
        });
        rt::test::clearOnOpen(QStringLiteral("w_confirm"));
        ASSERT_EQ(boxTexts().size(), 1);
        const QString text = boxTexts()[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("提示：数据导入失败!!!\n错误信息：与数据库服务器的连接已断开"))) << text.toStdString();
        EXPECT_FALSE(text.endsWith(QStringLiteral("错误信息："))) << text.toStdString();
        allowConnections(true);
        EXPECT_EQ(students(), QStringLiteral("1|张三|1|300.00\n2|李四|0|200.00"));
    }
}

// The connection ended (its administrator, a restart) as the new rows go
// by COPY, after the overwrite went: the server took the whole import back.
// 确定 says so (never success, never an empty reason), nothing of the
// import is stored, and another workstation's change made meanwhile stays;
// 确定 again stores the file once.
TEST_F(ImportLostServer, EndedAtTheCopyNothingIsStoredAndTheImportGoesAgainWhole)
{
    // (enough new rows to go by COPY)
    QStringList lines{QStringLiteral("2\t王五\t1")};
    for (int bh = 4; bh < 104; ++bh)
        lines << QStringLiteral("%1\t新%1\t0").arg(bh);
    const QString file = writeText(QStringLiteral("copy.txt"), lines);
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "ended at the COPY" : "again");
        rt::test::clearMessageBoxes();
        answerQuestions({QStringLiteral("yes")});
        bool met = false;
        if (lost) {
            QVariant pid;
            ASSERT_EQ(rt::sql::selectInto(sqlca, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
            rt::test::beforeSql(QStringLiteral("COPY"), 1, [&] {
                met = true;
                admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.toLongLong()));
                for (int i = 0; i < 100; ++i) {
                    if (admin(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid.toLongLong()))
                        == QLatin1String("0"))
                        break;
                    QThread::msleep(20);
                }
                rt::Transaction other;
                db->configure(other);
                ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
                ASSERT_EQ(rt::sql::execute(other, QStringLiteral("UPDATE fb_xsxx SET name = '其他' WHERE bh = 1")), 0);
                ASSERT_EQ(other.commit(), 0) << other.SQLErrText.toStdString();
            });
        }
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(w->isOpen(), lost);
        });
        rt::test::resetSqlHooks();
        EXPECT_EQ(met, lost);
        ASSERT_EQ(boxTexts().size(), 1);
        if (lost) {
            EXPECT_EQ(boxTexts()[0], QStringLiteral("提示：数据导入失败!!!\n错误信息：") + rt::sql::workLostText());
            EXPECT_EQ(students(), QStringLiteral("1|其他|1|300.00\n2|李四|0|200.00"));
        } else {
            EXPECT_EQ(boxTexts()[0], kSuccess);
            EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex, zcj FROM fb_xsxx WHERE bh < 5 ORDER BY bh")),
                      QStringLiteral("1|其他|1|300.00\n2|王五|1|200.00\n4|新4|0|<null>"));
            EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(DISTINCT bh), min(bh), max(bh) FROM fb_xsxx")),
                      QStringLiteral("102|102|1|103"));
        }
    }
}

// 确定's COMMIT answer lost (the rows stored and the answer swallowed, or
// the COMMIT lost on its way) while the server cannot be asked: not known.
// Then the list the import went into, on the same workstation and
// connection, saves an edit of its own: it learns the outcome and goes
// (it carried nothing of the import), or, the server still unreachable,
// is refused saying so. Then 确定 again in the window, still open: the
// file ends stored once, each student once, under a true message.
TEST_F(ImportLostServer, ACommitWhoseAnswerIsLostLeavesTheFileStoredOnceWhateverSavesNext)
{
    QStringList lines{QStringLiteral("2\t王五\t1")};
    for (int bh = 4; bh < 104; ++bh)
        lines << QStringLiteral("%1\t新%1\t0").arg(bh);
    const QString file = writeText(QStringLiteral("lost.txt"), lines);
    using At = rt::test::PgProxy::AtCommit;
    const struct {
        const char *what;
        At at;
        bool reachable;   // when the list saves
    } cases[] = {
        {"stored, the answer lost", At::AnswerSwallowed, true},
        {"lost on its way", At::NeverArrives, true},
        {"not known while the list saves", At::AnswerSwallowed, false},
    };
    rt::test::PgServer server;
    QString why;
    ASSERT_TRUE(rt::test::testPgServer(server, why)) << why.toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > 2 OR bh = 1")), 0);
        ASSERT_EQ(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET name = '李四' WHERE bh = 2")), 0);
        ASSERT_EQ(rt::sql::execute(sqlca, kStudents[0]), 0);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::PgProxy link(server.host, server.port);
        ASSERT_TRUE(link.ok());
        sqlca.disconnect();
        sqlca.ServerName = link.serverName();
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        list->setTransObject(&sqlca);
        ASSERT_EQ(list->retrieve(), 2);

        rt::test::clearMessageBoxes();
        answerQuestions({QStringLiteral("yesall")});
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            link.atCommit(c.at);
            link.refuse(true);
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_TRUE(w->isOpen());
            ASSERT_EQ(boxTexts().size(), 1);
            const QString lost = boxTexts()[0];
            EXPECT_FALSE(lost.contains(kSuccess)) << lost.toStdString();
            EXPECT_TRUE(lost.contains(QStringLiteral("不能确定"))) << lost.toStdString();
            link.refuse(!c.reachable);

            // the list the import went into saves an edit of its own
            const long first = list->getItemNumber(1, "bh") == 1 ? 1 : 2;
            list->setItem(first, "name", QStringLiteral("列表改1"));
            QString err;
            if (c.reachable && c.at == At::NeverArrives) {
                // the import learnt taken back by this other save: refused
                // once so that it is said, the list's edit kept
                rt::test::answerMessageBox(1);
                EXPECT_EQ(rt::saveChanges(*list, sqlca, &err), -1);
                EXPECT_TRUE(err.contains(rt::sql::earlierSaveTakenBackText())) << err.toStdString();
                EXPECT_FALSE(sqlca.outcomePending());
            }
            if (!c.reachable)
                rt::test::answerMessageBox(1);   // the list's own refusal
            const int rc = rt::saveChanges(*list, sqlca, &err);
            if (c.reachable) {
                EXPECT_EQ(rc, 1) << err.toStdString();
                EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")), QStringLiteral("列表改1"));
            } else {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
                EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")), QStringLiteral("张三"));
                link.refuse(false);
            }

            // 确定 again
            rt::test::clearMessageBoxes();
            answerQuestions({QStringLiteral("yesall")});
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            ASSERT_FALSE(boxTexts().isEmpty());
            EXPECT_EQ(boxTexts(), QStringList{kSuccess});
            EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(DISTINCT bh), count(DISTINCT name), min(bh), max(bh) FROM fb_xsxx")),
                      QStringLiteral("102|102|102|1|103"));
            EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 2")), QStringLiteral("王五"));
        });
        rt::test::clearOnOpen(QStringLiteral("w_confirm"));
        sqlca.rollback();
        sqlca.disconnect();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0);
        sqlca.AutoCommit = false;
    }
}

} // namespace
