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

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace students::test;

namespace {

const QString kSaved = QStringLiteral("数据保存成功!!!");

class PendingComposition : public EngineStudentsTest {
protected:
    void run(const QString &sql, bool commit = true)
    {
        ASSERT_NE(rt::sql::execute(sqlca, sql), -1) << sql.toStdString() << ": " << sqlca.SQLErrText.toStdString();
        if (commit)
            ASSERT_EQ(sqlca.commit(), 0);
    }
    // 学生1..学生3; 学生2 has 语文 70 and 总成绩 70. (One transaction: each
    // case of the tables below starts from it.)
    void freshStudents()
    {
        run(QStringLiteral("DELETE FROM fb_xsxx"), false);
        QStringList rows;
        for (int i = 1; i <= 3; ++i)
            rows << QStringLiteral("(%1, %2, '学生%1', %3, %4, %4)")
                        .arg(i)
                        .arg(100 + i)
                        .arg(i % 2)
                        .arg(i == 2 ? QStringLiteral("70") : QStringLiteral("NULL"));
        run(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, cj1, zcj) VALUES ") + rows.join(QStringLiteral(", ")));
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
    static QString storedColumn()
    {
        return QStringLiteral("(SELECT coalesce(name, '<null>') || ' ' || "
                              "coalesce(CAST(CAST(cj1 AS INTEGER) AS VARCHAR(12)), '<null>') || ' ' || "
                              "coalesce(CAST(CAST(zcj AS INTEGER) AS VARCHAR(12)), '<null>') "
                              "FROM fb_xsxx WHERE ksh = 102)");
    }
    // 学生2's (考生号 102) name, 语文 and total as the database's client
    // reads them, then the counts of the rows `where` finds and of all
    // rows: one start of the database's client for the three.
    QStringList storedAndCounts(const QString &where)
    {
        const QString out = rt::test::clientQuery(*db, QStringLiteral("SELECT %1, (SELECT count(*) FROM fb_xsxx WHERE %2), "
                                                                      "(SELECT count(*) FROM fb_xsxx)")
                                                           .arg(storedColumn(), where))
                                .trimmed();
        QStringList columns = out.split(u'|');
        while (columns.size() < 3)
            columns << out;   // the client's complaint, shown by every check
        return columns;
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
            }
            const QStringList after = storedAndCounts(QStringLiteral("name IS NULL OR name = '' OR (ksh = 102 AND cj1 IS NULL)"));
            if (t.storedAs) {
                EXPECT_EQ(after[0], QString::fromUtf8(t.storedAs));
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
                EXPECT_EQ(after[0], QStringLiteral("学生2 70 70"));
            }
            // Nobody else took the text, and no name or score went empty.
            EXPECT_EQ(after[1], QStringLiteral("0"));
            EXPECT_EQ(after[2], QStringLiteral("3"));
            l->dw_1->reset();
            closeAll();
        }
    }
    rt::test::clearOnOpen();
}

INSTANTIATE_TEST_SUITE_P(Engines, PendingComposition,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

// What the input method does while a composition is open over 学生2's name
// or 语文, and what a second actor does meanwhile, then 保存 by its
// picture: the composition lands in its own student's cell or nowhere,
// once; one given up or refused gives back the text it took out.
TEST_P(PendingComposition, WhatComesWhileComposingNeverPutsTheCompositionElsewhereOrEmptiesTheCell)
{
    run(QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1"));
    const DefaultAnswers answers;
    const auto imEvent = [](QLineEdit *line, const QString &commit, const QString &preedit) {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(commit);
        QCoreApplication::sendEvent(line, &e);
    };
    struct Meanwhile {
        const char *name;
        const char *column;
        const char *preedit;
        std::function<void(uo_varn_xsxx *, QLineEdit *)> act;
        const char *stored;   // 学生2 as the database's client reads it
        const char *saidBy;   // the box 保存 says
    };
    const Meanwhile cases[] = {
        {"the pre-edit given up", "name", "zhang", [&](uo_varn_xsxx *, QLineEdit *e) { imEvent(e, QString(), QString()); },
         "学生2 70 70", "数据保存成功!!!"},
        {"the pre-edit given up", "cj1", "９５", [&](uo_varn_xsxx *, QLineEdit *e) { imEvent(e, QString(), QString()); },
         "学生2 70 70", "数据保存成功!!!"},
        {"committed longer than the cell takes", "name", "zhangsanfengzhangsanfengzhangsan", [](uo_varn_xsxx *, QLineEdit *) {},
         "学生2 70 70", "数据保存成功!!!"},
        {"a part committed, the rest composed on", "name", "zhang",
         [&](uo_varn_xsxx *, QLineEdit *e) { imEvent(e, QStringLiteral("张"), QStringLiteral("san")); }, "张san 70 70",
         "数据保存成功!!!"},
        {"pre-edits, then the input method commits", "name", "z",
         [&](uo_varn_xsxx *l, QLineEdit *e) {
             rt::test::compose(l->dw_1->control(), QStringLiteral("zh"), false);
             rt::test::compose(l->dw_1->control(), QStringLiteral("zhang"), false);
             imEvent(e, QStringLiteral("张三"), QString());
         },
         "张三 70 70", "数据保存成功!!!"},
        {"the list read again", "name", "zhang", [](uo_varn_xsxx *l, QLineEdit *) { l->dw_1->retrieve(); }, "学生2 70 70",
         "数据保存成功!!!"},
        {"sorted the other way", "name", "zhang",
         [](uo_varn_xsxx *l, QLineEdit *) {
             l->dw_1->setSort("ksh D");
             l->dw_1->sort();
         },
         "zhang 70 70", "数据保存成功!!!"},
        {"the current row moved", "name", "zhang", [](uo_varn_xsxx *l, QLineEdit *) { l->dw_1->setRow(3); }, "zhang 70 70",
         "数据保存成功!!!"},
        {"the current row moved", "cj1", "９５", [](uo_varn_xsxx *l, QLineEdit *) { l->dw_1->setRow(3); }, "学生2 95 95",
         "数据保存成功!!!"},
        {"the current column moved", "cj1", "９５", [](uo_varn_xsxx *l, QLineEdit *) { l->dw_1->setColumn(QStringLiteral("name")); },
         "学生2 95 95", "数据保存成功!!!"},
        {"sorted the other way", "cj1", "９５",
         [](uo_varn_xsxx *l, QLineEdit *) {
             l->dw_1->setSort("ksh D");
             l->dw_1->sort();
         },
         "学生2 95 95", "数据保存成功!!!"},
        {"filtered out", "cj1", "９５",
         [](uo_varn_xsxx *l, QLineEdit *) {
             l->dw_1->setFilter(QStringLiteral("ksh <> 102"));
             l->dw_1->filter();
         },
         "学生2 95 95", "数据保存成功!!!"},
        {"a click on 学生3's name", "name", "zhang",
         [this](uo_varn_xsxx *l, QLineEdit *) { rt::test::clickAt(l->dw_1->control(), at(l, "name", 3)); }, "zhang 70 70",
         "数据保存成功!!!"},
        {"a click on 学生3's 语文", "cj1", "９５",
         [this](uo_varn_xsxx *l, QLineEdit *) { rt::test::clickAt(l->dw_1->control(), at(l, "cj1", 3)); }, "学生2 95 95",
         "数据保存成功!!!"},
        {"a click on 学生2's 语文", "name", "zhang",
         [this](uo_varn_xsxx *l, QLineEdit *) { rt::test::clickAt(l->dw_1->control(), at(l, "cj1", 2)); }, "zhang 70 70",
         "数据保存成功!!!"},
        {"a double click on 学生3's name", "name", "zhang",
         [this](uo_varn_xsxx *l, QLineEdit *) { rt::test::doubleClick(l->dw_1->control(), at(l, "name", 3)); }, "zhang 70 70",
         "数据保存成功!!!"},
        {"the row above deleted", "name", "zhang", [](uo_varn_xsxx *l, QLineEdit *) { l->dw_1->deleteRow(1); }, "zhang 70 70",
         "数据保存成功!!!"},
        {"another workstation renamed 学生2", "name", "zhang",
         [this](uo_varn_xsxx *, QLineEdit *) {
             rt::test::clientQuery(*db, QStringLiteral("UPDATE fb_xsxx SET name = '改名' WHERE ksh = 102"));
         },
         "改名 70 70", "数据更新失败!!!"},
    };
    for (const Meanwhile &m : cases) {
        SCOPED_TRACE(std::string(m.name) + ", " + m.column + " composing " + m.preedit);
        freshStudents();
        rt::test::clearMessageBoxes();
        uo_varn_xsxx *l = open();
        ASSERT_NE(l, nullptr);
        rt::test::clickAt(l->dw_1->control(), at(l, m.column, 2));
        auto *line = qobject_cast<QLineEdit *>(l->dw_1->editorWidget());
        ASSERT_TRUE(line && line->isVisible());
        rt::test::compose(l->dw_1->control(), QString::fromUtf8(m.preedit), true);
        m.act(l, line);
        rt::processPosted();
        rt::test::click(l->p_save);
        rt::processPosted();
        dropQueuedAnswers();
        EXPECT_FALSE(rt::composing());
        const QStringList after = storedAndCounts(QStringLiteral("name IS NULL OR name = '' "
                                                                 "OR (ksh <> 102 AND name <> '学生' || CAST(ksh - 100 AS VARCHAR(3)))"));
        EXPECT_EQ(after[0], QString::fromUtf8(m.stored));
        const QStringList said = boxes();
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&m](const QString &b) { return b.startsWith(QString::fromUtf8(m.saidBy)); }))
            << said.join(QLatin1Char('|')).toStdString();
        // Nobody else took the composition, and no name went empty.
        EXPECT_EQ(after[1], QStringLiteral("0"));
        l->dw_1->reset();
        closeAll();
    }
}
