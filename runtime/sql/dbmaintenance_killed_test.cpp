// A restore on PostgreSQL whose client program does not end cleanly: killed
// from outside after its COMMIT went through (out of memory, a signal),
// killed while the server still has its COMMIT (a session held at the end
// of its transaction, with the tables' locks), its session ended by the
// server at the COMMIT, and the question afterwards refused or answered
// with nothing. Each message says what the database holds, learnt from the
// server; where the server cannot tell, that it cannot be known. The
// program's session is gone when the restore returns.
//
// pg_restore is replaced on the PATH by a script that runs the real one:
// either whole and then killing itself, or writing its statements out and
// sending them through psql with one step added before the COMMIT that
// waits for an advisory lock the test holds, so that the session is seen
// at its COMMIT.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/maintenance_test_support.h"
#include "runtime/sql/sql_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <optional>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

enum class End {
    DiesAfterCommit,       // the program is killed once its COMMIT went through
    KilledAtCommitHeld,    // killed while its session waits at the COMMIT, which the test keeps waiting
    KilledAtCommitLetGo,   // the same, and the wait ends at once after the kill
    KilledAtCommitStopped, // the same, its server process stopped there (SIGSTOP): it may yet commit
    SessionEndedAtCommit,  // the server ends its session while it waits at the COMMIT
    AskRefused,            // dies after its COMMIT, and the server refuses the question
    AskAnsweredEmpty,      // dies after its COMMIT, and the question gets no rows
};
enum class Want { Restored, Unchanged, Unknown, AsStored };

struct Case {
    End end;
    const char *what;
    Want want;
};

bool atCommit(End e)
{
    return e == End::KilledAtCommitHeld || e == End::KilledAtCommitLetGo || e == End::KilledAtCommitStopped
           || e == End::SessionEndedAtCommit;
}

constexpr int kLock = 77001;

class MaintenanceKilled : public rt::test::BackedUpAndChanged {
protected:
    void SetUp() override
    {
        BackedUpAndChanged::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        real = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
        ASSERT_FALSE(real.isEmpty());
        if (QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty())
            GTEST_SKIP() << "psql is not installed";
        ASSERT_TRUE(bin.isValid());
        QFile f(bin.filePath(QStringLiteral("pg_restore")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray script = R"SH(#!/bin/sh
real='@REAL@'
dir='@DIR@'
case "$*" in *--list*|*--file=-*) exec "$real" "$@";; esac
case "$VARN_TEST_RESTORE_END" in
  die)
    "$real" "$@"
    kill -9 $$ ;;
  wait)
    opts=
    archive=
    for a in "$@"; do
      case "$a" in --dbname=*|--no-password) ;; -*) opts="$opts $a" ;; *) archive=$a ;; esac
    done
    "$real" $opts --file="$dir/restore.sql" "$archive" || exit 1
    sed -i 's/^COMMIT;$/CREATE OR REPLACE FUNCTION public.varn_wait_at_commit() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN PERFORM pg_advisory_xact_lock(@LOCK@); RETURN NULL; END $f$;\nCREATE CONSTRAINT TRIGGER varn_wait AFTER UPDATE ON public.fb_xsxx DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.varn_wait_at_commit();\nUPDATE public.fb_xsxx SET name = name;\nCOMMIT;/' "$dir/restore.sql"
    psql -X -q -v ON_ERROR_STOP=1 -f "$dir/restore.sql" &
    echo $! > "$dir/psql.pid"
    wait $! ;;
  *) exec "$real" "$@" ;;
esac
)SH";
        script.replace("@REAL@", QFile::encodeName(real));
        script.replace("@DIR@", QFile::encodeName(bin.path()));
        script.replace("@LOCK@", QByteArray::number(kLock));
        f.write(script);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(admin.execImmediate(QStringLiteral("SET statement_timeout = 30000"))) << s(admin.SQLErrText);
    }
    void TearDown() override
    {
        qunsetenv("VARN_TEST_RESTORE_END");
        BackedUpAndChanged::TearDown();
    }

    QString students()
    {
        QString names;
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT string_agg(bh || ' ' || name, ',' ORDER BY bh) FROM fb_xsxx"), {}, {names}), 0)
            << s(tr().SQLErrText);
        tr().rollback();
        return names;
    }
    QString restoreSessionsLike() const
    {
        return QStringLiteral("varn restore %1-%").arg(QCoreApplication::applicationPid());
    }
    // The restore's sessions on the server, any state.
    long restoreSessions()
    {
        long n = -1;
        selectInto(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE ?"), {restoreSessionsLike()}, {n});
        return n;
    }
    // The restore's session once it waits at its COMMIT for the test's lock.
    long waitingAtCommit()
    {
        long pid = 0;
        selectInto(admin,
                   QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name LIKE ? AND query ~* '^\\s*commit' "
                                  "AND wait_event_type = 'Lock' LIMIT 1"),
                   {restoreSessionsLike()}, {pid});
        admin.rollback();
        return pid;
    }
    long psqlPid()
    {
        QFile f(bin.filePath(QStringLiteral("psql.pid")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLong() : 0;
    }

    QString real;
    QTemporaryDir bin;
};

TEST_P(MaintenanceKilled, ARestoreThatDidNotEndCleanlySaysWhatTheServerHolds)
{
    rt::test::setMaintenanceBounds(120000, 120000);
    const Case cases[] = {
        {End::DiesAfterCommit, "killed after its COMMIT went through", Want::Restored},
        {End::KilledAtCommitHeld, "killed while its session waits at the COMMIT", Want::Unchanged},
        {End::KilledAtCommitLetGo, "killed at the COMMIT, which then goes on", Want::AsStored},
        {End::KilledAtCommitStopped, "killed at the COMMIT, its server process stopped there", Want::Unknown},
        {End::SessionEndedAtCommit, "its session ended by the server at the COMMIT", Want::Unchanged},
        {End::AskRefused, "the question afterwards refused", Want::Unknown},
        {End::AskAnsweredEmpty, "the question afterwards answered with no rows", Want::Unknown},
    };
    const QByteArray path = qgetenv("PATH");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(students(), QStringLiteral("1 改过"));
        QFile::remove(bin.filePath(QStringLiteral("psql.pid")));
        qputenv("VARN_TEST_RESTORE_END", atCommit(c.end) ? "wait" : "die");
        if (atCommit(c.end)) {
            // The lock is taken once the restore found nobody else on the
            // database: just before its client program starts.
            rt::test::setBeforeMaintenanceTool([this](const QString &program, const QStringList &arguments) {
                if (program != QLatin1String("pg_restore") || arguments.contains(QStringLiteral("--list"))
                    || arguments.contains(QStringLiteral("--file=-")))
                    return;
                db->configure(other);
                ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
                other.AutoCommit = true;
                ASSERT_TRUE(other.execImmediate(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kLock))) << s(other.SQLErrText);
            });
        }
        if (c.end == End::AskRefused || c.end == End::AskAnsweredEmpty) {
            const QString answer = c.end == End::AskRefused ? QStringLiteral("ERROR:  canceling statement due to user request") : QString();
            rt::test::setSideStatementAnswer([answer](const QString &sql) -> std::optional<QString> {
                if (sql.contains(QLatin1String("pg_class")))
                    return answer;
                return std::nullopt;
            });
        }
        bool acted = false;
        long stopped = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (acted || !atCommit(c.end))
                return;
            const long backend = waitingAtCommit();
            if (backend == 0)
                return;
            acted = true;
            if (c.end == End::SessionEndedAtCommit) {
                EXPECT_TRUE(admin.execImmediate(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend))) << s(admin.SQLErrText);
                return;
            }
            if (c.end == End::KilledAtCommitStopped) {
                EXPECT_EQ(::kill(pid_t(backend), SIGSTOP), 0) << "the server process cannot be stopped by this test";
                stopped = backend;
            }
            const long psql = psqlPid();
            ASSERT_GT(psql, 0);
            ::kill(pid_t(psql), SIGKILL);
            if (c.end == End::KilledAtCommitLetGo)
                other.disconnect();
        });
        look.start(50);
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        const MaintenanceResult r = restoreDatabase(tr(), backup());
        qputenv("PATH", path);
        look.stop();
        if (stopped) {
            // Going on, it meets the end it was sent: its transaction taken back.
            ::kill(pid_t(stopped), SIGCONT);
            for (int i = 0; i < 600 && restoreSessions() != 0; ++i)
                QThread::msleep(50);
        }
        // Its session, and with it every lock it held, is gone by now.
        EXPECT_EQ(restoreSessions(), 0);
        rt::test::setBeforeMaintenanceTool({});
        rt::test::setSideStatementAnswer({});
        other.disconnect();
        if (atCommit(c.end)) {
            EXPECT_TRUE(acted) << "the restore's session was never seen at its COMMIT: " << s(r.text);
        }
        if (!tr().isConnected()) {
            ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
        }
        const QString now = students();
        const bool restored = now == QStringLiteral("1 张三");
        EXPECT_TRUE(restored || now == QStringLiteral("1 改过")) << s(now);
        EXPECT_FALSE(r.text.contains(QStringLiteral("成功")) && !r.ok()) << s(r.text);
        switch (c.want) {
        case Want::Restored:
            EXPECT_TRUE(r.ok()) << s(r.text);
            EXPECT_TRUE(restored);
            break;
        case Want::Unchanged:
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.text.contains(QStringLiteral("数据库没有改变"))) << s(r.text);
            EXPECT_FALSE(restored);
            break;
        case Want::Unknown:
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.text.contains(QStringLiteral("不能确定数据库是否已经恢复"))) << s(r.text);
            EXPECT_FALSE(r.text.contains(QStringLiteral("没有改变"))) << s(r.text);
            break;
        case Want::AsStored:
            if (restored) {
                EXPECT_TRUE(r.ok()) << s(r.text);
            } else {
                EXPECT_TRUE(r.text.contains(QStringLiteral("数据库没有改变"))) << s(r.text);
            }
            break;
        }
        // The next case starts from the changed database again.
        if (restored) {
            ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改过")}), 0)
                << s(tr().SQLErrText);
            ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
        }
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceKilled, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
