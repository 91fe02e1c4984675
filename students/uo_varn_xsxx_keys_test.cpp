// Numbers typed by real keys into the student list, on a real X display:
// the program runs under Xvfb and xdotool clicks a cell, types a number as a
// Chinese input method gives it (full-width digits, 。 for the point; each
// character a key of the keyboard map for the moment it is pressed) and ends
// the edit by Tab, Enter, a click elsewhere or a click on 保存. What the cell
// shows is what the save stores, or the text is refused with the grid's
// message and nothing is stored.
//
// RealKeys starts this test program again under xvfb-run, once per walk;
// RealKeysChild is the walk itself in that program.
#include "students/students_test_support.h"

#include "controls/uo_picture.h"
#include "runtime/testing/xdo_walk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

using namespace students::test;

namespace {

const char *const kColumnVar = "VARN_KEYS_COLUMN";
const char *const kTypedVar = "VARN_KEYS_TYPED";
const char *const kEndingVar = "VARN_KEYS_ENDING";
const char *const kStoredVar = "VARN_KEYS_STORED";   // "ksh cj1 zcj" of the row, or "refused"

using rt::test::globalCentre;

class RealKeysChild : public StudentsTest {};

TEST_F(RealKeysChild, TypesANumberAndEndsTheEdit)
{
    if (!qEnvironmentVariableIsSet(kColumnVar))
        GTEST_SKIP() << "runs only inside RealKeys, under Xvfb";
    const QString column = qEnvironmentVariable(kColumnVar);
    const QString typed = qEnvironmentVariable(kTypedVar);
    const QString ending = qEnvironmentVariable(kEndingVar);
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    addStudents(2);
    exec(QStringLiteral("UPDATE fb_xsxx SET cj1 = 70, cj2 = 10, zcj = 80 WHERE bh = 1"));
    openList();
    ASSERT_TRUE(list);
    rt::test::setStrict(false);   // the refusals are counted below, whenever they come
    QWidget *top = frame->widget()->window();
    top->show();
    QWidget *grid = list->dw_1->widget();
    auto cell = [&](const QString &col, long row) { return globalCentre(grid, list->dw_1->objectPixelRect(col, row)); };
    auto editorText = [&] {
        auto *e = qobject_cast<QLineEdit *>(list->dw_1->editorWidget());
        return e ? e->text() : QStringLiteral("<no editor>");
    };

    // One xdotool run at a time, each started once the window shows what
    // the one before did.
    enum class Step { Open, Opened, Type, Typing, End, Done };
    Step step = Step::Open;
    rt::test::XdoRunner xdo;
    auto run = [&](const QStringList &args) { xdo.run(args); };
    // A character read before its key's mapping: the cell is emptied and
    // the text typed again, a few times at most.
    rt::test::LateRetry lateAndRetry;
    QElapsedTimer since;   // since the last keys were sent
    const QStringList typeIt = typed.isEmpty()
                                   ? QStringList{QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}
                                   : QStringList{QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("sleep"), QStringLiteral("0.3"),
                                                 QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), typed};
    QEventLoop loop;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (xdo.running())
            return;
        switch (step) {
        case Step::Open:
            run(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(top->winId()), QStringLiteral("mousemove")}
                + cell(column, 1) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            step = Step::Opened;
            break;
        case Step::Opened:
            if (list->dw_1->getRow() == 1 && list->dw_1->getColumnName() == column && list->dw_1->editorWidget()) {
                step = Step::Type;
                lateAndRetry.restart();
            } else if (lateAndRetry()) {
                step = Step::Open;
            }
            break;
        case Step::Type:
            run(typeIt);
            step = Step::Typing;
            break;
        case Step::Typing:
            if (editorText() == typed) {
                step = Step::End;
            } else if (lateAndRetry()) {
                run(typeIt);
            }
            break;
        case Step::End:
            if (ending == QLatin1String("Tab") || ending == QLatin1String("Return"))
                run({QStringLiteral("key"), ending});
            else if (ending == QLatin1String("click"))
                run(QStringList{QStringLiteral("mousemove")} + cell(QStringLiteral("name"), 2) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            else
                run(QStringList{QStringLiteral("mousemove")} + globalCentre(list->p_save->widget(), list->p_save->widget()->rect())
                    + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            step = Step::Done;
            since.start();
            break;
        case Step::Done:
            // The last keys have been read; a moment for their events.
            if (since.elapsed() > 500)
                loop.quit();
            break;
        }
    });
    look.start();
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(40000);
    loop.exec();
    look.stop();
    const QString said = xdo.finish();
    ASSERT_FALSE(timedOut) << "stuck at step " << int(step) << ", the cell holds '" << editorText().toStdString()
                           << "'; xdotool said: " << said.toStdString();

    // The save, unless the walk's own click was it.
    const QStringList saveBoxes = boxTexts();
    if (ending != QLatin1String("save"))
        list->triggerEvent(QStringLiteral("ue_save"));
    const QString expected = qEnvironmentVariable(kStoredVar);
    const QString row = client(QStringLiteral("SELECT coalesce(ksh, '<null>') || ' ' || coalesce(cj1, '<null>') || ' ' "
                                              "|| coalesce(zcj, '<null>') FROM fb_xsxx WHERE bh = 1"));
    if (expected == QLatin1String("refused")) {
        EXPECT_EQ(row, QStringLiteral("101 70 80"));
        EXPECT_FALSE(boxTexts().isEmpty());
        for (const QString &box : boxTexts())
            EXPECT_EQ(box, QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed));
        EXPECT_EQ(editorText(), typed);
    } else {
        EXPECT_EQ(row, expected);
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据保存成功!!!")}) << saveBoxes.join(u',').toStdString();
    }
    list->dw_1->reset();
}

TEST(RealKeys, NumbersTypedTheChineseWayUnderXvfb)
{
    if (qEnvironmentVariableIsSet(kColumnVar))
        GTEST_SKIP() << "the walk itself is RealKeysChild";
    if (const QString missing = rt::test::realKeysMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    struct Walk {
        const char *column, *typed, *ending, *stored;
    };
    const Walk walks[] = {
        {"cj1", "８５．５", "Tab", "101 85.5 95.5"},
        {"cj1", "８５．５", "save", "101 85.5 95.5"},
        {"cj1", "９０", "Return", "101 90 100"},
        {"cj1", "85。5", "Tab", "refused"},
        {"cj1", "85。5", "save", "refused"},
        {"cj1", "abc", "click", "refused"},
        {"ksh", "20260１", "Tab", "202601 70 80"},
        {"ksh", "－５", "click", "-5 70 80"},
        {"ksh", "85。5", "Return", "refused"},
    };
    for (const Walk &w : walks) {
        SCOPED_TRACE(std::string(w.column) + " " + w.typed + ", " + w.ending);
        rt::test::runUnderXvfb(QStringLiteral("RealKeysChild.*"), QStringLiteral("1280x1024x24"),
                               {{QString::fromLatin1(kColumnVar), QString::fromLatin1(w.column)},
                                {QString::fromLatin1(kTypedVar), QString::fromUtf8(w.typed)},
                                {QString::fromLatin1(kEndingVar), QString::fromLatin1(w.ending)},
                                {QString::fromLatin1(kStoredVar), QString::fromUtf8(w.stored)}});
    }
}

} // namespace
