#pragma once
// A client program of a backup or restore as a process of its own, started
// with fork and exec (its input the null device, its output and error
// output read through pipes) on whichever thread runs it.
//
// Not QProcess: on Linux it starts the program through a clone that shares
// this process's memory until the program runs (vfork-like), which a thread
// checker built into the program does not see; from then on the checker has
// lost the order of the starting thread with every other, and the program's
// own worker thread could not be checked at all. A plain fork is seen.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace rt::sql {

class ToolProcess {
public:
    ToolProcess() = default;
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // Starts program (a path) with the arguments and, on top of this
    // process's own environment, the variables given ("NAME=value"). False
    // with error() when it could not be started (the program did not run).
    bool start(const QString &program, const QStringList &arguments, const QStringList &environment);
    QString error() const { return m_error; }

    // Waits at most waitMs for output or the end, and reads what came.
    void wait(int waitMs);
    QByteArray takeOutput();
    QByteArray takeErrorOutput();
    // True once the program has ended (what it wrote is read then).
    bool finished();
    // The program's exit code; -1 when a signal ended it.
    int exitCode() const { return m_exitCode; }

    // Ends the program (SIGKILL) and waits for it.
    void kill();

private:
    void readFrom(int &fd, QByteArray &into);
    bool reap(bool block);
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_reaped = false;
    int m_exitCode = -1;
    QByteArray m_output, m_errorOutput;
    QString m_error;
};

} // namespace rt::sql
