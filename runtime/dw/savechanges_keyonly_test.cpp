// Lists whose update checks their key alone (updatewhere=0): the menu
// maintenance list, and a list whose columns are left out of its update's
// check. A save loses its COMMIT's answer (stored); the user goes on in the
// list; another workstation changes, deletes or renumbers the same rows
// before the list's next save learns the save stored. The list then shows
// what is stored, and an edit made since is put back only on the row the
// user made it on, as that row was sent: never on another row that now
// holds its key, never over a change it did not see; an edit not put back
// is named. Nothing is sent twice.
#include "runtime/dw/datastore.h"
#include "runtime/dw/quietstore_test_support.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::test::QuietStore;

// The menu table's number, group and item, the update checking the key
// alone.
const char *const kKeyOnly = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=no key=yes name=bh dbname="sys_menu.bh" )
 column=(type=char(60) update=yes updatewhereclause=no name=groupname dbname="sys_menu.groupname" )
 column=(type=char(60) update=yes updatewhereclause=no name=itemname dbname="sys_menu.itemname" )
 retrieve="SELECT sys_menu.bh, sys_menu.groupname, sys_menu.itemname FROM sys_menu" update="sys_menu" updatewhere=0 sort="bh A" )
)";

QString menuList()
{
    QFile f(QString::fromLocal8Bit(qgetenv("VARN_SOURCE_DIR")) + QStringLiteral("/datawindows/dw_menu_brow.srd"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class SaveKeyOnly : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server to lose";
        EngineTest::SetUp();
    }
    // "bh:groupname:itemname" of every menu row, read on a connection of its own.
    QString table()
    {
        rt::Transaction c;
        db->configure(c);
        if (c.connect() != 0)
            return QStringLiteral("<no connection>");
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT bh, groupname, itemname FROM sys_menu ORDER BY bh"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + u':' + q.value(1).toString() + u':' + q.value(2).toString();
        c.disconnect();
        return out.join(u',');
    }
    // Another workstation's statements (separated by "; "), committed.
    bool another(const QString &sql)
    {
        rt::Transaction o;
        db->configure(o);
        if (o.connect() != 0)
            return false;
        QSqlQuery q(o.database());
        bool ok = true;
        for (const QString &one : sql.split(QStringLiteral("; ")))
            ok = ok && q.exec(one);
        o.commit();
        o.disconnect();
        return ok;
    }
};

TEST_P(SaveKeyOnly, AnEditMadeAfterAStoredSaveLandsOnlyOnItsOwnRowAsSent)
{
    const QString menu = menuList();
    ASSERT_FALSE(menu.isEmpty()) << "dw_menu_brow.srd not found under VARN_SOURCE_DIR";
    const struct {
        const char *list;
        QString definition;
    } lists[] = {{"the menu maintenance list", menu}, {"a list whose update checks its key alone", QString::fromUtf8(kKeyOnly)}};
    const QStringList named{QStringLiteral("2，g，TWO")};
    const struct {
        const char *what;
        QString other;         // the other workstation's statements, after the lost save
        bool laterDelete;      // the edit since: row 2 deleted, else its group changed
        QStringList notKept;   // named as not put back
        QString stored;        // the table in the end
    } cases[] = {
        {"nobody else, an edit", {}, false, {}, QStringLiteral("1:g:one,2:LATE:TWO,3:g:three")},
        {"nobody else, a deletion", {}, true, {}, QStringLiteral("1:g:one,3:g:three")},
        {"changed elsewhere, an edit", QStringLiteral("UPDATE sys_menu SET itemname = 'OTHER' WHERE bh = 2"), false, named,
         QStringLiteral("1:g:one,2:g:OTHER,3:g:three")},
        {"changed elsewhere, a deletion", QStringLiteral("UPDATE sys_menu SET itemname = 'OTHER' WHERE bh = 2"), true, named,
         QStringLiteral("1:g:one,2:g:OTHER,3:g:three")},
        {"deleted elsewhere, an edit", QStringLiteral("DELETE FROM sys_menu WHERE bh = 2"), false, named,
         QStringLiteral("1:g:one,3:g:three")},
        {"deleted elsewhere, a deletion", QStringLiteral("DELETE FROM sys_menu WHERE bh = 2"), true, {},
         QStringLiteral("1:g:one,3:g:three")},
        {"deleted and renumbered elsewhere, an edit",
         QStringLiteral("DELETE FROM sys_menu WHERE bh = 2; UPDATE sys_menu SET bh = 2 WHERE bh = 3"), false, named,
         QStringLiteral("1:g:one,2:g:three")},
        {"deleted and renumbered elsewhere, a deletion",
         QStringLiteral("DELETE FROM sys_menu WHERE bh = 2; UPDATE sys_menu SET bh = 2 WHERE bh = 3"), true, named,
         QStringLiteral("1:g:one,2:g:three")},
    };
    for (const auto &l : lists)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(l.list) + ", " + c.what);
            ASSERT_TRUE(another(QStringLiteral("DELETE FROM sys_menu; INSERT INTO sys_menu (bh, groupname, itemname) "
                                               "VALUES (1, 'g', 'one'), (2, 'g', 'two'), (3, 'g', 'three')")));
            std::unique_ptr<rt::test::PgProxy> link = rt::test::linkToTestServer();
            ASSERT_TRUE(link);
            rt::Transaction t;
            db->configure(t);
            t.ServerName = link->serverName();
            ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
            QuietStore a;
            ASSERT_EQ(a.create(l.definition), 1);
            a.setTransObject(&t);
            ASSERT_EQ(a.retrieve(), 3);
            ASSERT_EQ(a.setSort(QStringLiteral("bh A")), 1);
            ASSERT_EQ(a.sort(), 1);

            // the lost save: row 2's item
            a.setItem(2, "itemname", "TWO");
            link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
            link->refuse(true);
            QString err;
            ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
            ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
            ASSERT_EQ(table(), QStringLiteral("1:g:one,2:g:TWO,3:g:three"));

            // the user goes on on row 2; the other workstation meanwhile
            if (c.laterDelete) {
                ASSERT_EQ(a.deleteRow(2), 1);
            } else {
                a.setItem(2, "groupname", "LATE");
            }
            if (!c.other.isEmpty()) {
                ASSERT_TRUE(another(c.other));
            }
            link->refuse(false);

            EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
            EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(c.notKept.isEmpty() && c.other.isEmpty(), c.notKept))
                << err.toStdString();
            EXPECT_FALSE(t.outcomePending());
            EXPECT_NE(rt::saveChanges(a, t, &err), -1) << err.toStdString();
            EXPECT_EQ(table(), c.stored);
            EXPECT_EQ(a.modifiedCount() + a.deletedCount(), 0);
            t.disconnect();
        }
}

VRT_ON_BOTH_ENGINES(SaveKeyOnly);

} // namespace
