// A name still composed by an input method in the import's preview (a
// pre-edit over the record's name selected, nothing committed) when a
// command of the window comes: 确定 by a click and by its access key, the
// preview's row commands, the close box. The command commits it as the
// input method commits it on a change of focus, so the record is imported
// with the committed name, never with an empty one; a record the command
// deletes goes with its name; closing imports nothing. On the embedded
// database and on PostgreSQL, read back with the database's own client.
#include "maintenance/import_test_support.h"

#include "runtime/testing/keys.h"
#include "runtime/ui/composition.h"

#include <functional>

namespace {

using namespace maintenancetest::import;

class ImportComposition : public ImportTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (!prepare(GetParam(), kStudents))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
        ASSERT_TRUE(dir.isValid());
        openList();
    }
};

void popupItem(w_import *w, const char *item)
{
    rt::test::choosePopupItem(QString::fromLatin1(item));
    rt::test::rightClick(w->dw_1->control());
}

} // namespace

TEST_P(ImportComposition, ACommandCommitsTheComposedNameAndTheRecordIsImportedWithIt)
{
    const QString file = writeText(QStringLiteral("three.txt"), {QStringLiteral("3\t王五"), QStringLiteral("4\t赵六"), QStringLiteral("5\t钱七")});
    struct Case {
        const char *command;
        std::function<void(w_import *)> run;
        bool thenOk;          // 确定 clicked after it
        const char *stored;   // bh|name of the rows from bh 3 on
    };
    const Case cases[] = {
        {"确定 (click)", [](w_import *w) { rt::test::click(w->pb_ok); }, false, "3|王五\n4|zhaoliu\n5|钱七"},
        {"确定 (Alt+O)", [](w_import *w) { rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier); }, false, "3|王五\n4|zhaoliu\n5|钱七"},
        {"插入行 (popup)", [](w_import *w) { popupItem(w, "m_insertrow"); }, true, "3|王五\n4|zhaoliu\n5|钱七"},
        {"添加行 (popup)", [](w_import *w) { popupItem(w, "m_addrow"); }, true, "3|王五\n4|zhaoliu\n5|钱七"},
        {"删除行 (popup)", [](w_import *w) { popupItem(w, "m_delrow"); }, true, "3|王五\n5|钱七"},
        {"close box", [](w_import *w) { rt::test::closeBox(w); }, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > 2")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::clearMessageBoxes();
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7});
            const QRect cell = w->dw_1->objectPixelRect(QStringLiteral("c2"), 2);
            ASSERT_FALSE(cell.isEmpty());
            rt::test::clickAt(w->dw_1->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
            rt::test::compose(w->dw_1->control(), QStringLiteral("zhaoliu"), true);
            ASSERT_TRUE(rt::composing());
            rt::test::answerMessageBox(1);   // the import's success
            c.run(w);
            EXPECT_FALSE(rt::composing()) << "the command committed the composition";
            if (c.thenOk && w->isOpen()) {
                // The rows a command added stay empty: they are not imported.
                for (long r = w->dw_1->rowCount(); r >= 1; --r)
                    if (w->dw_1->getItemString(r, QStringLiteral("c1")).trimmed().isEmpty())
                        w->dw_1->deleteRow(r);
                rt::test::click(w->pb_ok);
            }
        });
        int left = 0;
        while (rt::test::takeMessageBoxAnswer(left)) {
        }
        for (const QString &b : boxTexts())
            EXPECT_FALSE(b.contains(QStringLiteral("有效性"))) << b.toStdString();
        EXPECT_EQ(query(QStringLiteral("SELECT bh, name FROM fb_xsxx WHERE bh > 2 ORDER BY bh")), QString::fromUtf8(c.stored));
        EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name IS NULL OR name = ''")), QStringLiteral("0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportComposition, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto &info) { return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"; });
