#pragma once
// A program a test runs to its end (the database's own client, the
// server's programs), started by fork and exec: QProcess starts it through
// a clone that shares the test's memory until the program runs, which a
// thread checker built into the test does not see (runtime/sql/
// toolprocess.h); from then on it would take the test's thread and the
// program's helper threads for unordered.

#include "runtime/sql/toolprocess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace rt::test {

struct ProgramRun {
    bool started = false;
    int exitCode = -1;   // -1 also when a signal ended it
    QByteArray output, errorOutput;
    QString error;       // why it did not start
    bool ok() const { return started && exitCode == 0; }
};

// Runs `program` (found on PATH when it names no folder) to its end, with
// `environment` ("NAME=value") on top of this process's own; with a bound
// (boundMs >= 0) it is ended once that has passed (`error` says so).
inline ProgramRun runProgram(const QString &program, const QStringList &arguments, const QStringList &environment = {},
                             int boundMs = -1)
{
    ProgramRun run;
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    rt::sql::ToolProcess p;
    if (path.isEmpty() || !p.start(path, arguments, environment)) {
        run.error = path.isEmpty() ? program + QStringLiteral(": not found") : p.error();
        return run;
    }
    run.started = true;
    QElapsedTimer took;
    took.start();
    while (!p.finished()) {
        if (boundMs >= 0 && took.hasExpired(boundMs)) {
            p.kill();
            run.error = program + QStringLiteral(": did not end within %1 ms").arg(boundMs);
            break;
        }
        p.wait(200);
        run.output += p.takeOutput();
        run.errorOutput += p.takeErrorOutput();
    }
    run.output += p.takeOutput();
    run.errorOutput += p.takeErrorOutput();
    run.exitCode = run.error.isEmpty() ? p.exitCode() : -1;
    return run;
}

} // namespace rt::test
