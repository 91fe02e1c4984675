#pragma once
// Shared by the window tests and the whole-program scenarios: a
// program directory of its own for each test (varn.ini, varn.db,
// error.log), the global state put back afterwards, a response-window
// double, opening a window and acting in it as a person does, the texts of
// the message boxes shown, pictures of windows for scripts/screenshot, and
// the sqlite3 client to look at the database as nobody's code but its own.

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace sessiontest {

// A modal window with nothing in it: what an onOpen handler does with it is
// the answer (closeWithReturn) or none (closeWindow).
class w_test_dialog : public rt::Window {
public:
    explicit w_test_dialog(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        setWindowType(rt::WindowType::Response);
        resize(1000, 600);
    }
};

// Registers the double under a class name (replacing what is there).
inline void registerDialogDouble(const QString &name)
{
    rt::registerClass(name, rt::ClassKind::Window, [](rt::Object *p) -> rt::Object * { return new w_test_dialog(p); });
}

// Answers a modal window of that class with a text, or closes it without an
// answer when the text is null.
inline void answerWindow(const QString &className, const QString &answer)
{
    rt::test::onOpen(className, [answer](rt::Window *w) {
        if (answer.isNull())
            rt::closeWindow(w);
        else
            rt::closeWithReturn(w, answer);
    });
}

// The class names of the windows opened so far, in order.
inline QStringList openedClasses()
{
    QStringList l;
    for (const rt::test::OpenRecord &r : rt::test::opens())
        l << r.className.toLower();
    return l;
}

// Installs `act` for the window of that class, lets `open` open it, and
// closes the window when `act` left it open; answers whether it was still
// open then.
template <class W>
bool actInWindow(const QString &className, const std::function<void(W *)> &act, const std::function<void()> &open)
{
    bool isOpen = false;
    rt::test::onOpen(className, [&](rt::Window *w) {
        auto *win = qobject_cast<W *>(w);
        ASSERT_NE(win, nullptr);
        act(win);
        isOpen = win->isOpen();
        if (isOpen)
            rt::closeWindow(win);
    });
    open();
    return isOpen;
}

// The texts of the message boxes shown so far, in order.
inline QStringList boxTexts()
{
    QStringList l;
    for (const auto &b : rt::test::messageBoxes())
        l << b.text;
    return l;
}

// With VARN_E2E_SHOTS naming a directory, a picture of the window as it is
// now goes there (scripts/screenshot --scenes; to look at what a person
// sees, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb).
inline void shoot(rt::Window *w, const char *file)
{
    const QString dir = qEnvironmentVariable("VARN_E2E_SHOTS");
    if (dir.isEmpty() || !w || !w->widget())
        return;
    QDir().mkpath(dir);
    w->widget()->grab().save(QDir(dir).filePath(QString::fromLatin1(file)), "PNG");
}

// Closes every window still open and lets Qt delete them.
inline void closeAllWindows()
{
    for (rt::Window *w : rt::openWindows())
        rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The globals of a run back to their starting values.
inline void resetGlobals()
{
    if (sqlca.isConnected())
        sqlca.disconnect();
    delete uo_fun;
    uo_fun = nullptr;
    gs_username.clear();
    gs_truename.clear();
    gs_password.clear();
    gs_userstatus.clear();
    gs_xxmc.clear();
    gs_parm.clear();
    gl_bjs = 0;
    rt::message().clear();
}

// A program directory of its own, which is also its data folder: varn.ini,
// varn.db and error.log live there for the test's length.
class Installation {
public:
    Installation()
    {
        rt::test::resetSysHooks();
        rt::test::resetSqlHooks();
        rt::test::setProgramDir(m_dir.path());
        rt::test::setDataDir(m_dir.path());
        rt::test::setIniFile(iniPath());
        rt::test::setErrorLog(m_dir.filePath(QStringLiteral("error.log")));
    }
    ~Installation()
    {
        closeAllWindows();
        resetGlobals();
        rt::test::resetSysHooks();
        rt::test::resetSqlHooks();
    }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    QString dir() const { return m_dir.path(); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("varn.ini")); }
    QString dbPath() const { return m_dir.filePath(QStringLiteral("varn.db")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("error.log")); }

    // varn.ini in the ANSI code page, as the system's files are.
    void writeIni(const QString &text) const
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rt::toAnsi(text));
    }

    // A new installation's database (schema and seed) with these
    // statements run on it and committed.
    void prepareDatabase(const QStringList &statements = {}) const
    {
        rt::Transaction t;
        t.DBMS = QStringLiteral("ODBC");
        t.DBParm = QStringLiteral("ConnectString='DSN=varn;UID=;PWD='");
        ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
        for (const QString &s : statements)
            ASSERT_NE(rt::sql::execute(t, s), -1) << s.toStdString() << ": " << t.SQLErrText.toStdString();
        ASSERT_EQ(t.commit(), 0);
        t.disconnect();
    }

    // Connects sqlca to this installation's embedded database (made on
    // first use), AutoCommit false, as the start-up leaves it.
    void connectSqlca() const
    {
        sqlca.DBMS = QStringLiteral("ODBC");
        sqlca.Database.clear();
        sqlca.LogID.clear();
        sqlca.LogPass.clear();
        sqlca.ServerName.clear();
        sqlca.DBParm = QStringLiteral("ConnectString='DSN=varn;UID=;PWD='");
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
    }

    // What the sqlite3 client answers for a query: rows separated by
    // newlines, columns by "|", NULL as "<null>". Started by fork and exec,
    // not QProcess, so that a thread checker built into the test keeps the
    // order of the test's thread with the program's helper threads (runtime/
    // sql/program_run_test_support.h).
    QString query(const QString &sql) const
    {
        const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                                                                                  QStringLiteral("-nullvalue"), QStringLiteral("<null>"), dbPath(), sql});
        if (!p.ok())
            return QStringLiteral("sqlite3 failed: ") + (p.started ? QString::fromUtf8(p.errorOutput) : p.error);
        QString out = QString::fromUtf8(p.output);
        while (out.endsWith(u'\n'))
            out.chop(1);
        return out;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace sessiontest
