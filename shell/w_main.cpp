// The main frame.
#include "shell/w_main.h"

#include "controls/uo_st_splitbar.h"
#include "controls/uo_state.h"
#include "runtime/core/convert.h"
#include "runtime/core/datetime.h"
#include "runtime/core/error.h"
#include "runtime/core/format.h"
#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/color.h"
#include "runtime/ui/messagebox.h"
#include "session/rights.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QtGlobal>

RT_REGISTER_CLASS(w_main, Window);

namespace {

QString text(const QVariant &v) { return rt::isNull(v) ? QString() : v.toString(); }

// Switches a window's redraw off for its lifetime, on again at the end
// whatever happens in between.
class RedrawOff {
public:
    explicit RedrawOff(rt::Window *w) : m_w(w) { m_w->setRedraw(false); }
    ~RedrawOff()
    {
        if (m_w)
            m_w->setRedraw(true);
    }
    RedrawOff(const RedrawOff &) = delete;
    RedrawOff &operator=(const RedrawOff &) = delete;

private:
    QPointer<rt::Window> m_w;
};

} // namespace

const QStringList &w_main::listCommands()
{
    static const QStringList names = {
        QStringLiteral("ue_add"),     QStringLiteral("ue_preview"),  QStringLiteral("ue_print"),
        QStringLiteral("ue_save"),    QStringLiteral("ue_sql"),      QStringLiteral("ue_font"),
        QStringLiteral("ue_output"),  QStringLiteral("ue_goto"),     QStringLiteral("ue_delete"),
        QStringLiteral("ue_filter"),  QStringLiteral("ue_sort"),     QStringLiteral("ue_zoom"),
        QStringLiteral("ue_rowheight"), QStringLiteral("ue_replace"), QStringLiteral("ue_retrieve"),
        QStringLiteral("ue_import"),  QStringLiteral("ue_saveas"),   QStringLiteral("ue_pagesetup"),
        // The list popup's query item reaches the frame too.
        QStringLiteral("ue_query"),
    };
    return names;
}

w_main::w_main(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_main"));
    setWindowType(rt::WindowType::Main);
    setTitleBar(true);
    setControlMenu(true);
    setMinBox(true);
    setMaxBox(true);
    setResizable(true);
    setIcon(QStringLiteral("AppIcon!"));
    setTitle(QStringLiteral("Solvane系统"));
    resize(3346, 2188);
    setWindowState(rt::WindowState::Maximized);

    dw_ver = new rt::DataWindowControl(this);
    dw_ver->setInstanceName(QStringLiteral("dw_ver"));
    dw_ver->place(2939, 1856, 375, 64);
    dw_ver->setBorder(false);
    dw_ver->setLiveScroll(true);
    dw_ver->setDataObject(QStringLiteral("dw_ver"));

    uo_help = rt::create<uo_state>(this, QStringLiteral("uo_help"));
    uo_help->move(0, 1952);
    uo_help->setWidth(3310);
    uo_help->setTabOrder(30);

    p_1 = rt::create<rt::Picture>(this, QStringLiteral("p_1"));
    p_1->place(658, 0, 2697, 1932);
    p_1->setPictureName(QStringLiteral("background.jpg"));
    p_1->setBorder(true);
    p_1->setFocusRectangle(false);

    st_hs = rt::create<uo_st_splitbar>(this, QStringLiteral("st_hs"));
    st_hs->place(635, 0, 23, 1932);

    // The navigation bar comes from its library by name; without it the
    // frame holds a plain DataWindow control in its place.
    if (rt::classExists(QStringLiteral("uo_outlookbar"))
        && rt::classKind(QStringLiteral("uo_outlookbar")) == rt::ClassKind::DataWindowControl) {
        rt::Object *o = rt::createObject(QStringLiteral("uo_outlookbar"), this);
        dw_1 = rt::DataWindowControl::fromObject(o);
        if (!dw_1)
            delete o;
    }
    if (!dw_1)
        dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(0, 0, 635, 1932);
    dw_1->setTabOrder(10);

    // The version panel lies on the background picture.
    dw_ver->bringToTop();

    on(QStringLiteral("open"), [this] {
        setVisible(false);
        setWindowState(rt::WindowState::Maximized);
        setTitle(QStringLiteral("Solvane系统 Ver ") + gs_ver);
        dw_ver->object(QStringLiteral("t_1.text")) = QStringLiteral("Version ") + gs_ver;
        dw_ver->object(QStringLiteral("t_2.text")) = QStringLiteral("Version ") + gs_ver;
        timer(1);
        postEvent(QStringLiteral("ue_init"));
    });
    on(QStringLiteral("ue_init"), [this] { setUp(); });
    // The login fills the bar again for a new user's role.
    defineFunction(QStringLiteral("wf_setmenu"), [this] { wf_setmenu(); });
    on(QStringLiteral("resize"), [this] { layoutTo(width(), height()); });
    on(QStringLiteral("timer"), [this] { tick(); });
    for (const QString &command : listCommands())
        on(command, [this, command] {
            if (ido_activeuo)
                ido_activeuo->triggerEvent(command);
        });
    // 1 keeps the frame open: the work object's changes were not settled.
    on(QStringLiteral("closequery"), [this] { return workObjectMayClose() && unknownSaveMayEnd() ? 0 : 1; });
    on(QStringLiteral("close"), [this] { closing(); });

    dw_ver->on(QStringLiteral("clicked"), [] { rt::open(QStringLiteral("w_about")); });
    // After the bar's own handler has placed the bar and the controls.
    st_hs->on(QStringLiteral("lbuttonup"), [this] {
        if (ido_activeuo)
            ido_activeuo->tryCall(QStringLiteral("of_resize"));
    });
    dw_1->on(QStringLiteral("ue_itemclicked"), [this](rt::Args &a) { itemClicked(a); });
    // The frame has no key handler of its own: a key in the bar does nothing.
    dw_1->on(QStringLiteral("ue_key"), [this](rt::Args &a) { triggerEvent(QStringLiteral("key"), a); });
}

void w_main::setUp()
{
    setRedraw(false);
    wf_setmenu();
    uo_help->st_user->setText(QStringLiteral("操作员：") + gs_truename);
    st_hs->of_register(dw_1, uo_st_splitbar::left);
    st_hs->of_register(p_1, uo_st_splitbar::right);
    rt::sql::selectInto(sqlca, QStringLiteral("SELECT bjs FROM fb_bjs"), {}, {gl_bjs});
    setVisible(true);
    setRedraw(true);
}

void w_main::layoutTo(int ai_width, int ai_height)
{
    RedrawOff redraw(this);
    // A window lower than the status bar (minimised) gives no negative sizes.
    const int ll_height = qMax(0, ai_height - uo_help->height() - 120);
    dw_1->resize(dw_1->width(), ll_height);
    st_hs->setHeight(dw_1->height());
    uo_help->setY(dw_1->y() + dw_1->height() + 16);
    uo_help->setWidth(workSpaceWidth());
    if (ido_activeuo) {
        ido_activeuo->resize(qMax(0, ai_width - ido_activeuo->x() - 50), ll_height);
        if (!ido_activeuo->tryCall(QStringLiteral("of_resize")))
            return;
    }
    p_1->resize(qMax(0, ai_width - st_hs->x()), ll_height);
    dw_ver->move(ai_width - 415, p_1->y() + p_1->height() - 80);
}

void w_main::tick()
{
    uo_help->uo_1->st_date->setText(rt::format(rt::today(), QStringLiteral("yyyy年mm月dd日")));
    uo_help->uo_1->st_time->setText(rt::format(rt::nowTime(), QStringLiteral("hh:mm:ss")));
    if (!ido_activeuo) {
        uo_help->st_record->setText(QString());
        return;
    }
    const std::optional<QVariant> n = ido_activeuo->tryCall(QStringLiteral("of_getrowcount"));
    if (!n)
        return;
    uo_help->st_record->setText(QStringLiteral("共：") + QString::number(rt::toLong(*n)) + QStringLiteral(" 条记录"));
}

void w_main::wf_setmenu()
{
    rt::sql::Cursor cur_temp(sqlca, QStringLiteral("SELECT groupname , itemname , images , iconid , objectname , objecttype , "
                                                   "parm , dwname FROM sys_menu WHERE show ='T' ORDER BY bh ASC"));
    cur_temp.open();
    const bool admin = session::may(session::Right::ManageUsers);
    while (sqlca.SQLCode == 0) {
        QVariant ls_group, ls_item, ls_images, ll_iconid, ls_objectname, ls_objecttype, ls_parm, ls_dwname;
        cur_temp.fetch({ls_group, ls_item, ls_images, ll_iconid, ls_objectname, ls_objecttype, ls_parm, ls_dwname});
        if (sqlca.SQLCode < 0) {
            rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("数据库错误：") + sqlca.SQLErrText);
            break;
        }
        if (sqlca.SQLCode != 0)
            break;
        if (!admin && !rt::isNull(ls_group) && !rt::isNull(ls_item) && ls_group.toString() == QStringLiteral("系统维护")
            && ls_item.toString() == QStringLiteral("用户管理"))
            continue;
        // A long item id, texts as they are; a null stays null, so that the
        // bar refuses it.
        const QVariant iconid = rt::isNull(ll_iconid) ? rt::null<qlonglong>() : QVariant::fromValue<qlonglong>(rt::toLong(ll_iconid));
        dw_1->tryCall(QStringLiteral("of_additem"),
                      rt::Args{ls_group, ls_item, ls_images, iconid, ls_objectname, ls_objecttype, ls_parm, ls_dwname});
    }
    cur_temp.close();
    dw_1->tryCall(QStringLiteral("of_paint"));
}

void w_main::showBackground()
{
    p_1->setX(st_hs->x() + st_hs->width());
    p_1->show();
    dw_ver->show();
    st_hs->of_register(dw_1, uo_st_splitbar::left);
    st_hs->of_register(p_1, uo_st_splitbar::right);
}

void w_main::itemClicked(rt::Args &args)
{
    const QVariant objectname = args.value(2);
    const QVariant objecttype = args.value(3);
    const QVariant ls_parm = args.value(5);
    const QVariant dwname = args.value(6);

    // A work object holding unsaved changes asks first; Cancel or a failed
    // save keeps it open and nothing else happens.
    if (!workObjectMayClose())
        return;
    if (ido_activeuo) {
        rt::closeUserObject(this, ido_activeuo);
        ido_activeuo = nullptr;
        st_hs->of_reset();
        uo_help->st_record->setText(QString());
    }
    if (text(objectname).isEmpty() || text(objecttype).isEmpty())
        return;

    // Only a class of the program, of the kind the row's type names, opens.
    const bool lb_object = text(objecttype) == QStringLiteral("U");
    if (!rt::classExists(text(objectname))
        || rt::classKind(text(objectname)) != (lb_object ? rt::ClassKind::UserObject : rt::ClassKind::Window)) {
        qWarning("w_main: %s is not a class of the program", qPrintable(text(objectname)));
        showBackground();
        return;
    }

    if (lb_object) {
        dw_ver->hide();
        p_1->hide();
        RedrawOff redraw(this);
        rt::UserObject *uo = nullptr;
        if (rt::openUserObject(this, uo, text(objectname), st_hs->x() + st_hs->width(), 1) != 1 || !uo) {
            // Nothing to show in the work area: the background comes back.
            qWarning("w_main: cannot open the user object %s", qPrintable(text(objectname)));
            showBackground();
            return;
        }
        ido_activeuo = uo;
        uo->resize(qMax(0, width() - (uo->x() + 15)), dw_1->height());
        const QString name = text(dwname).isEmpty() ? text(ls_parm) : text(dwname);
        // A run-time error in the object's own set-up still leaves it
        // registered with the splitter and the frame redrawn.
        auto registerSides = [this] {
            if (!ido_activeuo)
                return;
            st_hs->of_register(ido_activeuo.data(), uo_st_splitbar::right);
            st_hs->of_register(dw_1, uo_st_splitbar::left);
        };
        try {
            uo->tryCall(QStringLiteral("of_resize"));
            if (ido_activeuo)
                ido_activeuo->tryCall(QStringLiteral("of_initialize"), rt::Args{name, is_tiao});
        } catch (const rt::RuntimeError &) {
            registerSides();
            throw;
        }
        registerSides();
        return;
    }

    showBackground();
    gs_parm = text(ls_parm);
    rt::Window *win = nullptr;
    rt::open(win, text(objectname));
}

bool w_main::workObjectMayClose()
{
    if (!ido_activeuo)
        return true;
    const std::optional<QVariant> answer = ido_activeuo->tryCall(QStringLiteral("of_closequery"));
    return !answer || answer->toBool();
}

bool w_main::unknownSaveMayEnd()
{
    if (!sqlca.outcomePending())
        return true;
    // (whatever it says of a later save: there is none)
    const quint64 unit = sqlca.pendingUnit();
    sqlca.learnPending();
    if (!sqlca.outcomePending()) {
        // the user heard only that it was not known
        if (sqlca.unitLearntTakenBack(unit))
            rt::messageBox(gs_inc + QStringLiteral("软件"),
                           QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次保存已经被撤销，"
                                          "那次的修改没有写入数据库。下次启动后，请核对数据后重新修改。"));
        return true;
    }
    // What the program does not learn now nobody learns later: the user
    // is to check it at the next start.
    return rt::messageBox(gs_inc + QStringLiteral("软件"),
                          QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在仍然不能确定那次的修改是否已经写入数据库。"
                                         "退出以后程序不再查明；下次启动后，请先重新检索数据，核对那次的修改是否已经保存，"
                                         "再决定是否重新操作。\n\n确实要退出吗？"),
                          rt::Question, rt::YesNo, 2)
        == 1;
}

void w_main::closing()
{
    if (ido_activeuo) {
        rt::closeUserObject(this, ido_activeuo);
        ido_activeuo = nullptr;
    }
    sqlca.disconnect();
    delete uo_fun;
    uo_fun = nullptr;
}

// The DataWindow controls go first, while the window's widgets (their views
// and editors among them) still exist.
w_main::~w_main()
{
    delete dw_1;
    delete dw_ver;
}
