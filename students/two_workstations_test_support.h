#pragma once
// Two workstations on one database: the ten students 学生1..学生10, a list's
// add and save, and what a third connection reads.
#include "students/students_test_support.h"

#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/server_process_test_support.h"

#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <memory>

namespace students::test {

// `t` (sqlca unless told), configured for the test's PostgreSQL server,
// connected without AutoCommit through a link to it that the test can
// break; none (the failure said) when there is no such server or link.
inline std::unique_ptr<rt::test::PgProxy> connectThroughLink(rt::Transaction &t = sqlca)
{
    auto link = rt::test::linkToTestServer();
    if (!link)
        return nullptr;
    t.disconnect();
    t.ServerName = link->serverName();
    if (t.connect() != 0) {
        ADD_FAILURE() << t.SQLErrText.toStdString();
        return nullptr;
    }
    t.AutoCommit = false;
    return link;
}

class TwoWorkstations : public EngineStudentsTest {
protected:
    void SetUp() override
    {
        EngineStudentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        students();
    }
    // The ten students 学生1..学生10, and no other.
    void students()
    {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1) << tr().SQLErrText.toStdString();
        for (int i = 1; i <= 10; ++i)
            ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (:b, :k, :n, 1)"),
                                       {i, 100 + i, QStringLiteral("学生%1").arg(i)}),
                      -1)
                << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    // The messages shown since they were last cleared.
    static QStringList said()
    {
        QStringList out;
        for (const auto &m : rt::test::messageBoxes())
            out << m.text;
        return out;
    }
    // What the list shows of a student named `name` (its number), 0 none.
    static long shownAt(uo_varn_xsxx *a, const QString &name)
    {
        for (long r = 1; r <= a->dw_1->rowCount(); ++r)
            if (a->dw_1->getItemString(r, "name") == name)
                return r;
        return 0;
    }
    static void add(uo_varn_xsxx *l, const QString &name)
    {
        l->triggerEvent(QStringLiteral("ue_add"));
        l->dw_1->setItem(l->dw_1->rowCount(), "name", name);
    }
    // 保存 pressed, its message answered; where the list asks whether rows
    // kept for a student no stored one was proved to be go in as new
    // students, 是.
    static int save(uo_varn_xsxx *l)
    {
        const int li_before = rt::test::pendingMessageBoxAnswers();
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        const int rc = l->ue_save();
        for (int li_unused = 0; rt::test::pendingMessageBoxAnswers() > li_before;)
            rt::test::takeMessageBoxAnswer(li_unused);
        return rc;
    }
    // The rows `select` reads on a third connection, each as `row` writes it.
    QStringList readBack(const QString &select, const std::function<QString(const QSqlQuery &)> &row)
    {
        rt::Transaction third;
        db->configure(third);
        EXPECT_EQ(third.connect(), 0);
        QSqlQuery q(third.database());
        EXPECT_TRUE(q.exec(select));
        QStringList l;
        while (q.next())
            l << row(q);
        third.disconnect();
        return l;
    }
    // "bh:name" of every stored student, read by a third connection.
    QString stored()
    {
        return readBack(QStringLiteral("SELECT bh, name FROM fb_xsxx ORDER BY bh"),
                        [](const QSqlQuery &q) { return q.value(0).toString() + QLatin1Char(':') + q.value(1).toString(); })
            .join(QLatin1Char(' '));
    }
    // One value read by a third connection.
    QString client(const QString &select)
    {
        return readBack(select, [](const QSqlQuery &q) { return q.value(0).toString(); }).value(0);
    }
    // Ends server process `pid` (as its administrator or a restart does),
    // until the server has noticed.
    void endServerProcess(long pid) { rt::test::endServerProcess(*db, pid); }
};

} // namespace students::test
