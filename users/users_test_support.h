#pragma once
// Shared by the tests of the user windows: a fresh embedded database behind
// sqlca, uo_fun, the user globals, accounts in sys_user, and what the
// sqlite3 client reads from the database file.

#include "runtime/core/message.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/dragobject.h"
#include "runtime/ui/units.h"
#include "session/session.h"
#include "users/password.h"
#include "session/uo_function.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QWidget>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace users::test {

// The stored form of a password as older installations kept it.
inline QString legacy(const QString &plain)
{
    uo_function fun;
    return fun.f_encode(plain);
}

class UsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::resetSqlHooks();
        rt::test::setLogicalDpi(96);
        db = std::make_unique<rt::test::ScratchDatabase>();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        uo_fun = new uo_function;
        gs_username.clear();
        gs_truename.clear();
        gs_password.clear();
        gs_userstatus.clear();
        gs_parm.clear();
        rt::message().clear();
    }
    void TearDown() override
    {
        sqlca.rollback();
        sqlca.disconnect();
        delete uo_fun;
        uo_fun = nullptr;
        db.reset();
        rt::test::resetSqlHooks();
        gs_username.clear();
        gs_truename.clear();
        gs_password.clear();
        gs_userstatus.clear();
        gs_parm.clear();
    }

    // An account as a row of sys_user; password is the stored value as
    // given (null for a NULL column).
    void addUser(const QString &username, const QString &truename, const QString &role, const QVariant &stored,
                 const QVariant &usertag = QStringLiteral("U"), const QString &describe = QString())
    {
        rt::sql::execute(sqlca,
                         QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag, describe) "
                                        "VALUES (:u, :t, :s, :p, :g, :d)"),
                         {username, truename, role, stored, usertag, describe});
        ASSERT_EQ(sqlca.SQLCode, 0) << sqlca.SQLErrText.toStdString();
        ASSERT_EQ(sqlca.commit(), 0);
    }
    // An account whose password is stored as a hash.
    void addHashed(const QString &username, const QString &truename, const QString &role, const QString &plain,
                   const QVariant &usertag = QStringLiteral("U"))
    {
        addUser(username, truename, role, password::hash(plain), usertag);
    }
    // The logged-in user of the run.
    void logIn(const QString &username, const QString &role)
    {
        gs_username = username;
        gs_userstatus = role;
        gs_truename = username;
    }

    bool haveClient() const { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }
    // The sqlite3 client's answer to one query on the database file.
    QString client(const QString &sql) const
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db->name(), sql});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The stored password of an account, as the client reads it.
    QString storedPassword(const QString &username) const
    {
        return client(QStringLiteral("SELECT password FROM sys_user WHERE username = '%1'").arg(username));
    }
    QString column(const QString &username, const QString &col) const
    {
        return client(QStringLiteral("SELECT %1 FROM sys_user WHERE username = '%2'").arg(col, username));
    }

    // Whether the control holds the window's keyboard focus (also while the
    // window is not the active one).
    static bool focused(rt::DragObject *c)
    {
        QWidget *w = c ? c->widget() : nullptr;
        if (!w)
            return false;
        QWidget *f = w->window()->focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    // Texts of the message boxes shown so far.
    static QStringList boxTexts()
    {
        QStringList l;
        for (const auto &r : rt::test::messageBoxes())
            l << r.text;
        return l;
    }
    // Queues OK answers for n information boxes.
    static void expectBoxes(int n)
    {
        for (int i = 0; i < n; ++i)
            rt::test::answerMessageBox(1);
    }

    std::unique_ptr<rt::test::ScratchDatabase> db;
};

} // namespace users::test
