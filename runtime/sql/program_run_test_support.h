#pragma once
// A program a test runs to its end (the database's own client, the
// server's programs), started by fork and exec: QProcess starts it through
// a clone that shares the test's memory until the program runs, which a
// thread checker built into the test does not see (runtime/sql/
// toolprocess.h); from then on it would take the test's thread and the
// program's helper threads for unordered.

#include "runtime/sql/toolprocess.h"

#include <QByteArray>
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

// Runs `program` (found on PATH when it names no folder) to its end.
inline ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    ProgramRun run;
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    rt::sql::ToolProcess p;
    if (path.isEmpty() || !p.start(path, arguments, {})) {
        run.error = path.isEmpty() ? program + QStringLiteral(": not found") : p.error();
        return run;
    }
    run.started = true;
    while (!p.finished()) {
        p.wait(200);
        run.output += p.takeOutput();
        run.errorOutput += p.takeErrorOutput();
    }
    run.output += p.takeOutput();
    run.errorOutput += p.takeErrorOutput();
    run.exitCode = p.exitCode();
    return run;
}

} // namespace rt::test
