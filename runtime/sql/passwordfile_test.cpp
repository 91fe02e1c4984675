// The user's password file, read as the PostgreSQL client reads it, the
// server's name compared in any letter case.
#include "runtime/sql/passwordfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rt::sql;

namespace {
std::string s(const QString &q) { return q.toStdString(); }
} // namespace

// Writes one file holding all the sample lines, runs each case against it, then checks that a
// wider mode or a missing file gives no password.
TEST(PasswordFile, TheFirstLineThatNamesTheServerPortDatabaseAndAccount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pgpass"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Order matters here: the two near misses differ from the "first" line in database or port
    // only, and "second" would match the same lookups as "first" but comes later, so getting it
    // would mean the first match did not win. The "\r\n" ending checks that the carriage return
    // does not become part of the password.
    f.write("# the school's server\n"
            "school-db:5432:other:varn:not-this-database\n"
            "school-db:5433:varn:varn:not-this-port\n"
            "school-db:5432:varn:varn:first\r\n"
            "SCHOOL-DB:5432:varn:varn:second\n"
            "db\\:1:*:varn:varn:a\\:b\\\\c\n"
            "colons:5432:varn:varn:\\:x\\:\\:y\\:\n"
            "backslash-last:5432:varn:varn:z\\\n"
            "star:5432:varn:\\*:literal-star\n"
            "*:*:*:office:any-server\n"
            "short:line\n");
    // Closing flushes the buffered text, which the lookup reads through a QFile of its own.
    f.close();
    // Owner-only mode is needed before the cases run: a file created under a common umask is
    // readable by others, and every lookup would then return nothing.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    struct Case {
        const char *what;
        QString host, port, database, user;
        // nullopt means no line may match, which differs from a line with an empty password.
        std::optional<QString> password;
    };
    const Case cases[] = {
        {"the host as the program writes it", "SCHOOL-DB", "5432", "varn", "varn", QStringLiteral("first")},
        {"the host as written", "school-db", "5432", "varn", "varn", QStringLiteral("first")},
        {"mixed letters", "School-Db", "5432", "varn", "varn", QStringLiteral("first")},
        {"another port", "school-db", "5433", "varn", "varn", QStringLiteral("not-this-port")},
        {"escaped ':' and '\\'", "DB:1", "6000", "varn", "varn", QStringLiteral("a:b\\c")},
        {"':' first, doubled and last in the password", "colons", "5432", "varn", "varn", QStringLiteral(":x::y:")},
        {"a '\\' that ends the line stays", "backslash-last", "5432", "varn", "varn", QStringLiteral("z\\")},
        {"an escaped '*' is the letter, not any account", "star", "5432", "varn", "*", QStringLiteral("literal-star")},
        {"an escaped '*' matches no other account", "star", "5432", "varn", "varn", std::nullopt},
        {"wildcards", "elsewhere", "1", "x", "office", QStringLiteral("any-server")},
        {"the account's letters count", "school-db", "5432", "varn", "VARN", std::nullopt},
        {"no such port", "school-db", "5999", "varn", "varn", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = passwordFromFile(file, c.host, c.port, c.database, c.user);
        // Stops before the comparison below when only one side has a value, so c.password is
        // dereferenced only when it is set.
        ASSERT_EQ(got.has_value(), c.password.has_value());
        if (got) {
            EXPECT_EQ(s(*got), s(*c.password));
        }
    }

    // The client library ignores a file others may read; so does the lookup.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // The same arguments found "first" above, so the added group-read bit alone accounts for the
    // empty result.
    EXPECT_FALSE(passwordFromFile(file, "school-db", "5432", "varn", "varn").has_value());
    EXPECT_FALSE(passwordFromFile(dir.filePath("missing"), "school-db", "5432", "varn", "varn").has_value());
}
