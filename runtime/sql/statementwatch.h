#pragma once
// The watch over calls that wait for a PostgreSQL server. The client
// library waits for an answer as long as the server's machine keeps the
// connection alive, however long the server process itself does not answer
// (stopped, swapped out, stuck): keepalives are answered by the machine.
// A call that waits is watched from a thread of its own: when its bound
// passes without a word from the server, the statement is cancelled with the client library's cancel
// request; when the server does not answer that either within a short
// grace, the connection's socket is shut down, which ends the wait in the
// client library with a broken connection. Both measure the server's
// silence while the program waits for it: bytes the server sent that the
// program has not read yet, time the program spends on what it heard (see
// away()) and time the waiting thread does not sleep (it runs, or the
// machine has no core for it) are no silence.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct pg_cancel;

namespace rt::sql {

class StatementWatch {
public:
    enum class Outcome { Waiting, Cancelled, Dropped };

    // What the server said of the watched call's process when the bound
    // passed: it waited for a lock, held by the server processes `holders`.
    struct LockWait {
        bool waits = false;
        std::vector<int> holders;
    };
    // Asks it, on a thread of the watch's, within the time it is given.
    using Ask = std::function<LockWait()>;

    // The process's watch (its thread starts with the first call watched).
    static StatementWatch &instance();

    // Starts watching a call, made on the calling thread, on the connection
    // whose socket is `socket` and whose cancel request is `cancel`.
    // Answers the watch's token.
    // `ask`, when given, is asked before the cancel is sent (bounded by
    // itself); the grace runs from the cancel.
    unsigned long long start(int socket, std::shared_ptr<pg_cancel> cancel, std::chrono::milliseconds bound,
                             std::chrono::milliseconds grace, Ask ask = {});
    // What the watch has done so far.
    Outcome outcome(unsigned long long token) const;
    // What `ask` said, once the cancel was sent (nothing before).
    LockWait lockWait(unsigned long long token) const;
    // The call has just heard from the server (rows of a result still
    // coming): the bound measures silence, so it runs again from now. After
    // the cancel, the server's answer to it comes behind the rows it had
    // sent before: the grace runs again from now, and a connection that
    // still delivers is never given up.
    void heard(unsigned long long token);
    // The call works on what it heard and does not wait for the server (a
    // result's rows being made): neither the bound nor the grace runs until
    // heard() says it waits again.
    void away(unsigned long long token);
    // The call waits for the server again: after away(), as heard();
    // otherwise nothing changes.
    void back(unsigned long long token);
    // Ends the watch: once it returns, the socket is never touched for it,
    // and no cancel request for it is still on the way (one already sent is
    // waited for, within the grace). Answers what it did.
    Outcome stop(unsigned long long token);

    // The time a server gets to answer a cancel request.
    static constexpr std::chrono::milliseconds kGrace{2000};

    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

private:
    StatementWatch();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rt::sql
