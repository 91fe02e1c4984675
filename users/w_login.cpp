// w_login: the login window.
#include "users/w_login.h"

#include "controls/uo_hline.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "users/password.h"
#include "session/uo_function.h"
#include "users/user_layout.h"
#include "users/user_rights.h"

// Lists the user names when the window opens, looks up the full name when a name is entered, and
// checks the login against sys_user when the button is pressed. ds_user lives from openScript to
// closeScript and serves the list and the full name only; loginClicked reads the account afresh,
// so a failed list does not block a login. Its checks run in a fixed order: read error, account,
// password, account state. Only after them come the upgrade of an old stored value, the globals,
// the main frame and the answer "success".
RT_REGISTER_CLASS(w_login, Window);

w_login::w_login(rt::Object *parent) : rt::Window(parent)
{
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("登录"));
    setIcon(QStringLiteral("key.ico"));
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(67108864);
    resize(1701, 888);

    const users::Banner banner = users::makeBanner(this, 1701, QStringLiteral("输入用户名及密码。"));
    st_1 = banner.st_1;
    p_1 = banner.p_1;
    st_4 = banner.st_4;
    uo_1 = banner.uo_1;

    st_2 = users::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("用 户 名(&U)："), 248);

    ddlb_username = new rt::DropDownListBox(this, QStringLiteral("ddlb_username"));
    ddlb_username->place(548, 248, 937, 424);
    // Lets a name be typed even when the list is empty.
    ddlb_username->setAllowEdit(true);
    ddlb_username->setVScrollBar(true);
    // The box sorts by itself, so a position in it need not be a row number of ds_user;
    // usernameModified therefore searches by name.
    ddlb_username->setSorted(true);
    ddlb_username->setTabOrder(10);
    ddlb_username->setFont(users::kFace);

    st_5 = users::makeLabel(this, QStringLiteral("st_5"), QStringLiteral("真实姓名(&Z)："), 356);
    sle_truename = users::makeEdit(this, QStringLiteral("sle_truename"), 356, 20, false);
    sle_truename->setDisplayOnly(true);

    st_3 = users::makeLabel(this, QStringLiteral("st_3"), QStringLiteral("密    码(&P)："), 464);
    sle_password = users::makeEdit(this, QStringLiteral("sle_password"), 464, 30, true);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 608, 1701, 12);

    cb_login = users::makeButton(this, QStringLiteral("cb_login"), QStringLiteral("登录(&L)"), 457, 656, 40);
    cb_login->setDefault(true);
    cb_changepassword = users::makeButton(this, QStringLiteral("cb_changepassword"), QStringLiteral("更改密码(&G)"), 864, 656, 50);
    cb_cancel = users::makeButton(this, QStringLiteral("cb_cancel"), QStringLiteral("取消(&C)"), 1271, 656, 60);
    cb_cancel->setCancel(true);

    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("close"), [this] { closeScript(); });
    ddlb_username->on(QStringLiteral("modified"), [this] { usernameModified(); });
    cb_login->on(QStringLiteral("clicked"), [this] { loginClicked(); });
    cb_changepassword->on(QStringLiteral("clicked"), [] { rt::open(QStringLiteral("w_change_password")); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// Covers a window destroyed without its close event. After closeScript the pointer is null and the
// delete does nothing.
w_login::~w_login()
{
    delete ds_user;
}

void w_login::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);

    // The three buttons stand at 457, 864 and 1271. Without the middle one the login button moves
    // to 864, which closes the gap. The comparison is exact: " 1" hides the button as well.
    if (gs_parm != QLatin1String("1")) {
        cb_login->setX(864);
        cb_changepassword->setVisible(false);
    }

    ds_user = new rt::DataStore;
    ds_user->setDataObject(QStringLiteral("dw_user_brow"));
    // The data object and the transaction must be set before retrieve can run. Its result is not
    // checked: with no rows the loop below adds nothing and names can still be typed.
    ds_user->setTransObject(&sqlca);
    ds_user->retrieve();

    const long n = ds_user->rowCount();
    for (long i = 1; i <= n; ++i)
        ddlb_username->addItem(ds_user->getItemString(i, "username"));
}

// The full name of the user whose name was entered, found without regard to
// the letter case of ASCII letters. The typed text is compared as a value,
// never made part of an expression.
void w_login::usernameModified()
{
    // Null before openScript and after closeScript.
    if (!ds_user)
        return;
    // Both sides are lowered, so aDMIN finds Admin. The first match wins. Without a match the full
    // name shown before stays and the focus does not move.
    const QString typed = rt::lower(ddlb_username->text());
    const long n = ds_user->rowCount();
    for (long i = 1; i <= n; ++i) {
        if (rt::lower(ds_user->getItemString(i, "username")) == typed) {
            sle_truename->setText(ds_user->getItemString(i, "truename"));
            sle_password->setFocus();
            return;
        }
    }
}

void w_login::loginClicked()
{
    QString ls_username, ls_truename, ls_userstatus, ls_module, ls_userright, ls_usertag;
    QVariant ls_password;
    const long code = rt::sql::selectInto(
        sqlca,
        QStringLiteral("SELECT username, truename, password, userstatus, module, userright, usertag FROM sys_user "
                       "WHERE username = :username"),
        {ddlb_username->text()},
        {ls_username, ls_truename, ls_password, ls_userstatus, ls_module, ls_userright, ls_usertag});

    if (code < 0) {
        rt::messageBox(users::messageTitle(), users::kDatabaseError + sqlca.SQLErrText);
        return;
    }
    // Covers the code for no row as well as a row whose name is empty.
    if (code != 0 || rt::len(ls_username) <= 0) {
        rt::messageBox(users::messageTitle(), QStringLiteral("对不起，您的帐号输入有错误!!!"));
        return;
    }

    const QString typed = sle_password->text();
    // Checked before the account state, so the messages about a waiting or suspended account
    // appear only after the right password.
    const password::Check check = password::verify(typed, users::textOf(ls_password));
    if (check == password::Check::Wrong) {
        rt::messageBox(users::messageTitle(), QStringLiteral("对不起，您的密码输入有错误!!!"));
        sle_password->setFocus();
        return;
    }

    // r and s count like R and S. Any other tag, an empty one or NULL included, lets the login go
    // on.
    const QString tag = rt::upper(ls_usertag);
    if (tag == QLatin1String("R")) {
        rt::messageBox(users::messageTitle(), QStringLiteral("对不起，您的帐号还没有通过管理员验证，暂时不能使用!!!"));
        return;
    }
    if (tag == QLatin1String("S")) {
        rt::messageBox(users::messageTitle(), QStringLiteral("对不起，您的帐号已被停止使用，请向管理开通!!!"));
        return;
    }

    // Must follow the refusals, so that a refused account keeps its stored value. The typed text
    // is needed because a new hash can be made only from the password itself.
    if (check == password::Check::RightLegacy || password::needsRehash(users::textOf(ls_password)))
        upgradeStoredPassword(ls_username, typed);

    // The globals come before tellMainFrame, which shows gs_truename and has the frame rebuild its
    // navigation for the new role.
    gs_username = ls_username;
    gs_truename = ls_truename;
    gs_password.clear();
    gs_userstatus = ls_userstatus;
    tellMainFrame();
    rt::closeWithReturn(this, QStringLiteral("success"));
}

void w_login::upgradeStoredPassword(const QString &ls_username, const QString &typed)
{
    const QString ls_hash = password::hash(typed);
    // Hashing failed. Writing the empty text would turn the account's password into the empty one.
    if (ls_hash.isEmpty())
        return;
    rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET password = :ls_hash WHERE username = :ls_username"),
                     {ls_hash, ls_username});
    // A stored hash that cannot be renewed now stays as it is until the next login.
    rt::commitOrRollback(sqlca, sqlca.SQLCode == 0 && sqlca.SQLNRows > 0);
}

void w_login::tellMainFrame()
{
    rt::Window *main = nullptr;
    // Goes through all open windows without stopping, so the last match is used. None is found at
    // start-up, and the login then simply ends.
    for (rt::Window *w : rt::openWindows()) {
        if (w != this && w->isOpen() && w->className().compare(QLatin1String("w_main"), Qt::CaseInsensitive) == 0)
            main = w;
    }
    if (!main)
        return;
    // A null or a control of another type gives null here, so a frame without this field is passed
    // over.
    if (auto *help = dynamic_cast<rt::Container *>(main->control(QStringLiteral("uo_help")))) {
        if (auto *st_user = help->control<rt::StaticText>(QStringLiteral("st_user")))
            st_user->setText(QStringLiteral("操作员：") + gs_truename);
    }
    // The navigation bar shows the user manager only to the roles that
    // manage users: the frame fills it again for the new role.
    if (rt::DataWindowControl *bar = rt::DataWindowControl::fromObject(main->control(QStringLiteral("dw_1"))))
        bar->tryCall(QStringLiteral("of_reset"));
    main->tryCall(QStringLiteral("wf_setmenu"));
}

void w_login::closeScript()
{
    delete ds_user;
    ds_user = nullptr;
}
