#pragma once
// What the import benchmarks share: a file of students as a spreadsheet
// saves it, the database clients' own imports of it (the plain baselines),
// the machine's load, and the verdict line of a ratio against its goal.

#include "bench/bench_support.h"
#include "runtime/sql/scratch_database.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace importbench {

// The student list's columns in their order, as the file holds them.
inline const char *const kColumns[] = {"ksh", "name", "sex", "zcj", "cj1", "cj2", "cj3", "cj4", "cj5", "tj1", "tj2", "tj3",
                                       "tj4", "tj5", "byxx", "lxdz", "lxdh", "lxr", "bz", "xuehao", "bh", "zdbj", "fzbh", "class"};

inline QString columnList()
{
    QStringList cols;
    for (const char *c : kColumns)
        cols << QString::fromLatin1(c);
    return cols.join(QStringLiteral(", "));
}

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// n students, tab-separated, CRLF, UTF-8 (as a spreadsheet saves them),
// numbered 1..n.
inline QByteArray studentFile(int n)
{
    const QStringList &family = bench::familyNames();
    const QStringList &given = bench::givenNames();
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

// The sqlite3 client's .import of the file into the embedded database file
// (a table of the file's columns, moved into fb_xsxx in one statement);
// answers the milliseconds, -1 on failure.
inline double sqliteImport(const QString &dbFile, const QString &path)
{
    const QString list = columnList();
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

// psql's \copy of the file into the PostgreSQL database `db` (a table of
// the file's columns with the student table's types, an empty field null,
// moved into fb_xsxx in the same transaction); answers the milliseconds, -1
// on failure.
inline double psqlCopy(const rt::test::ScratchDatabase &db, const QString &path)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        return -1;
    const QString list = columnList();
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

// The client's import of the file into `db`, whichever engine it is.
inline double clientImport(const rt::test::ScratchDatabase &db, const QString &path)
{
    return db.engine() == rt::Transaction::Engine::PostgreSQL ? psqlCopy(db, path) : sqliteImport(db.name(), path);
}

inline const char *clientName(rt::Transaction::Engine engine)
{
    return engine == rt::Transaction::Engine::PostgreSQL ? "psql \\copy" : "sqlite3 .import";
}

// The load average of the machine (1, 5 and 15 minutes), as /proc has it.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

inline void printLoad(const char *when) { std::printf("load average %s: %s\n", when, qPrintable(loadAverage())); }

// The verdict of a path measured in pairs with the client's import of the
// same file (program[i] and client[i] a pair): the median of the pairs'
// ratios against the goal; any failed run fails it.
inline void verdict(const QString &path, rt::Transaction::Engine engine, const std::vector<double> &program, const std::vector<double> &client,
                    bool ok, double goal)
{
    bench::verdictRatio(path, bench::engineName(engine), ok ? bench::pairs(program, client) : bench::Turns{1e9, 1, {}, {}}, goal,
                        QString::fromLatin1(clientName(engine)));
}

// The same for a path that works on more than one core where the client
// works on one (the import window's 确定): both sides' processor times
// beside the wall times, and the goal said to hold on a machine with a free
// core (bench::Cores::NeedsFreeCore).
inline void verdict(const QString &path, rt::Transaction::Engine engine, const std::vector<double> &program, const std::vector<double> &client,
                    const bench::Processor &cpu, bool ok, double goal)
{
    bench::verdictRatio(path, bench::engineName(engine), ok ? bench::pairs(program, client) : bench::Turns{1e9, 1, {}, {}},
                        ok ? cpu : bench::Processor{}, bench::Cores::NeedsFreeCore, goal, QString::fromLatin1(clientName(engine)));
}

inline QString msText(double v) { return QStringLiteral("%1 ms").arg(v, 0, 'f', 1); }
inline QString mbText(double v) { return QStringLiteral("%1 MB").arg(v, 0, 'f', 1); }

} // namespace importbench
