#pragma once
// Shared by the division's window tests: an installation of their own with
// sqlca connected, the globals a logged-in user leaves, opening a window
// and acting in it as a person does, typing into a grid cell, and the texts
// of the message boxes shown.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace divisiontest {

inline const QString kSuper = QStringLiteral("超级用户");

class WindowTest : public ::testing::Test {
protected:
    // A new installation with these statements run on it, sqlca connected
    // and a super user logged in.
    void prepare(const QStringList &statements = {})
    {
        inst.prepareDatabase(statements);
        inst.connectSqlca();
        uo_fun = new uo_function;
        gs_userstatus = kSuper;
        gs_inc = QStringLiteral("Morvel");
        gl_bjs = 4;
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::clearRandomSeed();
    }

    // Opens the window class, lets `act` work in it and closes it when
    // `act` left it open; answers whether it was still open then.
    template <class W> bool run(const QString &className, const std::function<void(W *)> &act)
    {
        return sessiontest::actInWindow<W>(className, act, [&] { EXPECT_EQ(rt::open(className), 1); });
    }

    static QStringList boxTexts() { return sessiontest::boxTexts(); }

    // The statements that changed data, from the statement log.
    static QStringList changes()
    {
        QStringList l;
        for (const QString &s : rt::test::sqlLogTexts()) {
            const QString head = s.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            if (head == QStringLiteral("UPDATE") || head == QStringLiteral("INSERT") || head == QStringLiteral("DELETE"))
                l << s;
        }
        return l;
    }

    sessiontest::Installation inst;
};

// Types into a cell of a grid as a person does: a click on the cell, then
// the keys.
inline void typeCell(rt::DataWindowControl *dw, long row, const QString &column, const QString &text)
{
    const int x = dw->describe(column + QStringLiteral(".x")).toInt();
    const int header = dw->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
    const int detail = dw->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
    rt::test::clickAt(dw->control(), QPoint(x + 30, header + int(row - 1) * detail + detail / 2));
    ASSERT_EQ(dw->getRow(), row);
    ASSERT_EQ(dw->getColumnName(), column);
    rt::test::type(dw->control(), text);
}

} // namespace divisiontest
