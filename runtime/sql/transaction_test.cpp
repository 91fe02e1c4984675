// The transaction: connecting in each mode, failures with the database's own
// text, the implicit transaction, the statement log and failure injection,
// the description of a SELECT and quoted identifiers.
#include "runtime/sql/connect.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgtool.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/sql/sideconnection.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/machine_delay.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

// gtest prints a std::string as readable text, which it does not do for a QString, so messages and
// text comparisons go through here.
std::string s(const QString &q) { return q.toStdString(); }

// Reads one number from the first row of a query, mostly a SELECT count(*) or a single-row table
// such as fb_bjs. It returns a value, so it can use EXPECT but not ASSERT, which needs a void
// function: after a failed SELECT the caller goes on with whatever n holds.
long count(Transaction &tr, const QString &sql, const Params &params = {})
{
    // No count is ever -1, so a SELECT that leaves n alone cannot look like a right answer, not
    // even where 0 is expected.
    long n = -1;
    EXPECT_EQ(selectInto(tr, sql, params, {n}), 0) << s(tr.SQLErrText);
    return n;
}

// The stand-alone mode as the start-up composes it.
void standAlone(Transaction &tr)
{
    // The mode word alone selects the embedded engine here. Only DBMS and DBParm are carried over
    // to the transaction; its other connection fields keep their defaults.
    const ConnectSettings c = composeSettings(QStringLiteral("单机"), "none", "none", "none", "dba", "pw");
    tr.DBMS = c.DBMS;
    tr.DBParm = c.DBParm;
}

// The sqlite3 client's answer to one query on a database file.
QString sqlite3Client(const QString &file, const QString &sql)
{
    // The client runs as a separate process with its own SQLite library, so it sees just what has
    // reached the file.
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql}, {}, 30000);
    // A failure comes back as text instead of ending the test: no expected answer looks like it,
    // so the caller's comparison fails and prints the reason.
    if (!p.ok())
        return QStringLiteral("<sqlite3 failed: %1>").arg(p.error.isEmpty() ? QString::fromUtf8(p.errorOutput) : p.error);
    // The client ends its output with a newline, which would spoil an exact comparison such as
    // with "5".
    return QString::fromUtf8(p.output).trimmed();
}

// Gives a test its own temporary program and data folders and points the embedded database at
// them. The folder settings and the SQL hooks live outside the fixture object, so they are set
// before and cleared after each test; a test that forgets this would work on another test's files.
class EmbeddedConnect : public ::testing::Test {
protected:
    // The ASSERTs here keep the test body from running when the folders could not be made, so it
    // never falls back to a real program or data folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(programDir()));
        rt::test::setProgramDir(programDir());
        rt::test::setDataDir(dataDir());
        rt::test::resetSqlHooks();
    }
    // Runs after a failed ASSERT in the test body too, so a hook left on, such as the in-memory
    // one, does not reach the next test.
    void TearDown() override
    {
        rt::test::setProgramDir(QString());
        rt::test::setDataDir(QString());
        rt::test::resetSqlHooks();
    }
    // The program's folder (as a build or an installation leaves it) and
    // the user's data folder, not made yet.
    QString programDir() const { return dir.filePath(QStringLiteral("program")); }
    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
    // Where a new database is expected to appear. Tests use it to check that the file is there, is
    // absent, or is left as it was.
    QString file() const { return dataDir() + QStringLiteral("/varn.db"); }
    // Deletes the folder with everything in it when the fixture object goes, which is after
    // TearDown.
    QTemporaryDir dir;
};

} // namespace

// ---- the embedded database ------------------------------------------------

TEST_F(EmbeddedConnect, FirstConnectCreatesTheDatabaseFromSchemaAndSeed)
{
    // The content is checked with the outside client, so without it there is nothing to compare
    // and the test is skipped before anything is made.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 client is not installed (scripts/install-deps installs it)";
    // Without this the later check that the file exists would prove nothing about connect().
    ASSERT_FALSE(QFile::exists(file()));
    {
        // The transaction lives in its own block, so it is disconnected and destroyed before
        // another process opens the file.
        Transaction tr;
        standAlone(tr);
        ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
        EXPECT_EQ(tr.SQLCode, 0);
        EXPECT_EQ(tr.engine(), Transaction::Engine::SQLite);
        EXPECT_EQ(tr.disconnect(), 0);
    }
    ASSERT_TRUE(QFile::exists(file()));
    // Nothing in the program's folder: a rebuild or a clean cannot take it.
    EXPECT_TRUE(QDir(programDir()).isEmpty());
    // Checked with a client nobody here wrote.
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT count(*) FROM fb_kskm WHERE zwm = '<自定义>'")), "5");
    // The inner SELECT sorts by bh and group_concat joins the rows as they arrive, so this checks
    // the order of the five rows as well as their names.
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT group_concat(zdm) FROM (SELECT zdm FROM fb_tiao ORDER BY bh)")),
              "tj1,tj2,tj3,tj4,tj5");
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT bjs FROM fb_bjs")), "4");
    // The school and user tables are there but start empty. An error for a missing table would
    // come back as the failure text, not as "0".
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT count(*) FROM sys_school")), "0");
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT count(*) FROM sys_user")), "0");
    // Joining the two columns with a slash lets one query check both: the group first, then the
    // window's name.
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT groupname || '/' || objectname FROM sys_menu WHERE itemname = '用户管理'")),
              "系统维护/w_user_manager");
    // Counts every table in the file, so a table added to or removed from the schema has to change
    // this number too.
    EXPECT_EQ(s(sqlite3Client(file(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'")), "14");
}

// The same transaction object connects twice. The value 7 differs from the seeded 4, so reading 7
// afterwards shows that the file was opened again and not built anew.
TEST_F(EmbeddedConnect, LaterConnectsKeepTheData)
{
    Transaction tr;
    standAlone(tr);
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    // Values are bound to the named placeholders in the order they stand in the text; the name
    // :gl_bjs itself is not looked up anywhere in the test.
    ASSERT_EQ(execute(tr, "UPDATE fb_bjs SET bjs = :gl_bjs", {7}), 0);
    ASSERT_EQ(tr.commit(), 0);
    ASSERT_EQ(tr.disconnect(), 0);
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    EXPECT_EQ(count(tr, "SELECT bjs FROM fb_bjs"), 7);
    EXPECT_EQ(count(tr, "SELECT count(*) FROM fb_kskm"), 5);   // not seeded twice
}

// A database kept in the program directory, as the system kept it, goes on
// being used there; no second one appears in the data folder.
TEST_F(EmbeddedConnect, ADatabaseKeptInTheProgramDirectoryIsUsedThere)
{
    // The same file name as in the data folder, so the two places differ in the folder alone.
    const QString kept = programDir() + QStringLiteral("/varn.db");
    {
        // A real database is needed in the program folder, so one is first made in the data folder
        // and marked with 9. The block closes it before the file is moved.
        Transaction tr;
        standAlone(tr);
        ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
        ASSERT_EQ(execute(tr, "UPDATE fb_bjs SET bjs = :gl_bjs", {9}), 0);
        ASSERT_EQ(tr.commit(), 0);
        ASSERT_EQ(tr.disconnect(), 0);
    }
    // After the move the data folder holds no database. A connect() that looked only there would
    // make a fresh one, which the two checks at the end would notice: 4 instead of 9, and a file
    // where none should be.
    ASSERT_TRUE(QFile::rename(file(), kept));
    Transaction tr;
    standAlone(tr);
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    EXPECT_EQ(count(tr, "SELECT bjs FROM fb_bjs"), 9);
    EXPECT_EQ(tr.disconnect(), 0);
    EXPECT_FALSE(QFile::exists(file()));
}

// An empty file exists but holds no tables. The five rows in fb_tiao show that connect() set up
// schema and seed in it instead of taking its mere existence for a finished database.
TEST_F(EmbeddedConnect, AnEmptyFileIsANewDatabase)
{
    // The fixture leaves the data folder unmade, so the test has to make it before it can put a
    // file there.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Transaction tr;
    standAlone(tr);
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    EXPECT_EQ(count(tr, "SELECT count(*) FROM fb_tiao"), 5);
}

TEST_F(EmbeddedConnect, FailuresGiveTheDatabasesTextAndLeaveNothingBehind)
{
    {
        SCOPED_TRACE("the data folder cannot be made: a file stands in its way");
        // A plain file named "gone" makes the folder "gone/deeper" impossible. Unlike a folder
        // without write permission, this also stops a test run as root.
        QFile blocker(dir.filePath(QStringLiteral("gone")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rt::test::setDataDir(dir.filePath(QStringLiteral("gone/deeper")));
        Transaction tr;
        standAlone(tr);
        EXPECT_EQ(tr.connect(), -1);
        EXPECT_EQ(tr.SQLCode, -1);
        // The message has to name the folder that could not be made, so that the user knows where
        // to look.
        EXPECT_TRUE(tr.SQLErrText.contains(dir.filePath(QStringLiteral("gone/deeper")))) << s(tr.SQLErrText);
        EXPECT_FALSE(tr.isConnected());
        // The file in the way must still be a file: connect() may not replace it with a folder.
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("gone"))).isFile());
    }
    {
        SCOPED_TRACE("not a database");
        // The block above pointed the data folder at an impossible path, and that setting outlasts
        // the block.
        rt::test::setDataDir(dataDir());
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Unlike the empty file, which counts as a new database, this one has content without
        // SQLite's header. It must be refused, not filled with the schema.
        f.write(QByteArray(4096, 'x'));
        f.close();
        Transaction tr;
        standAlone(tr);
        EXPECT_EQ(tr.connect(), -1);
        EXPECT_TRUE(tr.SQLErrText.contains(QLatin1String("not a database"))) << s(tr.SQLErrText);
        EXPECT_EQ(QFileInfo(file()).size(), 4096);   // somebody's file stays untouched
    }
}

TEST_F(EmbeddedConnect, InMemoryHook)
{
    // Has to be set before the two connect() calls, as it decides where their databases are made.
    rt::test::setSqlInMemory(true);
    Transaction a, b;
    standAlone(a);
    standAlone(b);
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
    EXPECT_FALSE(QFile::exists(file()));
    // Run and committed on a alone. If the two shared one database, b would then count 0 rows
    // instead of the seeded 5.
    ASSERT_EQ(execute(a, "DELETE FROM fb_kskm"), 0);
    ASSERT_EQ(a.commit(), 0);
    EXPECT_EQ(count(a, "SELECT count(*) FROM fb_kskm"), 0);
    EXPECT_EQ(count(b, "SELECT count(*) FROM fb_kskm"), 5);   // each its own database
}

// A lock held by another connection: the statement waits with the busy
// pointer, and the pointer of before comes back once it is done, whether the
// lock went during the wait or the wait ran out.
TEST_F(EmbeddedConnect, AWaitForALockShowsTheBusyPointerAndThePointerOfBeforeAfter)
{
    Transaction tr;
    standAlone(tr);
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    // Declared outside the block because the name is needed once more after it, when the
    // connection is removed.
    const QString lockerName = QStringLiteral("lock_wait_locker");
    {
        // A second connection to the same file, made with Qt directly, so that its lock is
        // independent of the transaction under test.
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockerName);
        locker.setDatabaseName(file());
        ASSERT_TRUE(locker.open());
        QSqlQuery lq(locker);
        // Qt gives a null pointer when no override cursor is set. That is reported as the arrow,
        // so that both states compare as plain shapes.
        auto shape = [] {
            const QCursor *c = QApplication::overrideCursor();
            return c ? c->shape() : Qt::ArrowCursor;
        };
        // The pointer afterwards equals the one before in every row. The middle row tells "put
        // back" from "always reset to the arrow": the hourglass set before the statement must
        // survive it.
        const struct {
            const char *pointerBefore;
            bool lockGoes;
            Qt::CursorShape after;
        } cases[] = {
            {nullptr, true, Qt::ArrowCursor},
            {"hourglass", true, Qt::WaitCursor},   // a save's own hourglass stays
            {nullptr, false, Qt::ArrowCursor},
        };
        // Counted up before each UPDATE, so the cases write 11, 12 and 13. A value left by an
        // earlier case can't pass for the present one.
        int bjs = 10;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.pointerBefore ? c.pointerBefore : "arrow") + (c.lockGoes ? ", lock goes" : ", lock stays"));
            // BEGIN IMMEDIATE takes SQLite's write lock at once, so the transaction's UPDATE below
            // has to wait for it.
            ASSERT_TRUE(lq.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // Where the lock goes, 99 is committed during the wait. Reading 11 or 12 afterwards
            // therefore shows that the waiting UPDATE ran after it.
            ASSERT_TRUE(lq.exec(QStringLiteral("UPDATE fb_bjs SET bjs = 99")));
            if (c.pointerBefore)
                QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            QList<Qt::CursorShape> during;
            // The observer is called during the wait, inside execute() below. That is the one
            // place where this single thread can look at the pointer or let the lock go, which it
            // does by committing the other connection at waits == 3.
            rt::test::setLockWaitObserver([&](int waits) {
                during << shape();
                if (c.lockGoes && waits == 3)
                    lq.exec(QStringLiteral("COMMIT"));
            });
            const int rc = execute(tr, "UPDATE fb_bjs SET bjs = :n", {++bjs});
            // The observer refers to local variables of this pass of the loop, so it is taken off
            // before they go out of scope.
            rt::test::setLockWaitObserver({});
            // One entry is added for each call, so the size tells how often the wait was observed.
            // The lower limit also keeps the next check honest: with an empty list it would
            // compare 0 with 0 and pass.
            EXPECT_GE(during.size(), c.lockGoes ? 4 : 10);
            EXPECT_EQ(during.count(Qt::WaitCursor), during.size()) << "the busy pointer through the whole wait";
            EXPECT_EQ(shape(), c.after);
            if (c.lockGoes) {
                EXPECT_EQ(rc, 0) << s(tr.SQLErrText);
                EXPECT_EQ(tr.commit(), 0) << s(tr.SQLErrText);
                EXPECT_EQ(count(tr, "SELECT bjs FROM fb_bjs"), bjs);
            } else {
                // When the wait runs out, the statement fails with the text for a busy database.
                // Both sides then roll back: the other connection still holds its transaction, and
                // the lock with it.
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(tr.SQLErrText, embeddedBusyText());
                EXPECT_EQ(tr.rollback(), 0);
                EXPECT_TRUE(lq.exec(QStringLiteral("ROLLBACK")));
            }
            // Checked a second time because a commit, a rollback and perhaps a SELECT have run
            // since, and none of them may leave a changed pointer behind.
            EXPECT_EQ(shape(), c.after);
            // Override cursors form a stack. It is emptied here so that the hourglass of one case
            // is not the starting pointer of the next.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed; the block
    // above has destroyed both by now.
    QSqlDatabase::removeDatabase(lockerName);
}

// ---- connection failures without a server ----------------------------------

TEST(TransactionConnect, RefusedAndUnknownServersAndInterfaces)
{
    // One row sets the four connection fields and says what the error text must hold. A single
    // match from anyOf is enough, and letter case does not count.
    struct Case {
        const char *what;
        QString DBMS, DBParm, Database, ServerName;
        QStringList anyOf;   // the text holds one of these
    };
    // None of the rows needs a database server: port 1 on this machine is expected to refuse, NONE
    // is no host, and the mode word with a space after it is no known interface. In the last two
    // the error must repeat the name as given, space included.
    const Case cases[] = {
        {"connection refused", "ODBC", "ConnectString='DSN=varn;UID=u;PWD=p;eng=varn;links=tcpip(host=127.0.0.1;port=1)'",
         "", "", {"refused"}},
        {"unknown host NONE", "ODBC", "ConnectString='DSN=varn;UID=u;PWD=p;eng=varn;links=tcpip(host=NONE)'", "", "",
         {"NONE"}},
        {"unknown interface", "网络 ", "", "varn", "NONE", {"网络 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Transaction tr;
        tr.DBMS = c.DBMS;
        tr.DBParm = c.DBParm;
        tr.Database = c.Database;
        tr.ServerName = c.ServerName;
        EXPECT_EQ(tr.connect(), -1);
        EXPECT_EQ(tr.SQLCode, -1);
        bool found = false;
        for (const QString &t : c.anyOf)
            found = found || tr.SQLErrText.contains(t, Qt::CaseInsensitive);
        EXPECT_TRUE(found) << s(tr.SQLErrText);
        EXPECT_FALSE(tr.isConnected());
        // Statements on a transaction that is not connected fail quietly.
        long n = 42;
        // A failed SELECT leaves the target variable alone, hence the 42 that must still be there.
        EXPECT_EQ(selectInto(tr, "SELECT bjs FROM fb_bjs", {}, {n}), -1);
        EXPECT_EQ(n, 42);
        // Without a connection commit() is an error but disconnect() is not, so clean-up code may
        // call disconnect() without asking first.
        EXPECT_EQ(tr.commit(), -1);
        EXPECT_EQ(tr.disconnect(), 0);
    }
}

TEST(TransactionConnect, NetworkModeWithTheBuiltInAccount)
{
    // Filled in by testPgServer(). When there is no server to test with, it returns false and the
    // reason becomes the skip message.
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    // Looked at only to see whether the database was set up; the name itself is not passed on
    // below.
    const QString dbname = qEnvironmentVariable("VARN_TEST_PGDATABASE");
    if (dbname.isEmpty())
        GTEST_SKIP() << "the network database is not set up: VARN_TEST_PGDATABASE is not set (.ci/run makes it)";
    // The start-up's network settings; the account comes from VARN_DB_USER
    // and VARN_DB_PASSWORD, the port from PGPORT.
    const ConnectSettings c = composeSettings(QStringLiteral("网络"), "none", "none", server.host, "nobody", "wrong");
    Transaction tr;
    tr.DBMS = c.DBMS;
    tr.DBParm = c.DBParm;
    // The settings were composed with the account "nobody" and the password "wrong". The login has
    // to succeed all the same, with the account from the environment.
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    EXPECT_EQ(tr.engine(), Transaction::Engine::PostgreSQL);
    EXPECT_EQ(count(tr, "SELECT count(*) FROM fb_kskm"), 5);
    EXPECT_EQ(tr.disconnect(), 0);
}

namespace {

// A server that takes the connection and never says a word (a hung host, a
// wrong service on the port): a socket that listens and is never read; the
// system accepts its connections all the same.
class SilentServer {
public:
    // Binds to the loopback address and lets the system choose the port. A constructor can't use
    // ASSERT, so a failure at any step leaves the port at 0 for the test to check.
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the address also leaves sin_port at 0, which asks the system for a free port. No
        // fixed number can then clash with another program.
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The calls depend on each other and run in this order, stopping at the first failure.
        // getsockname() comes last and overwrites the address with the port that was really given.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        // Set only when every step worked, and turned from network to host byte order.
        m_port = ntohs(a.sin_port);
    }
    // Also closes a socket that was opened but could not be bound or listened on, since m_fd is
    // set before those steps.
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same descriptor, and it would be closed twice.
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

// Every connection the program opens to a server that never speaks gives up
// within the statement bound, and says so in Chinese: the login, the side
// connection of a backup or restore, the client programs.
TEST(TransactionConnect, AServerThatAcceptsAndNeverSpeaksIsGivenUpWithinTheBound)
{
    // Lives to the end of the test, so the port stays open and silent for all three kinds of
    // connection.
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    using namespace std::chrono;
    // (the margin as on a quiet machine; it grows with what the machine does meanwhile)
    constexpr qint64 kBoundMs = 2000, kMarginMs = 5000;
    // Kept as an object to the end of the test, since the login and pg_dump are both measured
    // against this bound. The side connection gets its deadline passed in.
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    // Widens the allowed margin when the machine is slow. On a quiet one the limit is 2000 + 5000
    // = 7000 ms.
    const rt::test::MachineDelay delay;
    QElapsedTimer t;
    {
        Transaction tr;
        tr.DBMS = QStringLiteral("PostgreSQL");
        tr.Database = QStringLiteral("varn");
        // The port goes into the server name after a colon; the transaction has no separate field
        // for it here.
        tr.ServerName = QStringLiteral("127.0.0.1:%1").arg(silent.port());
        tr.LogID = QStringLiteral("varn");
        tr.LogPass = QStringLiteral("x");
        // One timer serves all three parts and is started afresh before each of them.
        t.start();
        EXPECT_EQ(tr.connect(), -1);
        EXPECT_LT(t.elapsed(), kBoundMs + delay.allow(kMarginMs)) << "login" << delay;
        EXPECT_TRUE(tr.SQLErrText.contains(QStringLiteral("没有应答"))) << s(tr.SQLErrText);
    }
    // The side connection and pg_dump take host and port as separate fields, while the login above
    // took them as one text.
    rt::sql::PgTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = silent.port();
    target.user = QStringLiteral("varn");
    target.password = QStringLiteral("x");
    target.database = QStringLiteral("varn");
    {
        rt::sql::SideConnection side;
        t.start();
        // The last argument is a point in time, not a length of time, so it is worked out from the
        // clock at the moment of the call.
        EXPECT_FALSE(side.open(target, QStringLiteral("varn test"), rt::sql::SideConnection::Clock::now() + milliseconds(kBoundMs)));
        EXPECT_LT(t.elapsed(), kBoundMs + delay.allow(kMarginMs)) << "side connection" << delay;
    }
    // The skip stands in the middle on purpose: the login and the side connection have been
    // checked by now, and only the last part needs pg_dump.
    if (QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty())
        GTEST_SKIP() << "pg_dump not installed";
    QTemporaryDir dir;
    t.start();
    // The limit given to runTool() is far above the bound. Ending early with timedOut still false
    // shows that pg_dump gave up by itself and was not stopped from outside.
    const rt::sql::ToolRun r = rt::sql::runTool(rt::sql::pgDumpCommand(target, dir.filePath(QStringLiteral("x.bak"))), 120000);
    EXPECT_LT(t.elapsed(), kBoundMs + delay.allow(kMarginMs)) << "pg_dump" << delay;
    EXPECT_FALSE(r.timedOut);
    // pg_dump reports in its own words; pgToolErrorText() has to turn them into the same Chinese
    // phrase that the login gives.
    EXPECT_TRUE(rt::sql::pgToolErrorText(r.err).contains(QStringLiteral("没有应答"))) << s(r.err);
}

// Login failures say in Chinese what is wrong, the server's or client
// library's words in brackets after it.
TEST(TransactionConnect, FailuresAtLoginAreSaidInChineseWithTheServersWords)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    // A wrong password shows only where the server checks passwords. The two variables stand for a
    // set-up that has such an account.
    const QString user = qEnvironmentVariable("VARN_DB_USER");
    if (user.isEmpty() || qEnvironmentVariable("VARN_TEST_PGDATABASE").isEmpty())
        GTEST_SKIP() << "no password-checked account: VARN_DB_USER / VARN_TEST_PGDATABASE not set (.ci/run makes them)";
    // want is the Chinese part of the message and library is a piece of the original words that
    // must follow in brackets.
    struct Case {
        const char *what;
        QString serverName;
        QString want, library;
    };
    // A port of 0 or less means that none is given, and the server name then goes without one.
    const QString port = server.port > 0 ? QStringLiteral(":%1").arg(server.port) : QString();
    // The second row puts port 1 after the host instead of the real port, so the host is reachable
    // but nothing is expected to answer there.
    const Case cases[] = {
        {"a wrong password", server.host + port, QStringLiteral("密码不对"), QStringLiteral("authentication failed")},
        {"a port no server listens on (a server that is down)", server.host + QStringLiteral(":1"),
         QStringLiteral("数据库服务器 %1 的端口 1 没有应答").arg(server.host), QStringLiteral("refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Transaction tr;
        tr.DBMS = QStringLiteral("PostgreSQL");
        tr.Database = QStringLiteral("varn");
        tr.ServerName = c.serverName;
        tr.LogID = user;
        tr.LogPass = QStringLiteral("not the password");
        EXPECT_EQ(tr.connect(), -1);
        // The message must open in Chinese: its first two characters are those of the wanted
        // phrase, for example 密码 from 密码不对. The full phrase is looked for separately and may come
        // later in the text.
        EXPECT_TRUE(tr.SQLErrText.startsWith(c.want.left(2))) << s(tr.SQLErrText);
        EXPECT_TRUE(tr.SQLErrText.contains(c.want)) << s(tr.SQLErrText);
        // The bracket is the full-width Chinese one, not the ASCII character.
        EXPECT_TRUE(tr.SQLErrText.contains(QStringLiteral("（")) && tr.SQLErrText.contains(c.library)) << s(tr.SQLErrText);
    }
}

namespace {
// Sets environment variables for one test and puts the old values back.
class EnvironmentFor {
public:
    // The old value has to be kept before the new one overwrites it.
    void set(const char *name, const QByteArray &value)
    {
        keep(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        keep(name);
        qunsetenv(name);
    }
    // Runs on an early return from a failed ASSERT or a skip as well, so later tests find the
    // environment as it was.
    ~EnvironmentFor()
    {
        // A variable that was not set before is removed again, not set to an empty text: the two
        // are different states to a program reading them.
        for (const auto &[name, value] : m_old)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    void keep(const char *name)
    {
        // qgetenv() gives an empty array both for an empty variable and for one that is not set,
        // so that question is asked separately and "not set" is kept as nullopt.
        m_old.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // The names are kept as bare pointers, so they must outlive this object. String literals, as
    // used here, do.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_old;
};
} // namespace

// varn.ini names the server in any letters and the start-up writes it in
// capitals; the user's password file names it as people write host names.
// The password is found either way, and a server that asks for a password
// none was found for is reported in the user's words: which server and
// account, and where the password is looked for.
TEST(TransactionConnect, NetworkPasswordFromThePasswordFileWhateverTheLetterCase)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    const QString user = qEnvironmentVariable("VARN_DB_USER");
    // Read before the variable is unset below, since the lines for the password file are built
    // from it.
    const QString password = qEnvironmentVariable("VARN_DB_PASSWORD");
    if (user.isEmpty() || password.isEmpty() || qEnvironmentVariable("VARN_TEST_PGDATABASE").isEmpty())
        GTEST_SKIP() << "no password-checked account: VARN_DB_USER / VARN_DB_PASSWORD not set (.ci/run makes them)";
    // The test reaches the server under the name localhost, and the lines for the password file
    // need a port number.
    if (server.host != QLatin1String("127.0.0.1") || server.port < 0)
        GTEST_SKIP() << "the server is not on this machine: it cannot be named localhost";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pgpass"));
    const QString port = QString::number(server.port);
    EnvironmentFor environment;
    // PGPASSFILE points the PostgreSQL client library at the test's file, so the password file of
    // whoever runs the test plays no part.
    environment.set("PGPASSFILE", QFile::encodeName(file));
    // A password from the environment would let the login succeed without the file, and the cases
    // would prove nothing. PGPORT goes too, so that the port comes from the server name.
    environment.unset("VARN_DB_PASSWORD");
    environment.unset("PGPASSWORD");
    environment.unset("PGPORT");

    // line is the one line of the password file, or null for no file. permissions are given to the
    // file, and connects says whether the login must succeed.
    struct Case {
        const char *what;
        QString line;
        QFile::Permissions permissions;
        bool connects;
    };
    // This is mode 600, the one the client library accepts for a password file.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The lines follow the client library's form host:port:database:user:password. The first and
    // the fifth hold the same text; the fifth fails because its mode is 644.
    const Case cases[] = {
        {"the host in small letters", "localhost:" + port + ":varn:" + user + ":" + password, ownerOnly, true},
        {"the host as the program writes it", "LOCALHOST:" + port + ":varn:" + user + ":" + password, ownerOnly, true},
        {"any host and port", "*:*:varn:" + user + ":" + password, ownerOnly, true},
        {"a line for another port", "localhost:1:varn:" + user + ":" + password, ownerOnly, false},
        {"a file others may read, which the client ignores too", "localhost:" + port + ":varn:" + user + ":" + password,
         ownerOnly | QFile::ReadGroup | QFile::ReadOther, false},
        {"no file", QString(), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a file, so neither the text nor the permissions of the row
        // before can decide this one.
        QFile::remove(file);
        if (!c.line.isNull()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.line.toUtf8() + '\n');
            f.close();
            // Set after the writing, and checked: if the change did not take, the row would test
            // the wrong permissions.
            ASSERT_TRUE(f.setPermissions(c.permissions));
        }
        // varn.ini: DBMS=网络, ServerName=localhost:<port>
        const ConnectSettings settings = composeSettings(QStringLiteral("网络"), "none", "none", "localhost:" + port, "nobody", "");
        // A new transaction for each row, so an error text from the row before can't be mistaken
        // for this one's.
        Transaction tr;
        tr.DBMS = settings.DBMS;
        tr.DBParm = settings.DBParm;
        if (c.connects) {
            ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
            EXPECT_EQ(count(tr, "SELECT count(*) FROM fb_kskm"), 5);
            EXPECT_EQ(tr.disconnect(), 0);
            continue;
        }
        EXPECT_EQ(tr.connect(), -1);
        const QString &text = tr.SQLErrText;
        // fe_sendauth begins the client library's own message about a missing password. The user
        // is to read the explanation below instead.
        EXPECT_FALSE(text.contains(QLatin1String("fe_sendauth"))) << s(text);
        // A file others may read holds the line already: what is wrong is
        // its permissions, and the line that mends them is given.
        const bool othersMayRead = c.permissions & QFile::ReadOther;
        // Both messages name the server and the account. For a readable file the cure is the chmod
        // line; otherwise the text names the variable, the file and a sample line to put in it,
        // with the word 密码 where the password goes.
        const QStringList parts =
            othersMayRead ? QStringList{QStringLiteral("数据库服务器 LOCALHOST 要求帐号 ") + user + QStringLiteral(" 的密码"),
                                        QStringLiteral("的权限必须是 600"), QStringLiteral("chmod 600 ") + file}
                          : QStringList{QStringLiteral("数据库服务器 LOCALHOST 要求帐号 ") + user + QStringLiteral(" 的密码"),
                                        QStringLiteral("VARN_DB_PASSWORD"), file,
                                        "LOCALHOST:" + port + ":varn:" + user + QStringLiteral(":密码")};
        for (const QString &part : parts)
            EXPECT_TRUE(text.contains(part)) << s(part) << "\nnot in\n" << s(text);
        // The sample line would mislead here: the right line is in the file already, and adding
        // another would not help.
        if (othersMayRead) {
            EXPECT_FALSE(text.contains(QStringLiteral(":密码"))) << s(text);
        }
    }
}

// ---- on both engines -------------------------------------------------------

class TransactionTest : public rt::test::EngineTest {};
// The TEST_P cases from here on run once for each engine, on a connected transaction tr(). isPg()
// tells which engine it is where the two differ.
VRT_ON_BOTH_ENGINES(TransactionTest);

TEST_P(TransactionTest, RollbackUndoesAndCommitKeeps)
{
    Transaction other;   // a second connection sees only committed work
    // Points the second transaction at the same database that tr() uses.
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
    EXPECT_FALSE(tr().AutoCommit);

    ASSERT_EQ(execute(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:a, :b)", {1, 3}), 0);
    EXPECT_EQ(tr().SQLNRows, 1);
    // Nothing here began a transaction: the INSERT opened it by itself, and it stays open until
    // commit() or rollback().
    EXPECT_TRUE(tr().inTransaction());
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM fb_bzrcq"), 1);
    EXPECT_EQ(tr().rollback(), 0);
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM fb_bzrcq"), 0);

    ASSERT_EQ(execute(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:a, :b)", {2, 4}), 0);
    EXPECT_EQ(tr().commit(), 0);
    // A rollback with no open work succeeds and does not disturb what was just committed.
    EXPECT_EQ(tr().rollback(), 0);   // nothing left to undo
    EXPECT_EQ(count(other, "SELECT bjbh FROM fb_bzrcq WHERE fzbh = 2"), 4);
}

// AutoCommit looks like a plain field, but assigning to it acts at once. Turning it on commits
// what is pending, which the second connection can see without any call to commit().
TEST_P(TransactionTest, SwitchingAutoCommitOnCommitsPendingWork)
{
    Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);

    ASSERT_EQ(execute(tr(), "UPDATE fb_bjs SET bjs = :n", {9}), 0);
    tr().AutoCommit = true;   // as the clear-data window does around each DELETE
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(count(other, "SELECT bjs FROM fb_bjs"), 9);

    // With AutoCommit on every statement commits by itself.
    ASSERT_EQ(executeImmediate(tr(), "DELETE FROM fb_kskm WHERE bh = 5;"), 0);
    // Returns 0 but can't bring the row back, as the DELETE was committed already: 5 seeded rows
    // less 1 leaves 4.
    EXPECT_EQ(tr().rollback(), 0);
    EXPECT_EQ(count(other, "SELECT count(*) FROM fb_kskm"), 4);

    // With AutoCommit off, statements open a transaction again. The DELETE of bh = 4 is therefore
    // undone and the count stays at 4.
    tr().AutoCommit = false;
    ASSERT_EQ(execute(tr(), "DELETE FROM fb_kskm WHERE bh = 4"), 0);
    EXPECT_EQ(tr().rollback(), 0);
    EXPECT_EQ(count(other, "SELECT count(*) FROM fb_kskm"), 4);
}

TEST_P(TransactionTest, DisconnectCommitsPendingWorkAndASecondIsHarmless)
{
    ASSERT_EQ(execute(tr(), "UPDATE fb_bjs SET bjs = :n", {6}), 0);
    // disconnect() commits here and does not roll back; the 6 read after the new connect() depends
    // on it.
    EXPECT_EQ(tr().disconnect(), 0);
    EXPECT_FALSE(tr().isConnected());
    // The second call finds nothing to close, and it must count as a success and leave SQLCode at
    // 0.
    EXPECT_EQ(tr().disconnect(), 0);
    EXPECT_EQ(tr().SQLCode, 0);
    ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(count(tr(), "SELECT bjs FROM fb_bjs"), 6);
    // Connecting while connected is refused, but the refusal must not close the connection that is
    // there.
    EXPECT_EQ(tr().connect(), -1);   // already connected
    EXPECT_TRUE(tr().isConnected());
}

// A statement the database refuses leaves the rest of the open transaction
// as it was (PostgreSQL would otherwise refuse everything until ROLLBACK).
TEST_P(TransactionTest, AFailedStatementKeepsTheTransaction)
{
    ASSERT_EQ(execute(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:a, :b)", {1, 1}), 0);
    // Repeats fzbh 1, which the row before has taken, so the database refuses it. That first row
    // is not committed yet and must survive.
    EXPECT_EQ(execute(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:a, :b)", {1, 2}), -1);
    EXPECT_FALSE(tr().SQLErrText.isEmpty());
    EXPECT_NE(tr().SQLDBCode, 0);
    QSqlQuery bad(tr().database());
    // This statement fails while being prepared, another way into the error handling than the
    // failing INSERT above.
    EXPECT_FALSE(tr().prepare(bad, QStringLiteral("SELECT nosuchcolumn FROM fb_bzrcq")));
    EXPECT_EQ(tr().SQLCode, -1);
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM fb_bzrcq"), 1);
    // A SELECT that fails while it runs (SQLite answers NULL instead).
    QVariant v;
    // The one row has bjbh 1, so this divides 1 by 0. PostgreSQL raises an error, while SQLite
    // answers NULL, which counts as success.
    EXPECT_EQ(selectInto(tr(), "SELECT 1 / (bjbh - 1) FROM fb_bzrcq", {}, {v}), isPg() ? -1 : 0);
    ASSERT_EQ(execute(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:a, :b)", {2, 2}), 0) << s(tr().SQLErrText);
    ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM fb_bzrcq"), 2);
    // Still the value of the first INSERT: the refused one with bjbh 2 changed nothing.
    EXPECT_EQ(count(tr(), "SELECT bjbh FROM fb_bzrcq WHERE fzbh = 1"), 1);
}

// A statement of a list's update runs on the embedded engine's own
// statement: every kind of value must be stored exactly as the driver
// stores it, and each run is logged and counted as exec() does.
TEST_P(TransactionTest, AStatementStoresEveryValueAsTheDriverDoes)
{
    if (isPg())
        GTEST_SKIP() << "on PostgreSQL a statement runs through the driver itself";
    // The column v has no declared type, so SQLite keeps a value in the form in which it was
    // bound. A wrong choice of binding then shows up and is not converted away.
    ASSERT_TRUE(QSqlQuery(tr().database()).exec(QStringLiteral("CREATE TABLE st_value (way integer, k integer, v)")));
    // A value's place in this list is stored as k, so a difference in the comparison leads
    // straight to the value that caused it.
    const QVariantList values{QStringLiteral("文字 'x'"),
                              QString(),
                              QVariant(QMetaType::fromType<QString>()),
                              7,
                              QVariant::fromValue<qlonglong>(qlonglong(1) << 40),
                              2.25,
                              true,
                              5u,
                              QDate(2024, 9, 1),
                              QDate(),
                              QDateTime(QDate(2024, 9, 1), QTime(8, 30, 15, 250)),
                              QTime(7, 5, 3, 9),
                              QByteArray("\x01\x02", 2),
                              QVariant(),
                              // texts of every width of character, empty, a
                              // NUL inside, and lone surrogates (no valid UTF-16)
                              QString(QLatin1String("")),
                              QStringLiteral("ab😀é中"),
                              QString(QStringLiteral("a\0b")),
                              QString(QChar(0xD800)),
                              QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"),
                              QString(5000, QChar(u'学'))};
    const QString insert = QStringLiteral("INSERT INTO st_value (way, k, v) VALUES (?, ?, ?)");
    // Switched on after the table was made, so that the log holds the runs of the loop and nothing
    // else.
    rt::test::setSqlLogging(true);
    // Rows written through st are marked way 1. Those written through the driver's QSqlQuery with
    // the same text are marked way 2.
    Transaction::Statement st(tr());
    ASSERT_TRUE(st.prepare(insert)) << s(tr().SQLErrText);
    QSqlQuery q(tr().database());
    ASSERT_TRUE(tr().prepare(q, insert));
    for (int k = 0; k < values.size(); ++k) {
        ASSERT_TRUE(st.exec({1, k, values[k]})) << k << ": " << s(tr().SQLErrText);
        EXPECT_EQ(tr().SQLNRows, 1);
        q.bindValue(0, 2);
        q.bindValue(1, k);
        q.bindValue(2, values[k]);
        ASSERT_TRUE(tr().exec(q)) << k << ": " << s(tr().SQLErrText);
    }
    // Two runs for each value, so 20 values give 40 entries. Preparing the two statements adds
    // none.
    EXPECT_EQ(rt::test::sqlLog().size(), 2 * values.size());
    // The first entry is the run through st with k = 0, and the third of its bound values is v.
    EXPECT_EQ(rt::test::sqlLog().first().values.value(2), values[0]);
    // Lists the rows of one way for comparison. typeof shows how SQLite holds the value, quote its
    // content, and hex the bytes, including those after a NUL inside a text.
    auto stored = [&](int way) {
        QStringList out;
        QSqlQuery r(tr().database());
        r.exec(QStringLiteral("SELECT k, typeof(v), quote(v), hex(v) FROM st_value WHERE way = %1 ORDER BY k").arg(way));
        while (r.next())
            out << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString() + u' ' + r.value(3).toString();
        return out;
    };
    EXPECT_EQ(stored(1), stored(2));
    // If the query in stored() failed, both lists would be empty and equal; the size rules that
    // out.
    EXPECT_EQ(stored(1).size(), values.size());

    // A refused run: the database's text and code, the transaction goes on.
    ASSERT_TRUE(QSqlQuery(tr().database()).exec(QStringLiteral("CREATE UNIQUE INDEX st_once ON st_value (way, k)")));
    // The pair way 1, k 0 is in the table already, so the new index refuses it.
    EXPECT_FALSE(st.exec({1, 0, 1}));
    EXPECT_EQ(tr().SQLCode, -1);
    EXPECT_NE(tr().SQLDBCode, 0);
    EXPECT_TRUE(tr().SQLErrText.contains(QLatin1String("UNIQUE"))) << s(tr().SQLErrText);
    // The next statement whose text holds st_value is to fail with code 77, and st must report
    // such a failure as it reports a real one.
    rt::test::failNextSql(QStringLiteral("st_value"), 77, QStringLiteral("injected"));
    EXPECT_FALSE(st.exec({1, 99, 1}));
    EXPECT_EQ(tr().SQLDBCode, 77);
    // The same prepared statement still works after a refused and an injected failure. It adds the
    // one row that makes the total 2 * 20 + 1 = 41.
    ASSERT_TRUE(st.exec({3, 0, 1})) << s(tr().SQLErrText);
    ASSERT_EQ(tr().commit(), 0);
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM st_value"), 2 * values.size() + 1);
    Transaction::Statement bad(tr());
    EXPECT_FALSE(bad.prepare(QStringLiteral("INSERT INTO no_such_table (a) VALUES (?)")));
    EXPECT_EQ(tr().SQLCode, -1);
}

// Rows sent by COPY store every value as an INSERT binding it stores it:
// texts with the characters COPY escapes, whole numbers of every width, the
// same numbers again and again; a row with a value that has no text there
// is refused and leaves the rows before it as they were.
TEST_P(TransactionTest, RowsByCopyStoreEveryValueAsABoundInsertDoes)
{
    if (!isPg())
        GTEST_SKIP() << "only PostgreSQL takes rows by COPY";
    // The numeric(12,2) column takes two decimals, so numbers given as doubles must come out with
    // the same rounding both ways.
    ASSERT_TRUE(QSqlQuery(tr().database())
                    .exec(QStringLiteral("CREATE TABLE cp_value (way integer, k integer, t text, i bigint, d double precision, "
                                         "n numeric(12,2))")));
    // A precondition of the rest: if this connection could not take rows by COPY, the comparison
    // would have nothing to test.
    ASSERT_TRUE(tr().canCopyRows());
    using Row = std::vector<QVariant>;
    // A row holds t, i, d and n in that order. Tab, backslash, newline and carriage return have a
    // meaning in COPY's text form; a null text, an empty text and typed nulls must stay apart as a
    // bound INSERT keeps them.
    std::vector<Row> rows{
        {QStringLiteral("a\tb\\c\nd\re 'q'"), 7, 2.5, 89.99},
        {QStringLiteral("文字😀") + QChar(0xD800), QVariant::fromValue<qlonglong>(-(qlonglong(1) << 40)), 0.1, 0.1},
        {QString(), QVariant::fromValue<qulonglong>(qulonglong(1) << 50), 2.5, 89.99},
        {QStringLiteral(""), QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<double>()), -12.5},
        {QStringLiteral("x"), short(-3), 1234567.875, 0.1},
    };
    // The divisors make names and numbers repeat in different rhythms. For k = 100 the row is
    // 第10中学, 100, 15 / 4 = 3.75 and 100 / 100 = 1.
    for (int k = 0; k < 200; ++k)
        rows.push_back({QStringLiteral("第%1中学").arg(k % 30), k, (k % 17) / 4.0, (k % 101) / 100.0});
    Transaction::CopyRows copy(tr());
    std::vector<const QVariant *> values;
    std::vector<QVariant> numbered;
    // Two numbers for each row, 410 for the 205 rows, so the vector does not move its elements
    // while they are pointed to.
    numbered.reserve(rows.size() * 2);
    for (size_t k = 0; k < rows.size(); ++k) {
        numbered.push_back(1);
        numbered.push_back(int(k));
        // The pointers stand in the order way, k, t, i, d, n, which is the order of the column
        // names given to copyRows() and of the INSERT.
        values = {&numbered[numbered.size() - 2], &numbered.back()};
        for (const QVariant &v : rows[k])
            values.push_back(&v);
        ASSERT_TRUE(copy.append(values)) << k;
    }
    // a number without a plain text there: the row is refused, every time
    const QByteArray before = copy.data();
    // 1e300 stands fifth in the row below, after four values that are fine. A refusal must
    // therefore also take back what was already written for that row.
    const QVariant one(1), huge(1e300), text(QStringLiteral("y"));
    for (int again = 0; again < 2; ++again) {
        EXPECT_FALSE(copy.append({&one, &one, &text, &one, &huge, &one}));
        EXPECT_EQ(copy.data(), before);
    }
    // The two refused rows are not counted.
    EXPECT_EQ(copy.rows(), long(rows.size()));
    ASSERT_TRUE(tr().copyRows(QStringLiteral("cp_value"), {QStringLiteral("way"), QStringLiteral("k"), QStringLiteral("t"),
                                                           QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("n")},
                              copy))
        << s(tr().SQLErrText);
    // The same rows once more as bound INSERTs, marked way 2. They are the measure for what COPY
    // stored.
    Transaction::Statement insert(tr());
    ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO cp_value (way, k, t, i, d, n) VALUES (?, ?, ?, ?, ?, ?)")));
    for (size_t k = 0; k < rows.size(); ++k) {
        const QVariant two(2), number = int(k);
        values = {&two, &number};
        for (const QVariant &v : rows[k])
            values.push_back(&v);
        ASSERT_TRUE(insert.exec(values)) << k << ": " << s(tr().SQLErrText);
    }
    // Everything is read as text, and NULL is turned into a visible word. Otherwise a null and an
    // empty text would look the same and a mix-up would go unseen.
    auto stored = [&](int way) {
        QStringList out;
        QSqlQuery r(tr().database());
        r.exec(QStringLiteral("SELECT k, coalesce(t, '<null>'), coalesce(i::text, '<null>'), coalesce(d::text, '<null>'), "
                              "coalesce(n::text, '<null>') FROM cp_value WHERE way = %1 ORDER BY k")
                   .arg(way));
        while (r.next())
            out << QStringList{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                               r.value(4).toString()}
                       .join(u'|');
        return out;
    };
    EXPECT_EQ(stored(1), stored(2));
    EXPECT_EQ(stored(1).size(), qsizetype(rows.size()));
    ASSERT_EQ(tr().rollback(), 0);
}

TEST_P(TransactionTest, StatementLogAndInjectedFailures)
{
    rt::test::setSqlLogging(true);
    // No row has this user name, and an UPDATE that matches nothing gives 100, which is neither
    // success (0) nor an error (-1).
    ASSERT_EQ(execute(tr(), "UPDATE sys_user SET password = :ls_password WHERE username = :gs_username", {"h", "admin"}),
              100);
    // Matched without regard to letter case: "update FB_BJS" catches the statement written as
    // UPDATE fb_bjs.
    rt::test::failNextSql(QStringLiteral("update FB_BJS"), 911, QStringLiteral("database busy"));
    EXPECT_EQ(execute(tr(), "UPDATE fb_bjs SET bjs = :gl_bjs", {5}), -1);
    EXPECT_EQ(tr().SQLDBCode, 911);
    EXPECT_EQ(s(tr().SQLErrText), "database busy");
    EXPECT_EQ(rt::test::pendingSqlFailures(), 0);
    EXPECT_EQ(execute(tr(), "UPDATE fb_bjs SET bjs = :gl_bjs", {5}), 0);   // used once only
    EXPECT_EQ(tr().SQLNRows, 1);

    // Taken before the last SELECT. The three entries are the UPDATE without a match, the injected
    // failure and the repeated UPDATE, so a failure is logged as well.
    const auto log = rt::test::sqlLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(s(log[0].sql), "UPDATE sys_user SET password = :ls_password WHERE username = :gs_username");
    EXPECT_EQ(log[0].values, (QVariantList{"h", "admin"}));
    EXPECT_EQ(log[0].sqlCode, 100);
    EXPECT_EQ(log[1].sqlCode, -1);
    EXPECT_EQ(log[2].values, (QVariantList{5}));
    EXPECT_EQ(log[2].sqlCode, 0);
    // The injected failure never reached the database.
    EXPECT_EQ(count(tr(), "SELECT bjs FROM fb_bjs"), 5);
}

TEST_P(TransactionTest, DescribeSelectWithoutFetching)
{
    // The wanted name, table and type of one column. The types are the same words on both engines,
    // whatever each calls them itself.
    struct Col {
        const char *name, *table, *type;
    };
    struct Case {
        QString select;
        std::vector<Col> cols;
    };
    // The second text has a placeholder without a value and a semicolon at its end, and the third
    // leaves a space there. Describing must cope with each without running the query.
    const Case cases[] = {
        {"SELECT fb_xsxx.bh, fb_xsxx.name, fb_xsxx.zcj, fb_xsxx.sex FROM fb_xsxx",
         {{"bh", "fb_xsxx", "long"}, {"name", "fb_xsxx", "char(30)"}, {"zcj", "fb_xsxx", "decimal(2)"}, {"sex", "fb_xsxx", "long"}}},
        {"SELECT username, module, describe FROM sys_user WHERE username = :ls_name;",
         {{"username", "sys_user", "char(30)"}, {"module", "sys_user", "char(32766)"}, {"describe", "sys_user", "char(255)"}}},
        {"SELECT DISTINCT fb_xsxx.name FROM fb_xsxx WHERE fb_xsxx.sex = 1 ", {{"name", "fb_xsxx", "char(30)"}}},
        {"select pbt_tnam, pbd_fitl from pbcattbl order by pbt_tnam",
         {{"pbt_tnam", "pbcattbl", "char(129)"}, {"pbd_fitl", "pbcattbl", "char(1)"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.select));
        QList<Transaction::ColumnInfo> cols;
        QString error;
        ASSERT_TRUE(tr().describeSelect(c.select, cols, error)) << s(error);
        // An ASSERT, because the loop below uses the wanted columns' indexes on the list that was
        // returned.
        ASSERT_EQ(size_t(cols.size()), c.cols.size());
        for (size_t i = 0; i < c.cols.size(); ++i) {
            EXPECT_EQ(s(cols[i].name), c.cols[i].name);
            EXPECT_EQ(s(cols[i].table), c.cols[i].table);
            EXPECT_EQ(s(cols[i].type), c.cols[i].type);
        }
    }
    // A computed column has no table.
    QList<Transaction::ColumnInfo> cols;
    QString error;
    ASSERT_TRUE(tr().describeSelect("SELECT count(*) AS n FROM fb_kskm", cols, error)) << s(error);
    ASSERT_EQ(cols.size(), 1);
    EXPECT_EQ(s(cols[0].name), "n");
    EXPECT_EQ(s(cols[0].table), "");
    EXPECT_EQ(s(cols[0].type), "long");
}

TEST_P(TransactionTest, DescribeSelectRefusesAndKeepsTheTransaction)
{
    // Leaves work pending, so that the refusals below happen inside an open transaction; the 8
    // must still be there to commit.
    ASSERT_EQ(execute(tr(), "UPDATE fb_bjs SET bjs = :n", {8}), 0);
    // An unknown column, an unknown table, a statement that is no SELECT, a misspelt keyword and
    // no text at all. Each must give an error text and no columns.
    const QString bad[] = {"SELECT nosuch FROM fb_xsxx", "SELECT * FROM nosuchtable", "DELETE FROM fb_kskm",
                           "SELEC bh FROM fb_xsxx", ""};
    for (const QString &sql : bad) {
        SCOPED_TRACE(s(sql));
        QList<Transaction::ColumnInfo> cols;
        QString error;
        EXPECT_FALSE(tr().describeSelect(sql, cols, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(cols.isEmpty());
    }
    // The DELETE in the list was refused, not carried out: the five seeded rows are still there.
    EXPECT_EQ(count(tr(), "SELECT count(*) FROM fb_kskm"), 5);
    ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(count(tr(), "SELECT bjs FROM fb_bjs"), 8);
}

// Generated SQL quotes its identifiers, so column names that look like
// keywords work on every engine.
TEST_P(TransactionTest, KeywordLikeColumnNamesInGeneratedSql)
{
    struct Case {
        QString table, key, column;
        QVariant keyValue, value;
    };
    // The last two rows use key 2, as they mean the same tables as sys_sort and sys_code above.
    // PostgreSQL takes a quoted name letter by letter, so quoteIdentifier() has to make "SYS_SORT"
    // reach the table sys_sort.
    const Case cases[] = {
        {"sys_menu", "bh", "show", 100, "T"},
        {"sys_user", "username", "describe", "u1", "描述 'x'"},
        {"sys_user", "username", "password", "u2", "cGFzcw=="},
        {"sys_sort", "xh", "sort", 1, "D"},
        {"sys_code", "bh", "name", 1, "城镇"},
        {"fb_xsxx", "bh", "class", 1, 3},
        // Names written in upper or mixed case, as definitions may hold them.
        {"SYS_SORT", "XH", "SORT", 2, "A"},
        {"Sys_Code", "Bh", "Name", 2, "x"},
    };
    const auto q = [&](const QString &n) { return tr().quoteIdentifier(n); };
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.table + "." + c.column));
        // For the first row this gives INSERT INTO "sys_menu" ("bh", "show") VALUES (:k, :v).
        const QString insert = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (:k, :v)").arg(q(c.table), q(c.key), q(c.column));
        ASSERT_EQ(execute(tr(), insert, {c.keyValue, c.value}), 0) << s(tr().SQLErrText);
        // The value comes before the key in this text, so the two parameters change places
        // compared with the INSERT.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = :v WHERE %3 = :k").arg(q(c.table), q(c.column), q(c.key));
        ASSERT_EQ(execute(tr(), update, {c.value, c.keyValue}), 0) << s(tr().SQLErrText);
        QVariant back;
        const QString select = QStringLiteral("SELECT %1.%2 FROM %1 WHERE %1.%3 = :k").arg(q(c.table), q(c.column), q(c.key));
        ASSERT_EQ(selectInto(tr(), select, {c.keyValue}, {back}), 0) << s(tr().SQLErrText);
        // Compared as text, since the engines may hand a number back in different types.
        EXPECT_EQ(s(back.toString()), s(c.value.toString()));
    }
    // The system's own texts name them without quotes.
    Cursor cur(tr(), "SELECT groupname , itemname , images , iconid , objectname , objecttype , parm , dwname "
                     "FROM sys_menu WHERE show ='T' ORDER BY bh ASC");
    // Here show stands without quotes and must be accepted as a column name too.
    EXPECT_EQ(cur.open(), 0) << s(tr().SQLErrText);
    QString quoted = q(QStringLiteral("show"));
    // Checks the quoting itself, as the statements above would also pass for a name that was left
    // unquoted and happened to be accepted.
    EXPECT_TRUE(quoted.startsWith(u'"') && quoted.endsWith(u'"')) << s(quoted);
}
