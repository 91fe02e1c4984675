/*
 * Prepares what a window benchmark runs against: an application that needs no screen, a scratch
 * database with generated students, and the student list opened on it. A Register gives two ways
 * into one database: m_plain, which fill() and the baselines use, and sqlca, which
 * connectProgram() connects for the program's own code. The rows have to be stored before
 * openStudentList() reads them, and sqlca connected before that. sqlca and the login globals
 * belong to the whole process, so a later connectProgram() takes them over from an earlier one.
 */
#include "bench/bench_support.h"

// The student register, the list and memory figures of the window benchmarks.

#include "session/session.h"
#include "session/uo_function.h"
#include "students/uo_varn_xsxx.h"
#include "runtime/sql/embedded.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>

namespace bench {

namespace {

// Runs inside m_app's initializer, so the variable is set before QApplication picks its platform.
// It hands argc back by reference because QApplication keeps that reference for its whole life.
int &offscreen(int &argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

Program::Program(int &argc, char **argv) : m_app(offscreen(argc), argv)
{
    rt::test::setActive(true);
    rt::test::setStrict(false);
}

QString Program::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    // WriteOnly truncates, so a second call with the same name replaces the first file's content.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return QString();
    }
    return path;
}

std::unique_ptr<Program> openProgram(int &argc, char **argv) { return std::make_unique<Program>(argc, argv); }

void logIn(long classes)
{
    // Made once and kept, so repeated logins go on with the same object and only the plain globals
    // below change.
    if (!uo_fun)
        uo_fun = new uo_function;
    gs_inc = QStringLiteral("Morvel");
    gs_userstatus = QStringLiteral("超级用户");
    gl_bjs = classes;
}

rt::Window *openFrame()
{
    auto *frame = new rt::Window;
    frame->resize(5200, 3000);
    rt::open(frame);
    return frame;
}

uo_varn_xsxx *openStudentList(rt::Window *frame)
{
    rt::UserObject *uo = nullptr;
    rt::openUserObject(frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1);
    // The cast answers null for a null pointer as well, so one test covers an object that was not
    // created and one of another class.
    auto *list = qobject_cast<uo_varn_xsxx *>(uo);
    if (!list) {
        std::fprintf(stderr, "uo_varn_xsxx is not registered\n");
        return nullptr;
    }
    list->resize(4900, 2900);
    list->of_resize();
    list->of_initialize(QStringLiteral("dw_varn_xsxx"), QString());
    // Handles the events already queued by the steps above before returning, so their cost falls
    // within a caller's timing of this function.
    QCoreApplication::processEvents();
    return list;
}

namespace {

// Numbers the connection names (bench_plain_1, bench_plain_2): Qt replaces an existing connection
// when a name is used again.
int g_registers = 0;

} // namespace

// Ends in one of three states: skipped (m_ok false, m_error empty), failed (m_error set) or ready
// (m_ok true). available() tells them apart.
Register::Register(rt::Transaction::Engine engine)
    : m_db(std::make_unique<rt::test::ScratchDatabase>(engine)),
      m_connection(QStringLiteral("bench_plain_%1").arg(++g_registers))
{
    if (!m_db->skipReason().isEmpty())
        return;
    if (!m_db->ok()) {
        m_error = m_db->error();
        return;
    }
    // The baselines have a connection of their own to the same database.
    m_db->transaction().disconnect();
    if (engine == rt::Transaction::Engine::SQLite) {
        m_plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    } else {
        rt::test::PgServer server;
        QString reason;
        rt::test::testPgServer(server, reason);
        m_plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        m_plain.setHostName(server.host);
        // Without a positive port the driver's default stays in force.
        if (server.port > 0)
            m_plain.setPort(server.port);
        m_plain.setUserName(server.user);
    }
    m_plain.setDatabaseName(m_db->name());
    if (!m_plain.open()) {
        m_error = m_plain.lastError().text();
        return;
    }
    m_ok = true;
}

Register::~Register()
{
    // Both connections are closed here, in the body, because m_db is destroyed only after it.
    if (sqlca.isConnected())
        sqlca.disconnect();
    m_plain.close();
    // removeDatabase() wants no QSqlDatabase of that name left in use, so the member is emptied
    // first. Copies of plain() and queries on it must be gone by then too.
    m_plain = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// The DELETE and the inserts share one transaction, so a failed statement rolls back to the rows
// that were there before. With n at 0 the table just ends up empty.
bool Register::fill(int n, int classes)
{
    const QStringList &family = bench::familyNames();
    const QStringList &given = bench::givenNames();
    const QString columns = QStringLiteral("bh, ksh, name, sex, zcj, cj1, cj2, cj3, cj4, cj5, tj1, tj2, tj3, tj4, tj5, byxx, lxdh, zdbj");
    // Must equal the number of names in `columns`, and the values in `v` must be appended in that
    // same order: 3 + sex + total + 5 scores + 5 conditions + 3 = 18.
    constexpr int kFields = 18;
    constexpr int kChunk = 50;   // rows a statement
    // The fixed seed makes the rows repeatable; adding, dropping or moving a draw changes the
    // students that follow.
    QRandomGenerator rnd(20240901);
    if (!m_plain.transaction()) {
        m_error = m_plain.lastError().text();
        return false;
    }
    QSqlQuery q(m_plain);
    if (!q.exec(QStringLiteral("DELETE FROM fb_xsxx"))) {
        m_error = q.lastError().text();
        m_plain.rollback();
        return false;
    }
    QString row = QStringLiteral("(?");
    for (int c = 1; c < kFields; ++c)
        row += QStringLiteral(", ?");
    row += u')';
    auto prepareFor = [&](QSqlQuery &ins, int rows) {
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << row;
        return ins.prepare(QStringLiteral("INSERT INTO fb_xsxx (") + columns + QStringLiteral(") VALUES ") +
                           values.join(QStringLiteral(", ")));
    };
    QSqlQuery full(m_plain);
    prepareFor(full, kChunk);
    for (int first = 1; first <= n; first += kChunk) {
        // With n = 120 the chunks start at 1, 51 and 101 and hold 50, 50 and 20 rows. The short
        // one needs its own statement because the number of placeholders differs; whole chunks
        // reuse `full`.
        const int rows = std::min(kChunk, n - first + 1);
        QSqlQuery part(m_plain);
        QSqlQuery &ins = rows == kChunk ? full : part;
        if (rows != kChunk)
            prepareFor(part, rows);
        // Runs on across the rows of a chunk, 0 to 899 for a full one, since the placeholders are
        // bound by position.
        int at = 0;
        for (int i = first; i < first + rows; ++i) {
            QVariantList v{i, 20240000 + i, family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())]};
            // Of the values 0 to 99, 0 gives a NULL, the 50 odd ones give 1 and the other 49 give
            // 0.
            const int s = rnd.bounded(0, 100);
            v << (s == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(s % 2));
            double total = 0;
            QVariantList cj;
            for (int k = 0; k < 5; ++k) {
                const double x = double(rnd.bounded(0, 10001)) / 100.0;
                total += x;
                cj << x;
            }
            // Totals are stored with their two places, as the list keeps them.
            v << std::round(total * 100) / 100 << cj;
            for (int k = 0; k < 5; ++k)
                v << rnd.bounded(0, 6);
            v << QStringLiteral("第%1中学").arg(rnd.bounded(1, 30)) << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999));
            // The upper bound is exclusive, hence classes + 1; classes has to be at least 1 for
            // the range to hold anything.
            v << (rnd.bounded(0, 200) == 0 ? QVariant(rnd.bounded(1, classes + 1)) : QVariant(QMetaType::fromType<int>()));
            for (const QVariant &x : v)
                ins.bindValue(at++, x);
        }
        if (!ins.exec()) {
            m_error = ins.lastError().text();
            m_plain.rollback();
            return false;
        }
    }
    if (!m_plain.commit()) {
        m_error = m_plain.lastError().text();
        return false;
    }
    return true;
}

bool Register::connectProgram(long classes)
{
    if (sqlca.isConnected())
        sqlca.disconnect();
    m_db->configure(sqlca);
    if (sqlca.connect() != 0) {
        m_error = sqlca.SQLErrText;
        return false;
    }
    sqlca.AutoCommit = false;
    // (the division reads the class count stored)
    if (rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_bjs SET bjs = :n"), {qlonglong(classes)}) == -1 || sqlca.commit() != 0) {
        m_error = sqlca.SQLErrText;
        return false;
    }
    logIn(classes);
    return true;
}

bool available(const Register &r)
{
    // Asked first: a skipped register is not ok() either and would otherwise be printed as FAILED.
    if (!r.skipReason().isEmpty()) {
        std::printf("%s: skipped, %s\n", r.name(), qPrintable(r.skipReason()));
        return false;
    }
    if (!r.ok()) {
        std::printf("%s: FAILED, no database: %s\n", r.name(), qPrintable(r.error()));
        return false;
    }
    return true;
}

} // namespace bench
