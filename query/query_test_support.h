#pragma once
// Shared by the tests of the query and search tools: the student register
// of the student tests (a fresh database behind sqlca, a logged-in
// "超级用户", the register opened in a frame) with a few students, and the
// tool dialogs opened on its grid as its commands open them.

#include "students/students_test_support.h"

#include "runtime/dw/control/datawindowcontrol.h"

#include <functional>

namespace query::test {

using students::test::Student;
using students::test::kTitle;

class QueryTest : public students::test::StudentsTest {
protected:
    // Students 1..n (names 学生i, ksh 100+i, sex i%2) and the register on them.
    uo_varn_xsxx *openWith(int n)
    {
        addStudents(n);
        return openList();
    }
    // Opens a tool on the grid with its own command; `act` runs when the
    // dialog waits for the user and must close it.
    template <class W> void withTool(const QString &command, const QString &cls, std::function<void(W *)> act)
    {
        bool ran = false;
        rt::test::onOpen(cls, [&](rt::Window *w) {
            ran = true;
            auto *tool = dynamic_cast<W *>(w);
            ASSERT_NE(tool, nullptr);
            act(tool);
        });
        list->triggerEvent(command);
        rt::test::clearOnOpen(cls);
        EXPECT_TRUE(ran) << cls.toStdString();
    }
    // Queues the confirm answer of the next n message boxes.
    static void ok(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            rt::test::answerMessageBox(1);
    }
    static QStringList texts()
    {
        QStringList l;
        for (const rt::test::MessageBoxRecord &r : rt::test::messageBoxes())
            l << r.text;
        return l;
    }
    static QStringList titles()
    {
        QStringList l;
        for (const rt::test::MessageBoxRecord &r : rt::test::messageBoxes())
            l << r.title;
        return l;
    }
};

} // namespace query::test
