// Importing a text file of 100,000 students into the student register and
// saving them, as the list's import command and its save run them, against
// the sqlite3 client's .import of the same file into the same table (read
// as tab-separated text into a table of the file's 24 columns, then moved
// into the student table in one statement). Fresh databases for every
// repetition; medians of five; the peak memory each side adds. The same on
// PostgreSQL when VARN_TEST_PG* name a server, against psql's \copy of the
// file into a table of its columns moved into the student table in the
// same transaction, and the save alone against a prepared INSERT loop of
// the file's rows in one transaction.
//
//   bench_students_import_bench [students] [repetitions]
#include "bench/bench_support.h"
#include "controls/uo_dwsort.h"
#include "runtime/core/registry.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/uo_function.h"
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

namespace {

// The list's columns in their order, as the file holds them.
const char *const kColumns[] = {"ksh", "name", "sex", "zcj", "cj1", "cj2", "cj3", "cj4", "cj5", "tj1", "tj2", "tj3",
                                "tj4", "tj5", "byxx", "lxdz", "lxdh", "lxr", "bz", "xuehao", "bh", "zdbj", "fzbh", "class"};

// n students, tab-separated, CRLF, UTF-8 (as a spreadsheet saves them).
QByteArray studentFile(int n)
{
    static const QStringList family = QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    static const QStringList given = QStringLiteral("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英").split(u' ');
    QRandomGenerator rnd(20241213);
    QString text;
    text.reserve(n * 110);
    for (int i = 1; i <= n; ++i) {
        QStringList f;
        f << QString::number(20240000 + i) << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())]
          << QString::number(rnd.bounded(0, 2));
        QStringList cj;
        int total = 0;
        for (int k = 0; k < 5; ++k) {
            const int s = rnd.bounded(0, 10001);
            total += s;
            cj << QString::number(s / 100.0, 'f', 2);
        }
        f << QString::number(total / 100.0, 'f', 2) << cj << QString::number(rnd.bounded(1, 4)) << QString() << QString() << QString()
          << QString() << QStringLiteral("第%1中学").arg(rnd.bounded(1, 30)) << QStringLiteral("城关镇%1号").arg(rnd.bounded(1, 500))
          << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999)) << family[rnd.bounded(family.size())] + QStringLiteral("父")
          << (i % 7 == 0 ? QStringLiteral("住校") : QString()) << QString::number(2024000 + i) << QString::number(i) << QString()
          << QString() << QString();
        text += f.join(u'\t');
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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

// The sqlite3 client's .import of the file; answers the milliseconds, -1 on failure.
double clientImport(const QString &dbFile, const QString &path)
{
    QStringList cols;
    for (const char *c : kColumns)
        cols << QString::fromLatin1(c);
    const QString list = cols.join(QStringLiteral(", "));
    const QString script = QStringLiteral(".bail on\n"
                                          "CREATE TEMP TABLE import_file (%1);\n"
                                          ".mode tabs\n"
                                          ".import '%2' import_file\n"
                                          "INSERT INTO fb_xsxx (%1) SELECT %1 FROM import_file;\n")
                               .arg(list, path);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {dbFile});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return ms(t);
}

// psql's \copy of the file into the PostgreSQL database `db`; answers the
// milliseconds, -1 on failure.
double psqlCopy(const rt::test::ScratchDatabase &db, const QString &path)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        return -1;
    QStringList cols;
    for (const char *c : kColumns)
        cols << QString::fromLatin1(c);
    const QString list = cols.join(QStringLiteral(", "));
    // A table of the file's columns with the student table's types; an
    // empty field is null, as the list reads it.
    const QString script = QStringLiteral("\\set ON_ERROR_STOP on\n"
                                          "BEGIN;\n"
                                          "CREATE TEMP TABLE import_file AS SELECT %1 FROM fb_xsxx WHERE false;\n"
                                          "\\copy import_file FROM '%2' WITH (FORMAT text, NULL '')\n"
                                          "INSERT INTO fb_xsxx (%1) SELECT %1 FROM import_file;\n"
                                          "COMMIT;\n")
                               .arg(list, path);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), server.host, QStringLiteral("-p"),
                                     QString::number(server.port), QStringLiteral("-U"), server.user, QStringLiteral("-d"), db.name()});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return ms(t);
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

// The list's import of the file and its save into the database `db`.
ListRun listImportSave(rt::test::ScratchDatabase &db, rt::Window *frame, const QString &path, int n)
{
    ListRun r;
    db.configure(sqlca);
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
    const long stored = db.engine() == rt::Transaction::Engine::SQLite ? storedCount(db.name()) : storedCount(db);
    r.ok = imported && saved == 1 && stored == n;
    if (!r.ok)
        std::printf("imported %d (%s), saved %d, stored %ld: %s\n", int(imported),
                    rt::test::messageBoxes().empty() ? "no message" : qPrintable(rt::test::messageBoxes().back().text), saved, stored,
                    qPrintable(sqlca.SQLErrText));
    list->dw_1->resetUpdate();
    rt::closeUserObject(frame, list);
    sqlca.disconnect();
    return r;
}

// The medians against the baseline `c`; the goal of import + save when
// `goal` is set.
void reportRuns(const char *baseline, double c, const std::vector<double> &import, const std::vector<double> &save, bool goal)
{
    const double i = median(import), s = median(save);
    std::printf("%-28s %9.1f ms\n", baseline, c);
    std::printf("%-28s %9.1f ms   ratio %6.2f\n", "list import", i, i / c);
    std::printf("%-28s %9.1f ms   ratio %6.2f\n", "list save", s, s / c);
    if (goal)
        std::printf("%-28s %9.1f ms   ratio %6.2f   goal <= 2: %s\n", "list import + save", i + s, (i + s) / c,
                    (i + s) / c <= 2 ? "met" : "NOT MET");
    else
        std::printf("%-28s %9.1f ms   ratio %6.2f\n", "list import + save", i + s, (i + s) / c);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int reps = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // Message boxes take their default answer instead of waiting.
    rt::test::setActive(true);
    rt::test::setStrict(false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("students.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(studentFile(n)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::printf("%d students, a file of %.1f MB, embedded database\n", n, double(f.size()) / (1 << 20));
    }

    uo_fun = new uo_function;
    gs_inc = QStringLiteral("Morvel");
    gs_userstatus = QStringLiteral("超级用户");
    gl_bjs = 8;
    auto *frame = new rt::Window;
    frame->resize(5200, 3000);
    rt::open(frame);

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
            const double c = clientImport(db.name(), path);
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
        if (!r.ok)
            std::printf("run %d failed\n", run + 1);
        ok = ok && r.ok;
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);

    std::printf("%s (medians of %d)\n", ok ? "every run stored all students" : "FAILED", reps);
    reportRuns("sqlite3 .import", median(client), import, save, true);
    std::printf("peak memory: list import + save adds %.1f MB; sqlite3 client %.1f MB\n", double(listPeak) / 1024,
                double(children.ru_maxrss) / 1024);

    // ---- PostgreSQL ------------------------------------------------------------------------
    bool pgOk = true;
    {
        rt::test::ScratchDatabase probe(rt::Transaction::Engine::PostgreSQL);
        if (!probe.skipReason().isEmpty()) {
            std::printf("PostgreSQL: skipped, %s\n", qPrintable(probe.skipReason()));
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
        {
            rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
            const double l = db.ok() ? preparedLoop(db, path) : -1;
            pgOk = pgOk && l >= 0 && storedCount(db) == n;
            loop.push_back(l);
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
        if (!r.ok)
            std::printf("PostgreSQL run %d failed\n", run + 1);
        pgOk = pgOk && r.ok;
    }
    std::printf("PostgreSQL: %s (medians of %d)\n", pgOk ? "every run stored all students" : "FAILED", reps);
    if (pgOk) {
        reportRuns("psql \\copy", median(copy), pgImport, pgSave, false);
        const double l = median(loop), s = median(pgSave);
        std::printf("%-28s %9.1f ms\n", "prepared INSERT loop", l);
        std::printf("%-28s %9.1f ms   ratio %6.2f   goal <= 1.5: %s\n", "list save", s, s / l, s / l <= 1.5 ? "met" : "NOT MET");
    }
    rt::closeWindow(frame);
    return ok && pgOk ? 0 : 1;
}
