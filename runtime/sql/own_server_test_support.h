#pragma once
// A PostgreSQL cluster of the test's own in place of the server every test
// of the run shares, for a test that stops or crashes server processes. A
// server process stopped at work can hold what every session of its server
// waits for (a lock of the server's shared memory, its record halfway
// written that any look at the sessions waits to see the end of): on the
// shared server the tests beside it would then wait too, and a test whose
// point is a bound on the server's silence would fail for a silence it did
// not make. For its life the test's connections go to its own cluster (the
// environment the scratch databases read is pointed at it) and it may stop
// that cluster's processes (StoppedServerProcess refuses the shared one's).

#include "runtime/sql/private_cluster_test_support.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt::test {

// Set while the environment names a cluster of the test's own.
inline constexpr const char *kOwnServerVariable = "VARN_TEST_PG_OWN";

inline bool onOwnServer() { return qgetenv(kOwnServerVariable) == "1"; }

class OwnPgServer {
public:
    OwnPgServer() = default;
    ~OwnPgServer() { putBack(); }
    OwnPgServer(const OwnPgServer &) = delete;
    OwnPgServer &operator=(const OwnPgServer &) = delete;

    // Starts the cluster and points the test's connections at it. Where the
    // run has no PostgreSQL server the tests skip as they would, and nothing
    // is started (true). False with the reason when the cluster cannot be
    // made: the test must not fall back on the shared server. `settings`
    // are the server's (`-c name=value` each), from its start.
    bool start(std::string &why, const QString &settings = {})
    {
        if (qEnvironmentVariableIsEmpty("VARN_TEST_PGHOST"))
            return true;
        if (!m_cluster.skipReason().empty()) {
            why = m_cluster.skipReason();
            return false;
        }
        if (!m_cluster.start("local all all trust\nhost all all 127.0.0.1/32 trust\n", why, settings))
            return false;
        for (const char *name : {"VARN_TEST_PGHOST", "VARN_TEST_PGPORT", "VARN_TEST_PGUSER", "PGPORT", kOwnServerVariable})
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv("VARN_TEST_PGHOST", "127.0.0.1");
        qputenv("VARN_TEST_PGPORT", QByteArray::number(m_cluster.port()));
        qputenv("VARN_TEST_PGUSER", "postgres");
        qputenv("PGPORT", QByteArray::number(m_cluster.port()));
        qputenv(kOwnServerVariable, "1");
        return true;
    }
    bool started() const { return !m_saved.empty(); }
    PrivateCluster &cluster() { return m_cluster; }

    // Waits until the cluster takes connections again (after a crash, it
    // recovers first), up to half a minute.
    void waitUntilReady()
    {
        for (int i = 0; started() && i < 1500 && !m_cluster.ready(); ++i)
            ::usleep(20 * 1000);
    }

private:
    void putBack()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        m_saved.clear();
    }

    PrivateCluster m_cluster;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace rt::test
