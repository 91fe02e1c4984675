#pragma once
// What the benchmarks of the program's windows share: the student register
// in a scratch database of either engine, filled with students, a driver
// connection of its own for the plain baselines, sqlca connected the way the
// program connects it; timings, medians and resident memory.

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/transaction.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

class uo_varn_xsxx;
namespace rt {
class Window;
}

namespace bench {

double ms(const QElapsedTimer &t);

// The student list opened in a frame as the program shows it and read from
// sqlca; null, with a line on stderr, when its class is not registered.
uo_varn_xsxx *openStudentList(rt::Window *frame);
double median(std::vector<double> v);

// Resident memory of the process in MB, now and at its peak since the last
// resetPeak().
double residentMb();
// Gives memory freed to the allocator back to the system, so that the next
// figure starts from what is in use.
void releaseFreed();
void resetPeak();
double peakMb();

const char *engineName(rt::Transaction::Engine engine);

// The register: a fresh database (the PostgreSQL one only when the test
// server is configured, VARN_TEST_PG*), a driver connection of its own, and
// after connectProgram() sqlca connected to it with the shell's globals set
// as after a login.
class Register {
public:
    explicit Register(rt::Transaction::Engine engine);
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    bool ok() const { return m_ok; }
    // Why the engine is not there when that is no fault (no server given).
    QString skipReason() const { return m_db->skipReason(); }
    QString error() const { return m_error; }
    rt::Transaction::Engine engine() const { return m_db->engine(); }
    const char *name() const { return engineName(engine()); }

    // The driver connection of the baselines.
    QSqlDatabase &plain() { return m_plain; }
    // Empties fb_xsxx and stores `n` students (the same ones for the same n):
    // scores, conditions, a school and a telephone; one in a hundred without
    // sex, one in two hundred with an assigned class in 1..classes.
    bool fill(int n, int classes);
    // Connects sqlca (AutoCommit off) and sets the globals of a super user
    // and the class count.
    bool connectProgram(long classes);

private:
    std::unique_ptr<rt::test::ScratchDatabase> m_db;
    QSqlDatabase m_plain;
    QString m_connection;
    QString m_error;
    bool m_ok = false;
};

// Runs `label`'s figures only on an engine that is there, printing a visible
// line when it is not.
bool available(const Register &r);

} // namespace bench
