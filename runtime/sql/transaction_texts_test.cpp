// Texts on their way to the database and back: quoted into a statement on a
// server whose account has standard_conforming_strings off, bound as the
// first statement of a new thread, and the text of a statement the embedded
// database refuses because another connection writes.
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <thread>

using rt::Transaction;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

long count(Transaction &tr, const QString &where)
{
    QVariant n;
    if (rt::sql::selectInto(tr, QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE ") + where, {}, {n}) != 0)
        return -1;
    return long(n.toLongLong());
}

// An account of its own whose sessions have standard_conforming_strings
// off, as ALTER ROLE sets it; dropped again at the end.
class AccountWithoutStandardStrings {
public:
    explicit AccountWithoutStandardStrings(const rt::test::PgServer &server) : m_server(server)
    {
        m_name = QStringLiteral("vrt_scs_off_%1").arg(QCoreApplication::applicationPid());
        m_error = rt::test::pgAdmin(m_server, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'scs-off-pw'").arg(m_name));
        if (m_error.isEmpty())
            m_error = rt::test::pgAdmin(m_server, QStringLiteral("ALTER ROLE %1 SET standard_conforming_strings = off").arg(m_name));
    }
    ~AccountWithoutStandardStrings() { rt::test::pgAdmin(m_server, QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name)); }
    const QString &name() const { return m_name; }
    const QString &error() const { return m_error; }

private:
    rt::test::PgServer m_server;
    QString m_name;
    QString m_error;
};

} // namespace

// A text meant to end the quoting early finds no more rows on a session of
// that account than a plain text does: the program's sessions have the
// setting on whatever the account says.
TEST(QuotedTexts, AnAccountWithoutStandardStringsGetsNoExtraRows)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    AccountWithoutStandardStrings account(server);
    ASSERT_TRUE(account.error().isEmpty()) << s(account.error());
    {
        rt::test::ScratchDatabase db(Transaction::Engine::PostgreSQL);
        ASSERT_TRUE(db.ok()) << s(db.error());
        Transaction &owner = db.transaction();
        for (const QString &name : {QStringLiteral("张三"), QStringLiteral("a\\b"), QStringLiteral("x")})
            ASSERT_EQ(rt::sql::execute(owner, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES ((SELECT count(*) + 1 FROM fb_xsxx), :n)"), {name}), 0)
                << s(owner.SQLErrText);
        ASSERT_EQ(rt::sql::executeImmediate(owner, QStringLiteral("GRANT SELECT ON fb_xsxx TO %1").arg(account.name())), 0);
        ASSERT_EQ(owner.commit(), 0);

        Transaction tr;
        db.configure(tr);
        tr.LogID = account.name();
        tr.LogPass = QStringLiteral("scs-off-pw");
        ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
        QString setting;
        ASSERT_EQ(rt::sql::selectInto(tr, QStringLiteral("SELECT current_setting('standard_conforming_strings')"), {}, {setting}), 0);
        EXPECT_EQ(setting, QStringLiteral("on"));
        const QString hostile = QStringLiteral("x\\' OR 1=1 --");
        EXPECT_EQ(count(tr, QStringLiteral("name = ") + rt::sql::quoteLiteral(hostile)), 0);
        EXPECT_EQ(count(tr, QStringLiteral("name Like ") + rt::sql::quoteLiteral(QStringLiteral("%") + hostile + QStringLiteral("%")) +
                                QStringLiteral(" ESCAPE '!'")),
                  0);
        EXPECT_EQ(count(tr, QStringLiteral("name = ") + rt::sql::quoteLiteral(QStringLiteral("a\\b"))), 1);
        EXPECT_EQ(count(tr, QStringLiteral("name <> ") + rt::sql::quoteLiteral(hostile)), 3);
        tr.disconnect();
    }
}

class TextsTest : public rt::test::EngineTest {};
VRT_ON_BOTH_ENGINES(TextsTest);

// The first statement a new thread runs, binding nothing but empty texts,
// stores empty texts, not nulls (the thread's room for bound texts is still
// empty then).
TEST_P(TextsTest, ANewThreadsFirstStatementOfEmptyTextsStoresEmptyTexts)
{
    db.reset();
    const Transaction::Engine engine = GetParam();
    std::string failure;
    QString stored;
    std::thread worker([&] {
        rt::test::ScratchDatabase own(engine);
        if (!own.ok()) {
            failure = s(own.error());
            return;
        }
        Transaction &t = own.transaction();
        {
            Transaction::Statement st(t);
            if (!st.prepare(QStringLiteral("INSERT INTO fb_xsxx (bh, name, bz) VALUES (7, ?, ?)")) ||
                !st.exec(QVariantList{QString(""), QString("")}) || t.commit() != 0) {
                failure = s(t.SQLErrText);
                return;
            }
        }
        QSqlQuery q(t.database());
        if (!q.exec(QStringLiteral("SELECT name IS NULL, bz IS NULL, length(name), length(bz) FROM fb_xsxx WHERE bh = 7")) || !q.next()) {
            failure = "not read back";
            return;
        }
        for (int i = 0; i < 4; ++i)
            stored += q.value(i).toString() + u' ';
    });
    worker.join();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(stored, GetParam() == Transaction::Engine::PostgreSQL ? QStringLiteral("false false 0 0 ") : QStringLiteral("0 0 0 0 "));
}

// A change refused on the embedded database because another connection
// holds the write lock past the wait says in Chinese that another
// workstation writes and to save again; the engine's own English text is
// not shown.
TEST_P(TextsTest, ALockedEmbeddedDatabaseSaysAnotherWorkstationWrites)
{
    if (isPg())
        GTEST_SKIP() << "a server has no lock of the whole database";
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("texts_writer"));
    other.setDatabaseName(db->name());
    ASSERT_TRUE(other.open());
    {
        QSqlQuery w(other);
        ASSERT_TRUE(w.exec(QStringLiteral("BEGIN IMMEDIATE")));
        EXPECT_EQ(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, 'x')")), -1);
        EXPECT_EQ(tr().SQLDBCode & 0xff, 5);
        EXPECT_EQ(tr().SQLErrText, rt::sql::embeddedBusyText());
        EXPECT_EQ(tr().SQLErrText, QStringLiteral("另一台工作站正在写入数据，请稍后再保存一次。"));
        // the list's way of storing rows says the same
        Transaction::Statement st(tr());
        if (st.prepare(QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (?, ?)"))) {
            EXPECT_FALSE(st.exec(QVariantList{2, QStringLiteral("y")}));
            EXPECT_EQ(tr().SQLErrText, rt::sql::embeddedBusyText());
        }
        w.exec(QStringLiteral("ROLLBACK"));
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("texts_writer"));
    tr().rollback();
    EXPECT_EQ(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, 'x')")), 0) << s(tr().SQLErrText);
}
