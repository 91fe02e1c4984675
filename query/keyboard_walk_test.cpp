// A walk by keyboard and mouse on a real X display: the program runs under
// Xvfb and xdotool works the query window as a person would: a Chinese name
// typed into the quick form's 姓名 (xdotool gives each character a key of
// the keyboard map for the moment it is pressed), or first a name picked from
// 姓名's list (F4 opens it, a click picks) and another typed over it; then
// Alt+O (确定's access key), Enter, Tab and Alt+O, or a click on 确定. The
// list then holds the names the field showed.
//
// KeyboardWalk starts this test program again under xvfb-run, once per walk;
// KeyboardWalkChild is the walk itself in that program.
#include "query/gf_query.h"
#include "runtime/testing/xdo_walk.h"
#include "query/query_test_support.h"
#include "query/w_query.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

using namespace query::test;

namespace {

// The walk: the confirming keys ("click": a click on 确定), the name picked
// from the list first (none: nothing picked), the name typed, and the names
// the list shows afterwards.
const char *const kKeysVar = "VARN_WALK_KEYS";
const char *const kPickVar = "VARN_WALK_PICK";
const char *const kNameVar = "VARN_WALK_NAME";
const char *const kShownVar = "VARN_WALK_SHOWN";

using rt::test::globalCentre;

class KeyboardWalkChild : public QueryTest {};

TEST_F(KeyboardWalkChild, TypesTheNameAndConfirms)
{
    if (!qEnvironmentVariableIsSet(kKeysVar))
        GTEST_SKIP() << "runs only inside KeyboardWalk, under Xvfb";
    long bh = 0;
    for (const char *name : {"王芳", "李四", "王芳芳"}) {
        Student s;
        s.bh = ++bh;
        s.ksh = qlonglong(100 + bh);
        s.name = QString::fromUtf8(name);
        addStudent(s);
    }
    openList();
    ASSERT_EQ(list->dw_1->rowCount(), 3);

    const QString keys = qEnvironmentVariable(kKeysVar);
    const QString picked = qEnvironmentVariable(kPickVar);
    const QString name = qEnvironmentVariable(kNameVar);

    // One xdotool run at a time, each started once the window shows what
    // the one before did (as a person looks before the next step).
    enum class Step { Open, Pick, Picked, Type, Typing, Confirm, Done };
    Step step = Step::Open;
    rt::test::XdoRunner xdo;
    auto run = [&](const QStringList &args) { xdo.run(args); };
    // A character lost to the X server's race (rt::test::LateRetry): the
    // field is emptied by keys and the name typed again, a few times at
    // most. A list that did not open is asked for again the same way.
    rt::test::LateRetry lateAndRetry;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (xdo.running())
            return;
        w_query *q = nullptr;
        for (rt::Window *w : rt::openWindows())
            if (auto *found = qobject_cast<w_query *>(w))
                q = found;
        if (!q)
            return;
        auto *box = qobject_cast<QComboBox *>(q->dw_1->editorWidget());
        switch (step) {
        case Step::Open: {
            // xdotool waits for the query window and gives it the keyboard;
            // the focus starts in the quick form's 姓名.
            QStringList args{QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("查询窗口"), QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                             QStringLiteral("sleep"), QStringLiteral("0.5")};
            if (!picked.isEmpty())
                args << QStringLiteral("key") << QStringLiteral("F4");
            run(args);
            step = picked.isEmpty() ? Step::Type : Step::Pick;
            break;
        }
        case Step::Pick:
            if (box && box->view()->isVisible() && box->findText(picked) >= 0) {
                QAbstractItemView *view = box->view();
                const QRect r = view->visualRect(view->model()->index(box->findText(picked), 0));
                run(QStringList{QStringLiteral("mousemove")} + globalCentre(view->viewport(), r)
                    + QStringList{QStringLiteral("click"), QStringLiteral("1")});
                step = Step::Picked;
                lateAndRetry.restart();
            } else if (lateAndRetry()) {
                run({QStringLiteral("key"), QStringLiteral("F4")});
            }
            break;
        case Step::Picked:
            if (q->dw_1->getText() == picked && box && !box->view()->isVisible()) {
                step = Step::Type;
                lateAndRetry.restart();
            }
            break;
        case Step::Type:
            run({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("sleep"), QStringLiteral("0.3"),
                 QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), name});
            step = Step::Typing;
            break;
        case Step::Typing:
            if (q->dw_1->getText() == name) {
                step = Step::Confirm;
            } else if (lateAndRetry()) {
                run({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("sleep"),
                     QStringLiteral("0.3"), QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("300"), name});
            }
            break;
        case Step::Confirm:
            if (keys == QLatin1String("click"))
                run(QStringList{QStringLiteral("mousemove")} + globalCentre(q->pb_ok->widget(), q->pb_ok->widget()->rect())
                    + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            else
                run(QStringList{QStringLiteral("key")} + keys.split(u' '));
            step = Step::Done;
            break;
        case Step::Done:
            break;
        }
    });
    look.start();
    // Should the walk never close the window, it is closed after a while
    // and the walk fails instead of waiting for ever.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QString seen;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QWidget *f = QApplication::focusWidget();
        seen = QStringLiteral("step %1, focus on %2").arg(int(step)).arg(f ? QString::fromLatin1(f->metaObject()->className()) : QStringLiteral("nothing"));
        for (rt::Window *w : rt::openWindows())
            if (auto *q = qobject_cast<w_query *>(w)) {
                seen += QStringLiteral(", 姓名 holds '%1'").arg(q->dw_1->getText());
                rt::closeWithReturn(w, QStringLiteral("cancel"));
            }
    });
    guard.start(40000);
    rt::test::setActive(false);
    gf_query(list->dw_1);
    rt::test::setActive(true);
    guard.stop();
    look.stop();
    const QString said = xdo.finish();
    EXPECT_FALSE(timedOut) << "the query window stayed open (" << seen.toStdString() << "); xdotool said: " << said.toStdString();
    QStringList shown = names();
    shown.sort();
    EXPECT_EQ(shown.join(u','), qEnvironmentVariable(kShownVar));
}

TEST(KeyboardWalk, TheQuickFormByKeysFiltersTheListUnderXvfb)
{
    if (qEnvironmentVariableIsSet(kKeysVar))
        GTEST_SKIP() << "the walk itself is KeyboardWalkChild";
    if (const QString missing = rt::test::realKeysMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    struct Walk {
        const char *keys, *picked, *typed, *shown;
    };
    const Walk walks[] = {
        {"alt+o", "", "王芳", "王芳"},
        {"Return", "", "王芳", "王芳"},
        // A name typed over a name picked from the list is the name queried.
        {"alt+o", "王芳", "王芳芳", "王芳芳"},
        {"Return", "王芳", "王芳芳", "王芳芳"},
        {"Tab alt+o", "王芳", "王芳芳", "王芳芳"},
        {"click", "王芳", "王芳芳", "王芳芳"},
        {"click", "王芳芳", "李四", "李四"},
    };
    for (const Walk &w : walks) {
        SCOPED_TRACE(std::string(w.picked) + " → " + w.typed + ", " + w.keys);
        rt::test::runUnderXvfb(QStringLiteral("KeyboardWalkChild.*"), QStringLiteral("1024x768x24"),
                               {{QString::fromLatin1(kKeysVar), QString::fromLatin1(w.keys)},
                                {QString::fromLatin1(kPickVar), QString::fromUtf8(w.picked)},
                                {QString::fromLatin1(kNameVar), QString::fromUtf8(w.typed)},
                                {QString::fromLatin1(kShownVar), QString::fromUtf8(w.shown)}});
    }
}

} // namespace
