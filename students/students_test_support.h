#pragma once
// Shared by the student register's tests: a fresh embedded database behind
// sqlca, the globals of a logged-in user, a frame window that passes the
// list commands on to its work object as the main frame does, the register
// opened in it, students put into fb_xsxx, and what the sqlite3 client reads
// from the database file.

#include "controls/uo_dwsort.h"
#include "controls/uo_hline.h"
#include "controls/uo_vline.h"
#include "controls/uo_picture.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"
#include "session/engine_test_support.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "shell/w_main.h"
#include "students/uo_varn_xsxx.h"
#include "students/w_student_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <ostream>

inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace students::test {

const QString kSuper = QStringLiteral("超级用户");
const QString kTitle = QStringLiteral("Morvel软件");

using ::w_student_frame;

// One student as a row of fb_xsxx; unset numbers are NULL.
struct Student {
    long bh = 0;
    QVariant ksh;
    QString name;
    QVariant sex = 1;
    QVariant cj1, cj2, cj3, cj4, cj5;
    QVariant zcj;
    QVariant zdbj;
    QVariant cls;
    QVariant tj1;
    QString bz;
};

class StudentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::resetSqlHooks();
        rt::test::setLogicalDpi(96);
        db = std::make_unique<rt::test::ScratchDatabase>();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        uo_fun = new uo_function;
        gs_inc = QStringLiteral("Morvel");
        gs_userstatus = kSuper;
        gs_username = QStringLiteral("admin");
        gl_bjs = 8;
        rt::message().clear();
    }
    void TearDown() override
    {
        closeList();
        sqlca.rollback();
        sqlca.disconnect();
        delete uo_fun;
        uo_fun = nullptr;
        db.reset();
        rt::test::resetSqlHooks();
        gs_userstatus.clear();
        gs_username.clear();
        gl_bjs = 0;
    }

    // ---- the database -----------------------------------------------------
    void exec(const QString &sql, const QVariantList &params = {})
    {
        rt::sql::execute(sqlca, sql, params);
        ASSERT_NE(sqlca.SQLCode, -1) << sql.toStdString() << ": " << sqlca.SQLErrText.toStdString();
        ASSERT_EQ(sqlca.commit(), 0);
    }
    void addStudent(const Student &s)
    {
        exec(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, cj1, cj2, cj3, cj4, cj5, zdbj, class, tj1, bz) "
                            "VALUES (:bh, :ksh, :name, :sex, :zcj, :cj1, :cj2, :cj3, :cj4, :cj5, :zdbj, :cls, :tj1, :bz)"),
             {qlonglong(s.bh), s.ksh, s.name.isNull() ? QVariant() : QVariant(s.name), s.sex, s.zcj, s.cj1, s.cj2, s.cj3, s.cj4,
              s.cj5, s.zdbj, s.cls, s.tj1, s.bz.isNull() ? QVariant() : QVariant(s.bz)});
    }
    // Students bh 1..n named 学生1.. with ksh 100 + bh.
    void addStudents(int n)
    {
        for (int i = 1; i <= n; ++i) {
            Student s;
            s.bh = i;
            s.ksh = 100 + i;
            s.name = QStringLiteral("学生%1").arg(i);
            s.sex = i % 2;
            addStudent(s);
        }
    }
    // The subject names in bh order ("<自定义>" for an unused one).
    void setSubjects(const QStringList &names)
    {
        for (int i = 0; i < names.size(); ++i)
            exec(QStringLiteral("UPDATE fb_kskm SET zwm = :z WHERE bh = :b"), {names.at(i), i + 1});
    }
    void setConditions(const QStringList &names)
    {
        for (int i = 0; i < names.size(); ++i)
            exec(QStringLiteral("UPDATE fb_tiao SET tjm = :z WHERE bh = :b"), {names.at(i), i + 1});
    }
    void addCode(long bh, const QString &code, long xh, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (:b, :c, :x, :n)"), {qlonglong(bh), code, qlonglong(xh), name});
    }

    // What the sqlite3 client answers (rows by newline, columns by "|",
    // NULL as "<null>"), started by fork and exec (runtime/sql/
    // client_test_support.h).
    QString client(const QString &sql) const { return rt::test::clientQuery(*db, sql).trimmed(); }
    // "bh:name" of every stored student in bh order, joined by blanks.
    QString stored() const
    {
        return client(QStringLiteral("SELECT group_concat(bh || ':' || coalesce(name, '-'), ' ') FROM (SELECT bh, name FROM fb_xsxx ORDER BY bh)"));
    }

    // ---- the register -------------------------------------------------------
    // Opens the register in a frame, sized as the frame gives it its work
    // area, and initialises it as the frame does.
    uo_varn_xsxx *openList(const QString &where = QString())
    {
        frame = new w_student_frame;
        EXPECT_EQ(rt::open(frame.data()), 1);
        rt::UserObject *uo = nullptr;
        EXPECT_EQ(rt::openUserObject(frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1), 1);
        list = qobject_cast<uo_varn_xsxx *>(uo);
        if (!list)
            return nullptr;
        frame->work = list;
        list->resize(3479, 1800);
        list->tryCall(QStringLiteral("of_resize"));
        list->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), where});
        return list;
    }
    void closeList()
    {
        if (frame)
            rt::closeWindow(frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list = nullptr;
    }

    // Names in the grid's order.
    QStringList names() const
    {
        QStringList l;
        for (long r = 1; r <= list->dw_1->rowCount(); ++r)
            l << list->dw_1->getItemString(r, "name");
        return l;
    }
    QString column(const QString &col) const
    {
        QStringList l;
        for (long r = 1; r <= list->dw_1->rowCount(); ++r) {
            const QVariant v = list->dw_1->getItem(r, col);
            l << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        return l.join(QLatin1Char(' '));
    }
    // The texts of the message boxes shown so far.
    static QStringList boxTexts()
    {
        QStringList l;
        for (const rt::test::MessageBoxRecord &r : rt::test::messageBoxes())
            l << r.text;
        return l;
    }
    // A right click on an object of the grid (a column's cell in a row, or
    // a header text in row 0); the popup that opens chooses `item` by name
    // ("" dismisses it).
    void rightClickOn(const QString &object, long row, const QString &item = QString(""))
    {
        rt::test::choosePopupItem(item);
        list->dw_1->widget()->show();
        const QRect r = list->dw_1->objectPixelRect(object, row);
        ASSERT_FALSE(r.isEmpty()) << object.toStdString();
        rt::test::rightClick(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
    }

    std::unique_ptr<rt::test::ScratchDatabase> db;
    QPointer<w_student_frame> frame;
    QPointer<uo_varn_xsxx> list;
};

// The student list on a database of its own, the embedded one or
// PostgreSQL: sqlca connected to it, the globals of a logged-in super user,
// and the frames the test opened closed afterwards.
class EngineStudentsTest : public sessiontest::EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gs_userstatus = QStringLiteral("超级用户");
        gl_bjs = 8;
    }
    void TearDown() override
    {
        closeAll();
        gs_userstatus.clear();
        EngineSessionTest::TearDown();
    }
    // Closes every window the test opened.
    void closeAll()
    {
        for (auto &f : frames)
            if (f)
                rt::closeWindow(f);
        frames.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The register in a frame of its own, as a workstation whose connection
    // is `trans` has it.
    uo_varn_xsxx *openList(rt::Transaction &trans = sqlca)
    {
        auto *frame = new w_student_frame;
        frames << frame;
        EXPECT_EQ(rt::open(frame), 1);
        rt::UserObject *uo = nullptr;
        EXPECT_EQ(rt::openUserObject(frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1), 1);
        auto *l = qobject_cast<uo_varn_xsxx *>(uo);
        frame->work = l;
        l->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QString()});
        sqlca.rollback();
        if (&trans != &sqlca)
            l->dw_1->setTransObject(&trans);
        l->dw_1->retrieve();
        trans.rollback();
        return l;
    }

    QList<QPointer<w_student_frame>> frames;
};

} // namespace students::test
