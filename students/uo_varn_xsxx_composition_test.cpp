// A composition of an input method still open in a cell of the register
// when a command comes: a pre-edit shown, nothing committed yet, over the
// cell's text selected first (the editor drops that text as the
// composition begins) or after it. The command commits it as the input
// method commits it on a change of focus: the save stores the committed
// text, with the total following a score, never an empty name or a score
// gone NULL; a committed text the cell refuses is said once, the command
// does nothing and the text stays to correct. On the embedded database and
// on PostgreSQL, checked with the database's own client.
#include "students/students_test_support.h"

#include "runtime/core/value.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/ui/composition.h"

#include <QLineEdit>
#include <QSet>

#include <functional>

using namespace students::test;

namespace {

const QString kSaved = QStringLiteral("数据保存成功!!!");

class PendingComposition : public EngineStudentsTest {
protected:
    void run(const QString &sql)
    {
        ASSERT_NE(rt::sql::execute(sqlca, sql), -1) << sql.toStdString() << ": " << sqlca.SQLErrText.toStdString();
        ASSERT_EQ(sqlca.commit(), 0);
    }
    // 学生1..学生3; 学生2 has 语文 70 and 总成绩 70.
    void freshStudents()
    {
        run(QStringLiteral("DELETE FROM fb_xsxx"));
        for (int i = 1; i <= 3; ++i)
            run(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, cj1, zcj) VALUES (%1, %2, '学生%1', %3, %4, %4)")
                    .arg(i)
                    .arg(100 + i)
                    .arg(i % 2)
                    .arg(i == 2 ? QStringLiteral("70") : QStringLiteral("NULL")));
    }
    uo_varn_xsxx *open()
    {
        uo_varn_xsxx *l = openList();
        l->resize(3479, 1800);
        l->tryCall(QStringLiteral("of_resize"));
        return l;
    }
    QPoint at(uo_varn_xsxx *l, const char *column, long row)
    {
        const QRect r = l->dw_1->objectPixelRect(QString::fromLatin1(column), row);
        return QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y()));
    }
    // 学生2's (考生号 102) name, 语文 and total as the database's client
    // reads them.
    QString stored()
    {
        return rt::test::clientQuery(*db, QStringLiteral("SELECT coalesce(name, '<null>') || ' ' || "
                                                         "coalesce(CAST(CAST(cj1 AS INTEGER) AS VARCHAR(12)), '<null>') || ' ' || "
                                                         "coalesce(CAST(CAST(zcj AS INTEGER) AS VARCHAR(12)), '<null>') "
                                                         "FROM fb_xsxx WHERE ksh = 102"))
            .trimmed();
    }
    static QStringList boxes()
    {
        QStringList l;
        for (const rt::test::MessageBoxRecord &r : rt::test::messageBoxes())
            l << r.text;
        return l;
    }
    static QString editorText(uo_varn_xsxx *l)
    {
        auto *e = qobject_cast<QLineEdit *>(l->dw_1->editorWidget());
        return e && e->isVisible() ? e->text() : QStringLiteral("<no editor>");
    }
};

struct Command {
    const char *name;
    std::function<void(PendingComposition &, uo_varn_xsxx *)> run;
};

// The boxes nobody scripted take their default answer; what they said is
// checked from their record.
struct DefaultAnswers {
    DefaultAnswers() { rt::test::setStrict(false); }
    ~DefaultAnswers() { rt::test::setStrict(true); }
};

void dropQueuedAnswers()
{
    int left = 0;
    while (rt::test::takeMessageBoxAnswer(left)) {
    }
}

// A tool dialog the command opens is closed again as it opens.
void closedAsItOpens(const char *className)
{
    rt::test::onOpen(QString::fromLatin1(className), [](rt::Window *w) { rt::closeWindow(w); });
}

// A right click on the cell, then the item of the grid's popup.
void popupItem(uo_varn_xsxx *l, const char *item, const QPoint &cell)
{
    rt::test::choosePopupItem(QString::fromLatin1(item));
    rt::test::rightClick(l->dw_1->control(), cell);
}

} // namespace

TEST_P(PendingComposition, ACommandCommitsTheOpenCompositionOrRefusesItAndTheSaveNeverStoresItEmpty)
{
    run(QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1"));
    const DefaultAnswers answers;
    struct Typing {
        const char *column;
        const char *preedit;
        bool overSelection;
        const char *storedAs;   // nullptr: the cell refuses the committed text
    };
    const Typing typings[] = {
        {"name", "zhang", true, "zhang 70 70"},
        {"name", "张", false, "学生2张 70 70"},
        {"cj1", "９５", true, "学生2 95 95"},
        {"cj1", "８５。５", true, nullptr},
    };
    QPoint cell;
    const Command commands[] = {
        {"保存 (picture)", [](PendingComposition &, uo_varn_xsxx *l) { rt::test::click(l->p_save); }},
        {"插入 (picture)", [](PendingComposition &, uo_varn_xsxx *l) { rt::test::click(l->p_insert); }},
        {"删除 (picture, answered 否)", [](PendingComposition &, uo_varn_xsxx *l) {
             rt::test::answerMessageBox(2);
             rt::test::click(l->p_delete);
         }},
        {"排序 (picture)", [](PendingComposition &, uo_varn_xsxx *l) {
             closedAsItOpens("w_sort");
             rt::test::click(l->p_sort);
         }},
        {"过滤 (popup)", [&cell](PendingComposition &, uo_varn_xsxx *l) { popupItem(l, "m_filter", cell); }},
        {"查询 (picture, 是 to save first)", [](PendingComposition &, uo_varn_xsxx *l) {
             closedAsItOpens("w_query");
             rt::test::answerMessageBox(1);
             rt::test::click(l->p_query);
         }},
        {"转到行 (popup)", [&cell](PendingComposition &, uo_varn_xsxx *l) {
             closedAsItOpens("w_goto_line");
             popupItem(l, "m_goto", cell);
         }},
        {"导航栏 (the frame asks the list, 是 to save)", [](PendingComposition &, uo_varn_xsxx *l) {
             rt::test::answerMessageBox(1);
             l->tryCall(QStringLiteral("of_closequery"));
         }},
    };
    for (const Typing &t : typings) {
        for (const Command &c : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.column + " composing " + t.preedit
                         + (t.overSelection ? " over its text" : " after its text"));
            freshStudents();
            rt::test::clearMessageBoxes();
            rt::test::clearOnOpen();
            uo_varn_xsxx *l = open();
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(l->dw_1->rowCount(), 3);
            cell = at(l, t.column, 2);
            rt::test::clickAt(l->dw_1->control(), cell);
            ASSERT_EQ(l->dw_1->getRow(), 2);
            auto *line = qobject_cast<QLineEdit *>(l->dw_1->editorWidget());
            ASSERT_TRUE(line && line->isVisible());
            if (!t.overSelection)
                line->end(false);
            const QString before = line->text();
            rt::test::compose(l->dw_1->control(), QString::fromUtf8(t.preedit), t.overSelection);
            ASSERT_EQ(line->text(), t.overSelection ? QString() : before) << "the composition began";
            ASSERT_TRUE(rt::composing(line));
            const QString committed = t.overSelection ? QString::fromUtf8(t.preedit) : before + QString::fromUtf8(t.preedit);
            QSet<long> ids;
            for (long r = 1; r <= l->dw_1->rowCount(); ++r)
                ids.insert(l->dw_1->getRowIdFromRow(r));
            if (!t.storedAs)
                rt::test::answerMessageBox(1);   // the refusal
            c.run(*this, l);
            rt::processPosted();
            dropQueuedAnswers();
            EXPECT_FALSE(rt::composing()) << "committed by the command";
            if (t.storedAs) {
                for (const QString &b : boxes())
                    EXPECT_FALSE(b.contains(QStringLiteral("有效性"))) << b.toStdString();
                // What the command did not save, the list's save stores;
                // the empty rows a command added are left out.
                for (long r = l->dw_1->rowCount(); r >= 1; --r)
                    if (!ids.contains(l->dw_1->getRowIdFromRow(r)))
                        l->dw_1->rowsDiscard(r, r, rt::DWBuffer::Primary);
                rt::test::clearMessageBoxes();
                l->triggerEvent(QStringLiteral("ue_save"));
                EXPECT_EQ(stored(), QString::fromUtf8(t.storedAs));
            } else {
                const QString refused = QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(committed);
                // Said once by a command that takes the cell; one that
                // does not leaves the committed text in it.
                EXPECT_LE(boxes().count(refused), 1) << boxes().join(QLatin1Char('|')).toStdString();
                for (const QString &b : boxes())
                    EXPECT_FALSE(b.contains(QStringLiteral("成功"))) << b.toStdString();
                EXPECT_EQ(l->dw_1->rowCount(), 3) << "the command did nothing";
                EXPECT_EQ(l->dw_1->getRow(), 2);
                EXPECT_EQ(editorText(l), committed) << "the text stays to correct";
                EXPECT_EQ(stored(), QStringLiteral("学生2 70 70"));
            }
            // Nobody else took the text, and no name or score went empty.
            EXPECT_EQ(rt::test::clientQuery(*db, QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name IS NULL OR name = '' "
                                                                "OR (ksh = 102 AND cj1 IS NULL)"))
                          .trimmed(),
                      QStringLiteral("0"));
            EXPECT_EQ(rt::test::clientQuery(*db, QStringLiteral("SELECT count(*) FROM fb_xsxx")).trimmed(), QStringLiteral("3"));
            l->dw_1->reset();
            closeAll();
        }
    }
    rt::test::clearOnOpen();
}

INSTANTIATE_TEST_SUITE_P(Engines, PendingComposition,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), rt::test::engineName);
