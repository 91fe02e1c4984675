// A walk by keyboard alone on a real X display: the program runs under Xvfb
// and xdotool types into the query window as a person would: a Chinese name
// into the quick form's 姓名 (xdotool gives each character a key of the
// keyboard map for the moment it is pressed), then Alt+O (确定's access key)
// or Enter, without leaving the field. The list then holds that name only.
//
// KeyboardWalk starts this test program again under xvfb-run, once per way
// of confirming; KeyboardWalkChild is the walk itself in that program.
#include "query/gf_query.h"
#include "query/query_test_support.h"
#include "query/w_query.h"

#include <QApplication>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

using namespace query::test;

namespace {

const char *const kKeysVar = "VARN_WALK_KEYS";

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

    // xdotool waits for the query window, gives it the keyboard and types;
    // the focus starts in the quick form's 姓名. `type` takes the rest of
    // its command line as text, so the confirming key is a second xdotool
    // run, started once the field shows the whole name (as a person looks
    // before pressing the key).
    const QString name = QStringLiteral("王芳");
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::MergedChannels);
    xdo.start(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
               QStringLiteral("查询窗口"),
               QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("sleep"), QStringLiteral("0.5"),
               QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), name});
    QProcess confirm;
    confirm.setProcessChannelMode(QProcess::MergedChannels);
    // xdotool types a Chinese character by mapping it to a spare key for
    // the moment of the key press; on a busy machine the program can read
    // the press before the new mapping and the character is lost (the X
    // server's race, not the program's). Then the field is emptied by keys
    // and the name typed again, a few times at most.
    int retypes = 0;
    QElapsedTimer since;   // since xdotool ended with the name still short
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (rt::Window *w : rt::openWindows()) {
            auto *q = qobject_cast<w_query *>(w);
            if (!q || xdo.state() != QProcess::NotRunning)
                continue;
            if (q->dw_1->getText() == name) {
                look.stop();
                confirm.start(QStringLiteral("xdotool"), {QStringLiteral("key"), qEnvironmentVariable(kKeysVar)});
            } else if (!since.isValid()) {
                since.start();
            } else if (since.elapsed() > 1000 && retypes < 3) {
                since.invalidate();
                ++retypes;
                xdo.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"),
                                                      QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("type"),
                                                      QStringLiteral("--delay"), QStringLiteral("300"), name});
            }
        }
    });
    look.start();
    // Should the keys never close the window, it is closed after a while
    // and the walk fails instead of waiting for ever.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QString seen;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QWidget *f = QApplication::focusWidget();
        seen = QStringLiteral("focus on %1").arg(f ? QString::fromLatin1(f->metaObject()->className()) : QStringLiteral("nothing"));
        for (rt::Window *w : rt::openWindows())
            if (auto *q = qobject_cast<w_query *>(w)) {
                seen += QStringLiteral(", 姓名 holds '%1'").arg(q->dw_1->getText());
                rt::closeWithReturn(w, QStringLiteral("cancel"));
            }
    });
    guard.start(30000);
    rt::test::setActive(false);
    gf_query(list->dw_1);
    rt::test::setActive(true);
    guard.stop();
    look.stop();
    xdo.waitForFinished(10000);
    confirm.waitForFinished(10000);
    EXPECT_FALSE(timedOut) << "the query window stayed open (" << seen.toStdString()
                           << "); xdotool said: " << xdo.readAll().toStdString() << confirm.readAll().toStdString();
    EXPECT_EQ(names(), QStringList{QStringLiteral("王芳")});
}

TEST(KeyboardWalk, TheQuickFormByKeysFiltersTheListUnderXvfb)
{
    if (qEnvironmentVariableIsSet(kKeysVar))
        GTEST_SKIP() << "the walk itself is KeyboardWalkChild";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "needs Xvfb, xvfb-run and xdotool (scripts/install-deps installs them)";
    for (const char *keys : {"alt+o", "Return"}) {
        SCOPED_TRACE(keys);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKeysVar), QString::fromLatin1(keys));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                              QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=KeyboardWalkChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test")) && !out.contains(QStringLiteral("SKIPPED")))
            << out.toStdString();
    }
}

} // namespace
