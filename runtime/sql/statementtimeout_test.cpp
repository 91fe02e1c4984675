// The statement bound as VARN_DB_TIMEOUT sets it: what each kind of setting
// gives, and how the text of a statement given up names it.
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(StatementTimeout, EachSettingGivesItsBound)
{
    struct Case {
        const char *setting;
        std::chrono::milliseconds bound;
        const char *seconds;   // as the text of a statement given up says it
    };
    const Case cases[] = {
        {"", 30s, "30"},            // not set: the default
        {"0", 30s, "30"},           // no bound at all is not to be had
        {"-5", 30s, "30"},
        {"abc", 30s, "30"},
        {"5s", 30s, "30"},          // a number only
        {"nan", 30s, "30"},
        {"inf", 30s, "30"},
        {"2.5", 2500ms, "2.5"},
        {" 7 ", 7s, "7"},
        {"0.2", 1s, "1"},           // at least a second
        {"100000", 86400s, "86400"},   // at most a day
        {"1e9", 86400s, "86400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        const std::chrono::milliseconds bound = rt::sql::statementTimeoutFrom(QString::fromUtf8(c.setting));
        EXPECT_EQ(bound.count(), c.bound.count());
        const rt::test::StatementTimeoutForTest inForce{bound};
        EXPECT_EQ(rt::sql::statementTimeoutText(false),
                  QStringLiteral("数据库服务器在 %1 秒内没有应答，语句已取消。").arg(QString::fromUtf8(c.seconds)));
    }
}
