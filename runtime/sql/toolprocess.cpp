/*
 * Runs one client program as a child process and collects what it writes. start() forks and
 * returns only once the exec is known to have worked or failed; after that the caller repeats
 * wait() and finished(), taking the gathered text between calls. Both pipes are non-blocking, so
 * draining them cannot hold the calling thread. The exit status is collected in reap() alone, and
 * m_reaped keeps a process number already given back to the system from being waited for or
 * signalled again.
 */
#include "runtime/sql/toolprocess.h"

#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rt::sql {

namespace {

// The -1 left behind marks the descriptor as closed, so a second call does nothing and cannot
// close a number the system has since given to another file.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A block of texts and the array of pointers to them that exec takes.
struct CStrings {
    std::vector<QByteArray> texts;
    std::vector<char *> pointers;
    char **array()
    {
        // The pointers are taken only when the array is asked for: adding a text later could move
        // the others. The result holds while this object lives and its texts stay unchanged.
        pointers.clear();
        for (QByteArray &t : texts)
            pointers.push_back(t.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

} // namespace

ToolProcess::~ToolProcess()
{
    if (m_pid > 0 && !m_reaped)
        kill();
    closeFd(m_out);
    closeFd(m_err);
}

bool ToolProcess::start(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a process with threads may only make system calls.
    CStrings argv, envp;
    argv.texts.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        argv.texts.push_back(a.toLocal8Bit());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Split at the first '=' only: "A=b=c" sets A to "b=c". A name already in the environment is
    // replaced.
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    for (const QString &pair : env.toStringList())
        envp.texts.push_back(pair.toLocal8Bit());
    char **args = argv.array();
    char **vars = envp.array();
    const QByteArray path = QFile::encodeName(program);

    int out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {null, out[0], out[1], err[0], err[1], status[0], status[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: its standard files, then the program. Why exec failed
        // goes back through the status pipe (closed by a successful exec).
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(path.constData(), args, vars);
        const int e = errno;
        (void)!::write(status[1], &e, sizeof e);
        ::_exit(127);
    }
    // Kept before the closes below, which may change errno.
    const int forkError = errno;
    // The parent must let go of the writing ends: while it held status[1], the read below would
    // never see the end of the pipe after a successful exec.
    for (int fd : {null, out[1], err[1], status[1]})
        ::close(fd);
    if (pid < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(forkError));
        for (int fd : {out[0], err[0], status[0]})
            ::close(fd);
        return false;
    }
    m_pid = pid;
    int execError = 0;
    ssize_t n;
    do
        n = ::read(status[0], &execError, sizeof execError);
    while (n < 0 && errno == EINTR);
    ::close(status[0]);
    // A whole int means exec failed; a successful exec closes the pipe and the read gives 0.
    if (n == sizeof execError) {
        // The child exits right after writing its errno, so this blocking wait is short and leaves
        // no zombie.
        reap(true);
        ::close(out[0]);
        ::close(err[0]);
        m_error = QString::fromLocal8Bit(std::strerror(execError));
        return false;
    }
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, ::fcntl(m_err, F_GETFL) | O_NONBLOCK);
    return true;
}

void ToolProcess::readFrom(int &fd, QByteArray &into)
{
    if (fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a real error closes the pipe; EAGAIN only means nothing more for now, and
        // it stays open.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            closeFd(fd);   // the end of the program's output
        return;
    }
}

void ToolProcess::wait(int waitMs)
{
    pollfd fds[2];
    int count = 0;
    for (int fd : {m_out, m_err})
        if (fd >= 0)
            fds[count++] = pollfd{fd, POLLIN, 0};
    // With both pipes closed the program may still be running. There is nothing to poll then, so
    // it sleeps at most 20 ms (a waitMs of 500 gives 20), and the caller soon looks again whether
    // it has ended.
    if (count > 0)
        ::poll(fds, nfds_t(count), waitMs);
    else if (!reap(false))
        ::poll(nullptr, 0, std::min(waitMs, 20));
    readFrom(m_out, m_output);
    readFrom(m_err, m_errorOutput);
}

QByteArray ToolProcess::takeOutput() { return std::exchange(m_output, {}); }

QByteArray ToolProcess::takeErrorOutput() { return std::exchange(m_errorOutput, {}); }

bool ToolProcess::reap(bool block)
{
    if (m_reaped || m_pid <= 0)
        return true;
    int st = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Only a non-blocking waitpid gives 0: still running.
    if (r == 0)
        return false;
    m_reaped = true;
    // An exit with 3 gives 3; an end by signal, or a failed waitpid, gives -1.
    m_exitCode = r == m_pid && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return true;
}

bool ToolProcess::finished()
{
    // Ended is ended, whether or not a process it started still holds its
    // output open: what came is read.
    if (!reap(false))
        return false;
    readFrom(m_out, m_output);
    readFrom(m_err, m_errorOutput);
    return true;
}

void ToolProcess::kill()
{
    // Once reaped, the number may belong to another process, so no signal is sent.
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, SIGKILL);
    reap(true);
    m_exitCode = -1;
    readFrom(m_out, m_output);
    readFrom(m_err, m_errorOutput);
}

} // namespace rt::sql
