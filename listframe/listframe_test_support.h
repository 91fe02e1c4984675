#pragma once
// Shared by the list frame's tests: a window holding a uo_report as the main
// frame holds it, a scratch database behind sqlca, list definitions, and
// windows that stand in for the tool dialogs.

#include "controls/uo_dwsort.h"
#include "listframe/uo_report.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace listtest {

// A grid over the table t (a, b, c): header texts a_t, b_t, c_t, columns
// 300 wide side by side; the SELECT is given.
inline QString gridOverT(const QString &select)
{
    return QStringLiteral(R"(release 8;
datawindow(units=0 color=16777215 processing=1 grid.lines=0 )
header(height=76 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=long updatewhereclause=yes name=a dbname="t.a" )
 column=(type=long updatewhereclause=yes name=b dbname="t.b" )
 column=(type=char(20) updatewhereclause=yes name=c dbname="t.c" )
 retrieve="%1" )
text(band=header alignment="2" text="A" border="6" color="0" x="5" y="4" height="64" width="300" name=a_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="B" border="6" color="0" x="310" y="4" height="64" width="300" name=b_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="C" border="6" color="0" x="615" y="4" height="64" width="300" name=c_t font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=1 alignment="1" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="300" name=a font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=2 alignment="1" tabsequence=20 border="0" color="0" x="310" y="4" height="68" width="300" name=b font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=3 alignment="0" tabsequence=30 border="0" color="0" x="615" y="4" height="68" width="300" name=c font.face="宋体" font.height="-9" font.weight="400" )
)")
        .arg(select);
}

// sqlca on a scratch database of its own for the test's length, with the
// table t (a, b, c) holding five rows: a = 1..5, b = a mod 2, c "r<a>".
class Database {
public:
    Database()
    {
        if (!m_db.ok())
            return;
        if (sqlca.isConnected())
            sqlca.disconnect();
        m_db.configure(sqlca);
        if (sqlca.connect() != 0)
            return;
        sqlca.AutoCommit = false;
        bool ok = rt::sql::execute(sqlca, QStringLiteral("CREATE TABLE t (a INTEGER, b INTEGER, c VARCHAR(20))")) != -1;
        for (int a = 1; a <= 5 && ok; ++a)
            ok = rt::sql::execute(sqlca, QStringLiteral("INSERT INTO t (a, b, c) VALUES (:a, :b, :c)"),
                                  {a, a % 2, QStringLiteral("r%1").arg(a)})
                 != -1;
        m_ok = ok && sqlca.commit() == 0;
    }
    ~Database()
    {
        if (sqlca.isConnected())
            sqlca.disconnect();
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_db.ok() ? sqlca.SQLErrText : m_db.error(); }
    // Runs statements on sqlca and commits them.
    bool run(const QStringList &statements)
    {
        for (const QString &s : statements)
            if (rt::sql::execute(sqlca, s) == -1)
                return false;
        return sqlca.commit() == 0;
    }

private:
    rt::test::ScratchDatabase m_db;
    bool m_ok = false;
};

// The list as the main frame shows it: a window, the list opened in it by
// class name at (x, y), sized and laid out.
class ListHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_list_host"));
        w->resize(5000, 2600);
        ASSERT_EQ(rt::open(w), 1);
        rt::UserObject *o = nullptr;
        ASSERT_EQ(rt::openUserObject(w, o, QStringLiteral("uo_report"), listX, listY), 1);
        uo = qobject_cast<uo_report *>(o);
        ASSERT_NE(uo, nullptr);
        uo->resize(3749, 1528);
        uo->call(QStringLiteral("of_resize"));
        rt::test::clearOpens();
        gs_inc = QStringLiteral("Morvel");
        rt::setSystemErrorHandler([this] { systemErrors << rt::error().Text; });
    }
    void TearDown() override
    {
        rt::setSystemErrorHandler({});
        rt::test::setDwTrace(false);
        for (const QString &name : std::as_const(registered))
            rt::unregisterClass(name);
        // As the main frame does: the work object goes first, then the window.
        if (w && uo)
            rt::closeUserObject(w, uo);
        if (w)
            rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A response window standing in for a dialog: the handler answers it.
    class w_double : public rt::Window {
    public:
        explicit w_double(rt::Object *parent = nullptr) : rt::Window(parent)
        {
            setWindowType(rt::WindowType::Response);
            resize(1000, 600);
        }
    };
    void registerDialog(const QString &name)
    {
        rt::registerClass(name, rt::ClassKind::Window, [](rt::Object *p) -> rt::Object * { return new w_double(p); });
        registered << name;
    }
    // The dialog answers with a text (closes without one when it is null).
    void answerDialog(const QString &name, const QString &answer)
    {
        registerDialog(name);
        rt::test::onOpen(name, [answer](rt::Window *d) {
            if (answer.isNull())
                rt::closeWindow(d);
            else
                rt::closeWithReturn(d, answer);
        });
    }

    // Gives the grid a definition over t and sqlca, and retrieves it.
    void bindGrid(const QString &select = QStringLiteral("SELECT t.a, t.b, t.c FROM t"))
    {
        ASSERT_EQ(uo->dw_1->create(gridOverT(select)), 1);
        uo->dw_1->setTransObject(&sqlca);
    }

    static constexpr int listX = 300;
    static constexpr int listY = 50;
    rt::Window *w = nullptr;
    uo_report *uo = nullptr;
    QStringList systemErrors;
    QStringList registered;
};

} // namespace listtest
