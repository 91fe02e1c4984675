// The application object and the start-up.
#include "shell/varn.h"

#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/strings.h"
#include "runtime/sql/embedded.h"
#include "runtime/sys/files.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/profile.h"
#include "runtime/sys/registry_store.h"
#include "runtime/sys/savefile.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// "varn" in Base64; no password is kept in the program.
const QString kUid = QStringLiteral("dmFybg");
const QString kPwd = QStringLiteral("");

const QString kOption = QStringLiteral("option");

QString title() { return gs_inc + QStringLiteral("软件"); }

void showConnectFailure()
{
    rt::messageBox(title(),
                   QStringLiteral("不能连接到指定的数据库!!!") + QLatin1Char('\n') + QStringLiteral("错误信息：")
                       + QLatin1Char('\n') + sqlca.SQLErrText,
                   rt::Exclamation);
}

// The school's name; false when the read failed with a database error
// (no row leaves gs_xxmc as it was).
bool readSchool()
{
    rt::sql::selectInto(sqlca, QStringLiteral("SELECT xxmc FROM sys_school"), {}, {gs_xxmc});
    return sqlca.SQLCode != -1;
}

// After a failed read of the school: a school record of more than one row
// (two first-run set-ups at one moment, before the set-up locked the
// record) is said as what it is, with what to do; true when it was so.
bool saidSeveralSchools()
{
    const QString why = sqlca.SQLErrText;
    QVariant ll_rows, ls_first, ls_last;
    if (rt::sql::selectInto(sqlca, QStringLiteral("SELECT COUNT(*), MIN(xxmc), MAX(xxmc) FROM sys_school"), {},
                            {ll_rows, ls_first, ls_last})
            != 0
        || rt::toLong(ll_rows) < 2) {
        sqlca.SQLErrText = why;
        return false;
    }
    const long rows = rt::toLong(ll_rows);
    QString names = QStringLiteral("“%1”、“%2”").arg(rt::toString(ls_first), rt::toString(ls_last));
    if (rows > 2)
        names += QStringLiteral("等");
    rt::messageBox(title(),
                   QStringLiteral("数据库的学校表（sys_school）中有 %1 个学校的记录（%2），本系统只能有一个学校，程序不能启动。"
                                  "这通常是两台工作站同时做了系统初始化造成的。\n"
                                  "请数据库管理员在学校表中只留下本校的一行，删除其余的行；"
                                  "两次初始化各自建立的系统管理员也都在用户表（sys_user）中，登录后请在用户管理中删除不用的那个。"
                                  "然后重新启动程序。")
                       .arg(rows)
                       .arg(names),
                   rt::StopSign);
    return true;
}

// Opens a response window and tells whether it answered "success" (in any
// letter case, blanks around it ignored). A window that cannot be opened
// gives no answer, never the answer of an earlier one.
bool openAnsweredSuccess(const QString &className)
{
    rt::message().clear();
    if (rt::open(className) != 1)
        return false;
    return rt::trim(rt::lower(rt::message().StringParm)) == QStringLiteral("success");
}
} // namespace

varn::varn(rt::Object *parent) : rt::Application(QStringLiteral("varn"), parent)
{
    // The global transaction, message and error objects exist for the
    // whole process; create and destroy have nothing more to make or free.
    on(QStringLiteral("create"), [] {});
    on(QStringLiteral("open"), [this] { startUp(); });
    on(QStringLiteral("systemerror"), [] { rt::open(QStringLiteral("w_system_error")); });
    on(QStringLiteral("close"), [this] { shutDown(); });
    on(QStringLiteral("destroy"), [] {});
}

varn::~varn() = default;

QString varn::builtinUser() { return kUid; }
QString varn::builtinPassword() { return kPwd; }

rt::sql::ConnectSettings varn::readSettings(const QString &ls_uid, const QString &ls_pwd)
{
    const QString ls_dbms = rt::profileString(rt::iniFilePath(), kOption, QStringLiteral("DBMS"), QStringLiteral("单机"));
    const QString ls_logpass = rt::profileString(rt::iniFilePath(), kOption, QStringLiteral("LogPass"), QStringLiteral("none"));
    const QString ls_logid = rt::profileString(rt::iniFilePath(), kOption, QStringLiteral("Logid"), QStringLiteral("none"));
    const QString ls_servername =
        rt::upper(rt::profileString(rt::iniFilePath(), kOption, QStringLiteral("ServerName"), QStringLiteral("none")));
    return rt::sql::composeSettings(ls_dbms, ls_logpass, ls_logid, ls_servername, ls_uid, ls_pwd);
}

void varn::startUp()
{
    // A change of the settings or the registry file that could not be
    // made (another program holds the file, the file is read-only) is said
    // where the user works.
    rt::ChangeLock::setNotice([this](const QString &text) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            rt::messageBox(title(), text, rt::Exclamation);
    });
    // What a save of the program's own files, killed part-way, left.
    for (const QString &file : {rt::iniFilePath(), rt::registryFile(), rt::errorLogPath()}) {
        rt::removeSaveLeftovers(file);
        rt::ChangeLock::removeLeftover(file);
    }
    delete uo_fun;
    uo_fun = new uo_function;
    const QString ls_uid = uo_fun->f_decode(kUid);
    const QString ls_pwd = uo_fun->f_decode(kPwd);

    // A configuration that is there but cannot be read is reported: its
    // defaults would quietly make a new local database instead.
    const QString ls_unreadable = rt::profileReadError(rt::iniFilePath());
    if (!ls_unreadable.isEmpty()) {
        rt::messageBox(title(),
                       QStringLiteral("不能读取配置文件 ") + rt::iniFilePath() + QStringLiteral("!!!") + QLatin1Char('\n')
                           + QStringLiteral("错误信息：") + QLatin1Char('\n') + ls_unreadable,
                       rt::Exclamation);
        return;
    }

    const rt::sql::ConnectSettings s = readSettings(ls_uid, ls_pwd);
    sqlca.DBMS = s.DBMS;
    sqlca.Database = s.Database;
    sqlca.LogID = s.LogID;
    sqlca.LogPass = s.LogPass;
    sqlca.ServerName = s.ServerName;
    sqlca.DBParm = s.DBParm;
    sqlca.connect();
    if (sqlca.SQLCode != 0) {
        showConnectFailure();
        return;
    }
    sqlca.AutoCommit = false;

    // A read that fails is a database that cannot be used, not a new
    // installation: only a missing or empty name starts the first run.
    if (!readSchool()) {
        if (!saidSeveralSchools())
            showConnectFailure();
        return;
    }
    if (gs_xxmc.isEmpty()) {
        if (!openAnsweredSuccess(QStringLiteral("w_init"))) {
            sqlca.disconnect();
            rt::haltClose();
            return;
        }
        if (!readSchool()) {
            if (!saidSeveralSchools())
                showConnectFailure();
            return;
        }
    }

    if (!openAnsweredSuccess(QStringLiteral("w_login")))
        return;
    rt::randomize(0);
    rt::open(QStringLiteral("w_main"));
    // The frame shows itself in its posted set-up: let that run before the
    // start-up hands over to the event loop, which only runs while a window
    // is shown.
    rt::processPosted();
}

void varn::shutDown()
{
    delete uo_fun;
    uo_fun = nullptr;
    sqlca.disconnect();
}
