// The list popup menu.
#include "listframe/m_poput_menu.h"

#include "listframe/menu_items.h"
#include "runtime/core/registry.h"

using listmenu::command;
using listmenu::separator;

RT_REGISTER_CLASS(m_poput_menu, Menu);

// Items are added in the order in which they are to appear. The last text of each command names
// its event as a plain string, so a misspelled name is not caught by the compiler.
m_poput_menu::m_change_t::m_change_t(rt::Object *parent) : rt::MenuItem(parent)
{
    m_zhengchang = command(this, QStringLiteral("m_zhengchang"), QStringLiteral("正常(&Z)"), QStringLiteral("ue_zhengchang"));
    m_tb = command(this, QStringLiteral("m_tb"), QStringLiteral("调班(&D)"), QStringLiteral("ue_tiaoban"));
    m_by = command(this, QStringLiteral("m_by"), QStringLiteral("毕业(&B)"), QStringLiteral("ue_biye"));
    m_out = command(this, QStringLiteral("m_out"), QStringLiteral("转出(&O)"), QStringLiteral("ue_out"));
    // A separator's name contains a hyphen and cannot be a C++ identifier, which is why no member
    // holds it.
    separator(this, QStringLiteral("m_-5"));
    m_xx = command(this, QStringLiteral("m_xx"), QStringLiteral("休学(&X)"), QStringLiteral("ue_xiuxue"));
    m_fx = command(this, QStringLiteral("m_fx"), QStringLiteral("复学(&F)"), QStringLiteral("ue_fuxue"));
}

m_poput_menu::m_edit_t::m_edit_t(rt::Object *parent) : rt::MenuItem(parent)
{
    // The record commands come from a shared helper, which is given the five members; the call
    // stands first so that they lead the menu.
    listmenu::recordCommands(this, m_add, m_copy, m_modify, m_delete, m_see);
    // Hidden together with m_change below. If it alone were visible, it would stand directly next
    // to the separator m_-4 as a double line. Code that shows m_change has to find this separator
    // by other means than a member.
    separator(this, QStringLiteral("m_-2"))->setVisible(false);
    // The submenu is built in full even though it starts hidden, so its items exist and making it
    // visible is enough to offer them.
    m_change = rt::addItem<m_change_t>(this, QStringLiteral("m_change"), QStringLiteral("变动(&B)"));
    m_change->setVisible(false);
    separator(this, QStringLiteral("m_-4"));
    m_query = command(this, QStringLiteral("m_query"), QStringLiteral("查询(&Q)"), QStringLiteral("ue_query"));
    m_filter = command(this, QStringLiteral("m_filter"), QStringLiteral("筛选(&F)"), QStringLiteral("ue_filter"));
    m_sort = command(this, QStringLiteral("m_sort"), QStringLiteral("排序(&S)"), QStringLiteral("ue_sort"));
    separator(this, QStringLiteral("m_-3"));
    m_replace = command(this, QStringLiteral("m_replace"), QStringLiteral("替换(&H)\tCtrl+H"), QStringLiteral("ue_replace"), 328);
    m_goto = command(this, QStringLiteral("m_goto"), QStringLiteral("转到(&G)\tCtrl+G"), QStringLiteral("ue_goto"), 327);
    separator(this, QStringLiteral("m_-"));
    m_font = command(this, QStringLiteral("m_font"), QStringLiteral("字体(&F)"), QStringLiteral("ue_font"));
    m_rowheight = command(this, QStringLiteral("m_rowheight"), QStringLiteral("行间距(&H)"), QStringLiteral("ue_rowheight"));
    m_zoom = command(this, QStringLiteral("m_zoom"), QStringLiteral("缩放(&Z)"), QStringLiteral("ue_zoom"));
    separator(this, QStringLiteral("m_-7"));
    m_sql = command(this, QStringLiteral("m_sql"), QStringLiteral("显示SQL语法"), QStringLiteral("ue_sql"));
    separator(this, QStringLiteral("m_-6"));
    // The event here is ue_retrieve, whereas the other commands added directly in this constructor
    // use an event named after the item, such as m_sort with ue_sort.
    m_refresh = command(this, QStringLiteral("m_refresh"), QStringLiteral("刷新(&R)"), QStringLiteral("ue_retrieve"));
}

// Building is nested: adding m_edit runs the m_edit_t constructor, which in turn creates m_change.
// Commands therefore sit below m_edit, for example m_edit->m_query or m_edit->m_change->m_tb, and
// not on the menu itself.
m_poput_menu::m_poput_menu(rt::Object *parent) : rt::Menu(parent)
{
    setClassName(QStringLiteral("m_poput_menu"));
    setText(QStringLiteral("m_poput_menu"));
    m_edit = rt::addItem<m_edit_t>(this, QStringLiteral("m_edit"), QStringLiteral("编辑"));
}
