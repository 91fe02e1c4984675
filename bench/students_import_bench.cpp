// The student list's import and save (uo_varn_xsxx::ue_import and
// ue_save, the list's own code, run as its commands run them) of a text
// file of 100,000 students, against the database client's own import of the
// same file: the sqlite3 client's .import (read into a table of the file's
// 24 columns, then moved into the student table in one statement), and on
// PostgreSQL (when VARN_TEST_PG* name a server) psql's \copy likewise in one
// transaction. Client and list alternate on fresh databases, pair by pair;
// a ratio is the median of the pairs' ratios. Also the peak memory the list
// adds, and on PostgreSQL the save alone against a prepared INSERT loop of
// the file's rows in one transaction.
//
//   bench_students_import_bench [students] [pairs]
#include "bench/bench_support.h"
#include "bench/import_bench_support.h"
#include "controls/uo_dwsort.h"
#include "runtime/core/registry.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace importbench;

namespace {

// kB of this process: the resident size now, or its peak since the last reset.
long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

long storedCount(const QString &dbFile)
{
    QSqlDatabase sdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    sdb.setDatabaseName(dbFile);
    long n = -1;
    if (sdb.open()) {
        QSqlQuery q(sdb);
        if (q.exec(QStringLiteral("SELECT count(*), count(DISTINCT bh) FROM fb_xsxx WHERE name IS NOT NULL AND ksh > 0")) && q.next())
            n = q.value(0).toLongLong() == q.value(1).toLongLong() ? q.value(0).toLongLong() : -2;
        q.finish();
        sdb.close();
    }
    sdb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

// The file's rows inserted by one prepared INSERT in a loop, in one
// transaction, into the PostgreSQL database `db`; empty fields null.
// Answers the milliseconds, -1 on failure.
double preparedLoop(const rt::test::ScratchDatabase &db, const QString &path)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        return -1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    std::vector<QStringList> rows;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            rows.push_back(QString::fromUtf8(line.chopped(line.endsWith('\r') ? 1 : 0)).split(u'\t'));
    double took = -1;
    {
        QSqlDatabase sdb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("plain"));
        sdb.setHostName(server.host);
        sdb.setPort(server.port);
        sdb.setUserName(server.user);
        sdb.setDatabaseName(db.name());
        if (sdb.open()) {
            QStringList names, marks;
            for (const char *c : kColumns) {
                names << QString::fromLatin1(c);
                marks << QStringLiteral("?");
            }
            {
                QElapsedTimer t;
                t.start();
                sdb.transaction();
                QSqlQuery q(sdb);
                bool ok = q.prepare(QStringLiteral("INSERT INTO fb_xsxx (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                    marks.join(QStringLiteral(", ")) + u')');
                for (size_t r = 0; r < rows.size() && ok; ++r) {
                    for (int c = 0; c < int(names.size()); ++c) {
                        const QString v = rows[r].value(c);
                        q.bindValue(c, v.isEmpty() ? QVariant() : QVariant(v));
                    }
                    ok = q.exec();
                }
                if (ok && sdb.commit())
                    took = ms(t);
                else
                    std::fprintf(stderr, "prepared loop: %s\n", qPrintable(q.lastError().text()));
            }
            sdb.close();
        }
        sdb = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    return took;
}

// Students stored with a name and an examination number, each with a number
// of its own, read through the database's own connection; -2 when numbers
// repeat.
long storedCount(rt::test::ScratchDatabase &db)
{
    QVariant all, distinct;
    if (rt::sql::selectInto(db.transaction(), QStringLiteral("SELECT count(*), count(DISTINCT bh) FROM fb_xsxx WHERE name IS NOT NULL AND ksh > 0"), {},
                            {all, distinct}) == -1)
        return -1;
    db.transaction().rollback();
    return all.toLongLong() == distinct.toLongLong() ? long(all.toLongLong()) : -2;
}

struct ListRun {
    double import = 0;
    double save = 0;
    long peakKb = 0;
    bool ok = false;
};

// Students stored with a name and an examination number, each with a number
// of its own, on either engine.
long stored(rt::test::ScratchDatabase &db)
{
    return db.engine() == rt::Transaction::Engine::SQLite ? storedCount(db.name()) : storedCount(db);
}

// The list's import of the file and its save into the database `database`
// of `engine` (its students counted afterwards by whoever holds it).
ListRun listImportSave(rt::Transaction::Engine engine, const QString &database, rt::Window *frame, const QString &path, int n)
{
    ListRun r;
    rt::test::ScratchDatabase::configure(sqlca, engine, database);
    if (sqlca.connect() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return r;
    }
    sqlca.AutoCommit = false;
    auto *list = bench::openStudentList(frame);
    if (!list)
        return r;
    const long before = statusKb("VmRSS");
    resetPeak();
    rt::test::clearMessageBoxes();
    rt::test::answerFileDialog(path);
    QElapsedTimer t;
    t.start();
    list->ue_import();
    QCoreApplication::processEvents();
    r.import = ms(t);
    const bool imported = list->dw_1->rowCount() == n && !rt::test::messageBoxes().empty() &&
                          rt::test::messageBoxes().back().text == QStringLiteral("成功导入 %1 名学生!!!").arg(n);
    t.restart();
    const int saved = list->ue_save();
    r.save = ms(t);
    r.peakKb = statusKb("VmHWM") - before;
    r.ok = imported && saved == 1;
    if (!r.ok)
        std::printf("imported %d (%s), saved %d: %s\n", int(imported),
                    rt::test::messageBoxes().empty() ? "no message" : qPrintable(rt::test::messageBoxes().back().text), saved,
                    qPrintable(sqlca.SQLErrText));
    list->dw_1->resetUpdate();
    rt::closeUserObject(frame, list);
    sqlca.disconnect();
    return r;
}

ListRun listImportSave(rt::test::ScratchDatabase &db, rt::Window *frame, const QString &path, int n)
{
    ListRun r = listImportSave(db.engine(), db.name(), frame, path, n);
    const long count = stored(db);
    if (r.ok && count != n)
        std::printf("stored %ld of %d students\n", count, n);
    r.ok = r.ok && count == n;
    return r;
}

// The child: the list's first import and save in a fresh process, into the
// database another process made: "first <import ms> <save ms>".
int firstImport(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    if (argc < 6)
        return 2;
    const rt::Transaction::Engine engine =
        qstrcmp(argv[2], "PostgreSQL") == 0 ? rt::Transaction::Engine::PostgreSQL : rt::Transaction::Engine::SQLite;
    bench::logIn(8);
    auto *frame = bench::openFrame();
    const ListRun r = listImportSave(engine, QString::fromLocal8Bit(argv[3]), frame, QString::fromLocal8Bit(argv[4]), atoi(argv[5]));
    rt::closeWindow(frame);
    std::printf("first %.3f %.3f\n", r.import, r.save);
    return r.ok ? 0 : 1;
}

// The list's first import and save of a process (a child per pair) in turns
// with the client, each on a fresh database; false when a run failed.
bool firstImports(rt::Transaction::Engine engine, const QString &path, int n, int reps)
{
    std::vector<double> client, list;
    bool ok = true;
    for (int run = 0; run < reps && ok; ++run) {
        {
            rt::test::ScratchDatabase db(engine);
            if (engine == rt::Transaction::Engine::SQLite)
                db.transaction().disconnect();
            const double c = db.ok() ? clientImport(db, path) : -1;
            ok = c > 0 && stored(db) == n;
            client.push_back(c);
        }
        rt::test::ScratchDatabase db(engine);
        if (!db.ok())
            return false;
        db.transaction().disconnect();
        const std::vector<double> f = bench::childFigures(
            {QStringLiteral("first"), QString::fromLatin1(bench::engineName(engine)), db.name(), path, QString::number(n)}, "first");
        db.transaction().connect();
        const long count = stored(db);
        ok = ok && f.size() == 2 && count == n;
        list.push_back(f.size() == 2 ? f[0] + f[1] : 1e9);
        std::printf("%s first in a process, pair %d: %s %8.1f ms, list import %8.1f + save %8.1f ms, ratio %5.2f%s\n",
                    bench::engineName(engine), run + 1, clientName(engine), client.back(), f.size() == 2 ? f[0] : -1,
                    f.size() == 2 ? f[1] : -1, list.back() / client.back(), ok ? "" : " FAILED");
    }
    verdict(QStringLiteral("学生名单 the first 导入数据 + 保存 in a process (uo_varn_xsxx::ue_import + ue_save)"), engine, list, client, ok, 2);
    return ok;
}

// The pairs' figures against the client's: medians, and the verdict of
// import + save, whose ratio is the median of the pairs' ratios.
void reportRuns(rt::Transaction::Engine engine, const std::vector<double> &client, const std::vector<double> &import,
                const std::vector<double> &save, bool ok)
{
    const double c = bench::median(client), i = bench::median(import), s = bench::median(save);
    std::printf("%-28s %9.1f ms\n", clientName(engine), c);
    std::printf("%-28s %9.1f ms\n", "list import", i);
    std::printf("%-28s %9.1f ms\n", "list save", s);
    std::vector<double> both;
    for (size_t k = 0; k < import.size() && k < save.size(); ++k)
        both.push_back(import[k] + save[k]);
    verdict(QStringLiteral("学生名单 导入数据 + 保存 (uo_varn_xsxx::ue_import + ue_save)"), engine, both, client, ok, 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "first") == 0)
        return firstImport(argc, argv);
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int reps = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::printf("times: the student list's 导入数据 and 保存 (uo_varn_xsxx::ue_import and ue_save, its own code) of %d students from a\n"
                "text file, against the client's import of the same file (sqlite3 .import; psql \\copy); pairs alternate client,\n"
                "list on fresh databases; ratio = median of the pairs' (import + save) / client\n",
                n);
    printLoad("at start");
    const QByteArray file = studentFile(n);
    const QString path = program->writeFile(QStringLiteral("students.txt"), file);
    if (path.isEmpty())
        return 2;
    std::printf("%d students, a file of %.1f MB, embedded database\n", n, double(file.size()) / (1 << 20));
    // import + save, and the first of a process; on PostgreSQL the save alone besides
    bench::promise(2 + (bench::postgresMeasured() ? 3 : 0));

    bench::logIn(8);
    auto *frame = bench::openFrame();

    std::vector<double> client, import, save;
    long listPeak = 0;
    bool ok = true;
    for (int run = 0; run < reps; ++run) {
        {
            rt::test::ScratchDatabase db;
            if (!db.ok()) {
                std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
                return 2;
            }
            db.transaction().disconnect();
            const double c = sqliteImport(db.name(), path);
            ok = ok && c >= 0 && storedCount(db.name()) == n;
            client.push_back(c);
        }

        rt::test::ScratchDatabase db;
        if (!db.ok()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
            return 2;
        }
        db.transaction().disconnect();
        const ListRun r = listImportSave(db, frame, path, n);
        import.push_back(r.import);
        save.push_back(r.save);
        listPeak = std::max(listPeak, r.peakKb);
        std::printf("SQLite pair %d: sqlite3 .import %8.1f ms, list import %8.1f + save %8.1f ms, ratio %5.2f\n", run + 1, client.back(),
                    r.import, r.save, (r.import + r.save) / client.back());
        if (!r.ok)
            std::printf("run %d failed\n", run + 1);
        ok = ok && r.ok;
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);

    std::printf("SQLite: %s (medians of %d pairs)\n", ok ? "every run stored all students" : "FAILED", reps);
    reportRuns(rt::Transaction::Engine::SQLite, client, import, save, ok);
    std::printf("peak memory: list import + save adds %.1f MB; sqlite3 client %.1f MB\n", double(listPeak) / 1024,
                double(children.ru_maxrss) / 1024);
    ok = firstImports(rt::Transaction::Engine::SQLite, path, n, reps) && ok;

    // ---- PostgreSQL ------------------------------------------------------------------------
    bool pgOk = true;
    {
        rt::test::ScratchDatabase probe(rt::Transaction::Engine::PostgreSQL);
        if (!probe.skipReason().isEmpty()) {
            std::printf("PostgreSQL: skipped, %s\n", qPrintable(probe.skipReason()));
            printLoad("at end");
            rt::closeWindow(frame);
            return ok ? 0 : 1;
        }
        if (!probe.ok()) {
            std::printf("PostgreSQL: no database: %s\n", qPrintable(probe.error()));
            pgOk = false;
        }
    }
    std::vector<double> copy, loop, pgImport, pgSave;
    for (int run = 0; run < reps && pgOk; ++run) {
        {
            rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
            const double c = db.ok() ? psqlCopy(db, path) : -1;
            pgOk = c >= 0 && storedCount(db) == n;
            copy.push_back(c);
        }
        rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
        if (!db.ok()) {
            std::printf("PostgreSQL: no database: %s\n", qPrintable(db.error()));
            pgOk = false;
            break;
        }
        const ListRun r = listImportSave(db, frame, path, n);
        pgImport.push_back(r.import);
        pgSave.push_back(r.save);
        std::printf("PostgreSQL pair %d: psql \\copy %8.1f ms, list import %8.1f + save %8.1f ms, ratio %5.2f\n", run + 1, copy.back(),
                    r.import, r.save, (r.import + r.save) / copy.back());
        if (!r.ok)
            std::printf("PostgreSQL run %d failed\n", run + 1);
        pgOk = pgOk && r.ok;
        // The save alone against a prepared INSERT loop, in the same turn.
        if (pgOk) {
            rt::test::ScratchDatabase fresh(rt::Transaction::Engine::PostgreSQL);
            const double l = fresh.ok() ? preparedLoop(fresh, path) : -1;
            pgOk = l >= 0 && storedCount(fresh) == n;
            loop.push_back(l);
        }
    }
    std::printf("PostgreSQL: %s (medians of %d pairs)\n", pgOk ? "every run stored all students" : "FAILED", reps);
    if (pgOk) {
        reportRuns(rt::Transaction::Engine::PostgreSQL, copy, pgImport, pgSave, true);
        pgOk = firstImports(rt::Transaction::Engine::PostgreSQL, path, n, reps) && pgOk;
        std::printf("%-28s %9.1f ms\n", "prepared INSERT loop", bench::median(loop));
        bench::verdictRatio(QStringLiteral("学生名单 保存 (uo_varn_xsxx::ue_save)"), "PostgreSQL", bench::pairs(pgSave, loop), 1.5,
                            QStringLiteral("prepared INSERT loop"));
    }
    printLoad("at end");
    rt::closeWindow(frame);
    return ok && pgOk ? 0 : 1;
}
