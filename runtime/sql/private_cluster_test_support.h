#pragma once
// A PostgreSQL cluster of a test's own, as small as initdb makes it, in a
// temporary folder with the newest server programs installed (those
// scripts/test-servers uses): for a test that changes the server's access
// rules or crashes the server, which must not disturb the tests beside it.
// It runs as postgres when the test runs as root, and goes with the object.
// A copy of it (a standby, a backup) can take its place at its address.

#include "runtime/sql/program_run_test_support.h"

#include <QFile>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace rt::test {

// The newest PostgreSQL server programs installed.
inline QString serverBin()
{
    QStringList dirs = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.toDouble() < b.toDouble(); });
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

class PrivateCluster {
public:
    PrivateCluster()
    {
        m_bin = serverBin();
        if (m_bin.isEmpty()) {
            m_skip = "the PostgreSQL server is not installed (scripts/install-deps --test installs it)";
            return;
        }
        if (!m_dir.isValid()) {
            m_skip = "no temporary folder";
            return;
        }
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                | QFileDevice::ExeGroup);
        // The server refuses to run as root: as postgres then.
        if (::geteuid() == 0) {
            if (!run(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()})) {
                m_skip = "there is no user postgres to run the cluster as";
                return;
            }
        }
        m_port = freePort();
        if (m_port == 0)
            m_skip = "no free port";
    }
    ~PrivateCluster()
    {
        if (m_started)
            stop();
    }
    std::string skipReason() const { return m_skip; }
    int port() const { return m_port; }

    // Makes the cluster with these access rules and starts it, with these
    // settings of the server besides its own (`-c name=value` each).
    bool start(const QByteArray &hba, std::string &why, const QString &settings = {})
    {
        if (!make(m_running, hba, why))
            return false;
        m_settings = settings;
        // (a port free a moment ago may be taken meanwhile, by another
        // test's server or a connection's own end on a busy machine: the
        // server then cannot listen there, and starts again on another)
        for (int attempt = 1;; ++attempt) {
            const qsizetype logged = log().size();
            m_started = pgCtl({QStringLiteral("-o"), serverOptions(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                               QStringLiteral("start")});
            if (m_started)
                return true;
            const QString said = log().mid(logged);
            const int port = freePort();
            if (attempt < 4 && port != 0 && (said.contains(QStringLiteral("could not bind")) || said.contains(QStringLiteral("already in use")))) {
                m_port = port;
                continue;
            }
            why = "the cluster did not start: " + m_output.toStdString() + " " + said.right(600).toStdString();
            return false;
        }
    }
    // Another cluster (initdb of its own, the same access rules) as
    // `name`, to take the running one's place at its address by
    // replaceBy(Copy::RestoredAsItIs, name): another server come to it.
    bool another(const QString &name, std::string &why) { return make(name, m_hba, why); }

    // What the server wrote to its log so far (every start of it).
    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Runs `sql` as the cluster's superuser in database postgres.
    bool psql(const QString &sql, std::string &why) { return psqlIn(QStringLiteral("postgres"), sql, why); }
    // The same in `database`.
    bool psqlIn(const QString &database, const QString &sql, std::string &why)
    {
        if (run(m_bin + QStringLiteral("/psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                                  QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                                                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database,
                                                  QStringLiteral("-c"), sql}))
            return true;
        why = "psql failed: " + m_output.toStdString();
        return false;
    }

private:
    // initdb of folder `name`, with these access rules.
    bool make(const QString &name, const QByteArray &hba, std::string &why)
    {
        const QString folder = m_dir.filePath(name);
        if (!asServer(m_bin + QStringLiteral("/initdb"), {QStringLiteral("-D"), folder, QStringLiteral("-A"), QStringLiteral("trust"),
                                                          QStringLiteral("-U"), QStringLiteral("postgres")})) {
            why = "initdb failed: " + m_output.toStdString();
            return false;
        }
        m_hba = hba;
        QFile rules(folder + QStringLiteral("/pg_hba.conf"));
        if (!rules.open(QIODevice::WriteOnly | QIODevice::Truncate) || rules.write(hba) != hba.size() || !rules.flush()) {
            why = "cannot write pg_hba.conf: " + rules.errorString().toStdString();
            return false;
        }
        rules.close();
        if (::geteuid() == 0 && !run(QStringLiteral("chown"), {QStringLiteral("postgres"), rules.fileName()})) {
            why = "cannot give pg_hba.conf to postgres: " + m_output.toStdString();
            return false;
        }
        return true;
    }

public:
    // How a copy comes to take the running server's place.
    enum class Copy {
        PromotedStandby,       // a standby (that never heard from the server again) taken up
        RestoredFromArchive,   // a backup restored through archive recovery
        RestoredAsItIs,        // a backup started as it was, without recovery
        SameServer,            // no copy: the server itself started again after its crash
    };
    // A base backup of the running server as copy `name` (the access rules
    // must let the cluster's superuser replicate from 127.0.0.1). For a
    // standby, the settings of one.
    bool backup(const QString &name, bool standby, std::string &why)
    {
        QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                              QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-D"), m_dir.filePath(name),
                              QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast")};
        if (standby)
            arguments << QStringLiteral("-R");
        if (asServer(m_bin + QStringLiteral("/pg_basebackup"), arguments))
            return true;
        why = "pg_basebackup failed: " + m_output.toStdString();
        return false;
    }
    // The running server lost (as in a crash), and then in its place at its
    // address: copy `name` (see backup()) as `how` says, or the server
    // itself again. Returns once it takes writes.
    bool replaceBy(Copy how, const QString &name, std::string &why)
    {
        if (!stop()) {
            why = "the server did not stop: " + m_output.toStdString();
            return false;
        }
        m_started = false;
        if (how != Copy::SameServer)
            m_running = name;
        // A standby that never reaches the lost server again; a backup
        // restored with no more archive than the WAL it holds.
        QString options = serverOptions();
        if (how == Copy::PromotedStandby)
            options += QStringLiteral(" -c primary_conninfo=''");
        if (how == Copy::RestoredFromArchive) {
            options += QStringLiteral(" -c restore_command=false");
            if (!asServer(QStringLiteral("touch"), {m_dir.filePath(name + QStringLiteral("/recovery.signal"))})) {
                why = "cannot write recovery.signal: " + m_output.toStdString();
                return false;
            }
        }
        m_started = pgCtl({QStringLiteral("-o"), options, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                           QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("start")});
        if (m_started && how == Copy::PromotedStandby)
            m_started = pgCtl({QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("promote")});
        if (!m_started)
            why = "the copy did not start: " + m_output.toStdString();
        return m_started;
    }

    // The server stopped cleanly (every session ended, its WAL written
    // out) and started again: another run of the same server.
    bool restart(std::string &why)
    {
        if (pgCtl({QStringLiteral("-o"), serverOptions(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-m"),
                   QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("restart")}))
            return true;
        why = "the server did not start again: " + m_output.toStdString();
        return false;
    }

    // Whether the server takes connections (again, once it has recovered
    // from a crash).
    bool ready() { return run(m_bin + QStringLiteral("/pg_isready"), {QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-U"), QStringLiteral("postgres")}); }

private:
    // A port free on 127.0.0.1 a moment ago; 0 none.
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }
    QString data() const { return m_dir.filePath(m_running); }
    QString serverOptions() const
    {
        return QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off %3").arg(m_port).arg(m_dir.path(), m_settings);
    }
    bool pgCtl(const QStringList &arguments)
    {
        return asServer(m_bin + QStringLiteral("/pg_ctl"), QStringList{QStringLiteral("-D"), data()} + arguments);
    }
    bool stop()
    {
        return pgCtl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }
    // Runs the program (found on PATH without a folder) to its end, its
    // output and error output in m_output.
    bool run(const QString &program, const QStringList &arguments)
    {
        const ProgramRun r = runProgram(program, arguments);
        m_output = r.started ? QString::fromLocal8Bit(r.output + r.errorOutput) : r.error;
        return r.ok();
    }
    bool asServer(const QString &program, const QStringList &arguments)
    {
        if (::geteuid() != 0)
            return run(program, arguments);
        return run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments);
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_output;
    QString m_settings;
    QByteArray m_hba;
    QString m_running = QStringLiteral("data");   // the folder of the server at the port
    std::string m_skip;
    int m_port = 0;
    bool m_started = false;
};

} // namespace rt::test
