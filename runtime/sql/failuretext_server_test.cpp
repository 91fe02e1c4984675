// A server that answers and refuses the login by its access rules (an
// explicit reject line of pg_hba.conf) is said as such, with what to do: it
// runs, so it is never said to be silent or not running. A cluster of the
// test's own (the shared test server's rules are not changed under the
// other tests), as small as initdb makes it.
#include "runtime/sql/failuretext.h"
#include "runtime/sql/private_cluster_test_support.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

namespace {

std::string s(const QString &q) { return q.toStdString(); }

} // namespace

TEST(ConnectRefusedByTheServer, ARejectLineOfTheAccessRulesIsSaidAsARefusalWithWhatToDo)
{
    rt::test::resetSqlHooks();
    rt::test::PrivateCluster cluster;
    if (!cluster.skipReason().empty())
        GTEST_SKIP() << cluster.skipReason();
    std::string why;
    ASSERT_TRUE(cluster.start("local all all trust\nhost all all 127.0.0.1/32 reject\n", why)) << why;
    rt::Transaction tr;
    tr.DBMS = QStringLiteral("PostgreSQL");
    tr.Database = QStringLiteral("varn");
    tr.ServerName = QStringLiteral("127.0.0.1:%1").arg(cluster.port());
    tr.LogID = QStringLiteral("varn");
    tr.LogPass = QStringLiteral("x");
    EXPECT_EQ(tr.connect(), -1);
    const QString text = tr.SQLErrText;
    EXPECT_TRUE(text.contains(QStringLiteral("按它的访问规则（pg_hba.conf）拒绝了这台计算机或这个帐号的连接"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("请服务器的管理员在 pg_hba.conf 中允许"))) << s(text);
    EXPECT_FALSE(text.contains(QStringLiteral("没有应答"))) << s(text);
    EXPECT_FALSE(text.contains(QStringLiteral("没有运行"))) << s(text);
    // The server's own words follow in brackets.
    EXPECT_TRUE(text.contains(QStringLiteral("pg_hba.conf rejects connection"))) << s(text);
    tr.disconnect();
}
