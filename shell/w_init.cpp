// The first-run set-up window.
#include "shell/w_init.h"

#include "controls/uo_hline.h"
#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/color.h"
#include "runtime/ui/messagebox.h"
#include "session/rights.h"
#include "session/session.h"
#include "users/password.h"
#include "session/uo_function.h"

#include <QKeySequence>
#include <QShortcut>

RT_REGISTER_CLASS(w_init, Window);

namespace {
const QString kFace = QStringLiteral("宋体");

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

rt::StaticText *text(rt::Window *w, const char *name, const QString &caption, int x, int y, int width, int height)
{
    auto *st = new rt::StaticText(w, QString::fromLatin1(name));
    st->place(x, y, width, height);
    st->setFont(kFace, -9, 400);
    st->setText(caption);
    return st;
}

rt::SingleLineEdit *edit(rt::Window *w, const char *name, int y, int limit, bool password, int tab)
{
    auto *sle = new rt::SingleLineEdit(w, QString::fromLatin1(name));
    sle->place(891, y, 987, 80);
    sle->setFont(kFace, -9, 400);
    sle->setLimit(limit);
    sle->setPassword(password);
    sle->setTabOrder(tab);
    return sle;
}

rt::CommandButton *button(rt::Window *w, const char *name, const QString &caption, int x, int tab)
{
    auto *cb = new rt::CommandButton(w, QString::fromLatin1(name));
    cb->place(x, 1236, 357, 96);
    cb->setFont(kFace, -9, 400);
    cb->setText(caption);
    cb->setTabOrder(tab);
    return cb;
}

// Takes the school record's lock for the open transaction of `tr`, held to
// its end: a second set-up's lock waits for it, while plain reads (a start,
// a login) go on.
bool lockSchool(rt::Transaction &tr)
{
    if (tr.engine() == rt::Transaction::Engine::PostgreSQL)
        return rt::sql::executeImmediate(tr, QStringLiteral("LOCK TABLE sys_school IN EXCLUSIVE MODE")) == 0;
    // The embedded database: a change that touches no row takes its write
    // lock, which a second writer waits for.
    return rt::sql::execute(tr, QStringLiteral("UPDATE sys_school SET xxmc = xxmc WHERE 1 = 0")) != -1;
}

// Alt + key moves the focus to an edit (the edits' accelerator keys).
void accelerator(rt::Window *w, Qt::Key key, rt::SingleLineEdit *target)
{
    auto *sc = new QShortcut(QKeySequence(Qt::ALT | key), w->widget());
    sc->setContext(Qt::WindowShortcut);
    QObject::connect(sc, &QShortcut::activated, target, [target] { target->setFocus(); });
}
} // namespace

w_init::w_init(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_init"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("“Solvane系统”初始化向导"));
    setIcon(QString());
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(rt::ColorButtonFace);
    resize(2377, 1468);

    st_3 = text(this, "st_3", QStringLiteral("    请输入学校名称及相关信息，系统管理员名称及初始密码。"), 32, 104, 1550, 48);
    st_3->setBackColor(rt::ColorWhite);
    st_1 = text(this, "st_1", QStringLiteral("系统初始化："), 32, 24, 402, 48);
    st_1->setFont(kFace, -9, 700);
    st_1->setBackColor(rt::ColorWhite);
    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->move(0, 1172);
    uo_2->setWidth(2386);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->move(0, 180);
    uo_1->setWidth(2386);
    st_2 = text(this, "st_2", QString(), 0, 0, 2386, 180);
    st_2->setBackColor(rt::ColorWhite);
    // The band lies behind the two texts written on it.
    st_2->widget()->lower();

    dw_2 = new rt::DataWindowControl(this);
    dw_2->setInstanceName(QStringLiteral("dw_2"));
    dw_2->setDataObject(QStringLiteral("dw_user_brow"));
    dw_2->setVisible(false);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(439, 224, 1458, 592);
    dw_1->setBorder(false);
    dw_1->setTabOrder(10);
    dw_1->setDataObject(QStringLiteral("dw_company"));

    sle_4 = edit(this, "sle_4", 1048, 50, true, 40);
    sle_3 = edit(this, "sle_3", 940, 50, true, 30);
    sle_2 = edit(this, "sle_2", 832, 20, false, 20);

    const long darkBlue = rt::rgb(0, 0, 128);
    st_7 = text(this, "st_7", QStringLiteral("确认口令(&Y)："), 453, 1064, 434, 60);
    st_6 = text(this, "st_6", QStringLiteral("初始口令(&P)："), 453, 956, 434, 60);
    st_5 = text(this, "st_5", QStringLiteral("系统管理员(&S)："), 453, 848, 434, 60);
    for (rt::StaticText *st : {st_7, st_6, st_5}) {
        st->setTextColor(darkBlue);
        st->setEnabled(false);
    }

    cb_cancel = button(this, "cb_cancel", QStringLiteral("取消"), 1957, 60);
    cb_cancel->setCancel(true);
    cb_yes = button(this, "cb_yes", QStringLiteral("确定"), 1573, 50);
    cb_yes->setDefault(true);
    cb_help = button(this, "cb_help", QStringLiteral("帮助(&H)"), 37, 70);

    accelerator(this, Qt::Key_Y, sle_4);
    accelerator(this, Qt::Key_P, sle_3);
    accelerator(this, Qt::Key_S, sle_2);

    // The database's text is not shown: a failed write says so itself.
    dw_1->on(QStringLiteral("dberror"), [] { return 1; });
    dw_2->on(QStringLiteral("dberror"), [] { return 1; });

    on(QStringLiteral("open"), [this] {
        // Only a school without a name is set up: on an installed system the
        // window would wipe every account.
        if (!schoolUnnamed()) {
            rt::closeWindow(this);
            return;
        }
        // The read ends here; the confirm checks again in its own writes.
        sqlca.rollback();
        uo_fun->f_movetocenter(this);
        dw_1->setTransObject(&sqlca);
        // The new row is the form's current row.
        dw_1->setRow(dw_1->insertRow(0));
    });
    cb_yes->on(QStringLiteral("clicked"), [this] { confirm(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    cb_help->on(QStringLiteral("clicked"), [] {});
}

bool w_init::schoolUnnamed()
{
    QVariant ll_named;
    const long ll_code = rt::sql::selectInto(sqlca, QStringLiteral("SELECT COUNT(*) FROM sys_school WHERE xxmc <> ''"), {}, {ll_named});
    if (ll_code == 0 && rt::toLong(ll_named) == 0)
        return true;
    sqlca.rollback();
    rt::messageBox(boxTitle(), ll_code == 0 ? QStringLiteral("系统已经初始化，不能再次初始化!!!")
                                            : QStringLiteral("数据库错误：") + sqlca.SQLErrText,
                   rt::StopSign);
    return false;
}

void w_init::failed(const QString &err)
{
    rt::messageBox(boxTitle(), rt::withDatabaseText(QStringLiteral("系统初始化失败!!!"), err, sqlca));
}

void w_init::confirm()
{
    dw_1->acceptText();
    const QString xxmc = dw_1->getItemString(dw_1->getRow(), "xxmc");
    if (xxmc.isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("学校名称不能为空，请重新输入!!!"), rt::Exclamation);
        dw_1->setColumn("xxmc");
        dw_1->setFocus();
        return;
    }
    if (sle_2->text().isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("系统管理员不能为空，请重新输入!!!"), rt::Exclamation);
        sle_2->setFocus();
        return;
    }
    if (sle_3->text().isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("初始口令不能为空，请重新输入!!!"), rt::Exclamation);
        sle_3->setFocus();
        return;
    }
    if (sle_3->text() != sle_4->text()) {
        rt::messageBox(boxTitle(), QStringLiteral("确认口令错误,请重新输入!!!"), rt::Exclamation);
        sle_4->setFocus();
        return;
    }

    const QString ls_password = password::hash(sle_3->text());
    if (ls_password.isEmpty()) {
        failed(QString());
        return;
    }
    QString err;
    switch (store(sqlca, *dw_1, *dw_2, sle_2->text(), ls_password, err)) {
    case Stored::Done:
        break;
    case Stored::LearntStored: {
        // The earlier 确定, whose answer was lost, stored this set-up: with
        // the school, the administrator and the password typed then. What
        // was typed since is not stored, and the user is told which
        // administrator to log in as.
        QVariant school, admin, hash;
        const bool read = rt::sql::selectInto(sqlca, QStringLiteral("SELECT xxmc FROM sys_school"), {}, {school}) == 0
                          && rt::sql::selectInto(sqlca, QStringLiteral("SELECT username, password FROM sys_user"), {}, {admin, hash}) == 0;
        sqlca.rollback();
        QString text = QStringLiteral("恭喜：系统初始化成功!!!\n上次按“确定”时的初始化已经写入数据库（服务器的回答当时没有收到）。");
        if (read) {
            gs_xxmc = school.toString();
            if (gs_xxmc != dw_1->getItemString(dw_1->getRow(), "xxmc") || admin.toString() != sle_2->text()
                || password::verify(sle_3->text(), hash.toString()) != password::Check::Right)
                text += QStringLiteral("\n写入的是上次输入的资料：学校名称“%1”，系统管理员“%2”，口令也是上次输入的口令；"
                                       "此后在本窗口中的修改没有保存。请用系统管理员“%2”和上次输入的口令登录。")
                            .arg(gs_xxmc, admin.toString());
        } else {
            // (what was stored could not be read back just now)
            gs_xxmc = dw_1->getItemString(dw_1->getRow(), "xxmc");
            text += QStringLiteral("\n写入的是上次按“确定”时输入的学校名称、系统管理员和口令，此后在本窗口中的修改没有保存。");
        }
        rt::messageBox(boxTitle(), text);
        rt::closeWithReturn(this, QStringLiteral("success"));
        return;
    }
    case Stored::SetUpAlready:
        // Another workstation set the school up since the window opened.
        rt::messageBox(boxTitle(), QStringLiteral("系统已经初始化，不能再次初始化!!!"), rt::StopSign);
        rt::closeWindow(this);
        return;
    case Stored::NameTooLong:
        rt::messageBox(boxTitle(), QStringLiteral("系统管理员的名称太长，不能保存，请重新输入!!!"), rt::Exclamation);
        sle_2->setFocus();
        return;
    case Stored::AdminRefused:
        rt::messageBox(boxTitle(), QStringLiteral("系统初始化失败!!!\n系统管理员的资料不能写入用户表，数据库没有改变。"),
                       rt::Exclamation);
        return;
    case Stored::Failed:
        failed(err);
        return;
    }
    gs_xxmc = dw_1->getItemString(dw_1->getRow(), "xxmc");
    rt::messageBox(boxTitle(), QStringLiteral("恭喜：系统初始化成功!!!"));
    rt::closeWithReturn(this, QStringLiteral("success"));
}

w_init::Stored w_init::store(rt::Transaction &tr, rt::DWBase &school, rt::DWBase &users, const QString &admin,
                             const QString &passwordHash, QString &err)
{
    // (the failed statement's text kept through the ROLLBACK)
    auto refused = [&](Stored why) {
        users.reset();
        if (why == Stored::Failed)
            rt::commitOrRollback(tr, false, &err);
        else
            tr.rollback();
        return why;
    };
    // An earlier 确定 of this window whose COMMIT's answer was lost: its
    // outcome is learnt from the server first (it may be this set-up that
    // is stored, and the school found below would then be its own).
    if (school.editsStoredEarlier() || users.editsStoredEarlier()) {
        if (school.editsLearntStored() || users.editsLearntStored()) {
            err.clear();
            return Stored::LearntStored;
        }
        err = tr.SQLErrText;
        return Stored::Failed;
    }
    // Another workstation's set-up waits here until this one is committed
    // or taken back, and then finds its school.
    if (!lockSchool(tr))
        return refused(Stored::Failed);
    QVariant ll_named;
    if (rt::sql::selectInto(tr, QStringLiteral("SELECT COUNT(*) FROM sys_school WHERE xxmc <> ''"), {}, {ll_named}) != 0)
        return refused(Stored::Failed);
    if (rt::toLong(ll_named) != 0)
        return refused(Stored::SetUpAlready);

    // Every user there is now goes; the administrator becomes the only one.
    users.setTransObject(&tr);
    const long ll_count = users.retrieve();
    if (ll_count < 0)
        return refused(Stored::Failed);
    for (long i = ll_count; i >= 1; --i)
        users.deleteRow(i);
    // The administrator's row is written whole or the set-up stops: a value
    // the list refuses (a name longer than its column) would leave the only
    // user without a name after every other user was deleted.
    users.insertRow(0);
    const bool named = users.setItem(1, "username", admin) == 1;
    const bool written = named && users.setItem(1, "truename", QStringLiteral("管理员")) == 1
                         && users.setItem(1, "password", passwordHash) == 1
                         && users.setItem(1, "userstatus", session::kSuperUser) == 1
                         && users.setItem(1, "module", QStringLiteral("")) == 1
                         && users.setItem(1, "describe", QStringLiteral("用户可以管理其他用户及拥有所有操作功能。")) == 1
                         && users.setItem(1, "usertag", QStringLiteral("U")) == 1;
    if (!written) {
        users.reset();
        tr.rollback();
        err.clear();
        return named ? Stored::AdminRefused : Stored::NameTooLong;
    }

    // The school record is a single row: one left by an earlier set-up
    // (a school without a name) is replaced, so that the next start reads
    // exactly one school.
    if (rt::sql::execute(tr, QStringLiteral("DELETE FROM sys_school")) == -1) {
        rt::commitOrRollback(tr, false, &err);
        return Stored::Failed;
    }
    if (rt::saveChanges({&school, &users}, tr, &err) != 1)
        return Stored::Failed;
    return Stored::Done;
}

// The DataWindow controls go first, while the window's widgets (their views
// and editors among them) still exist.
w_init::~w_init()
{
    delete dw_1;
    delete dw_2;
}
