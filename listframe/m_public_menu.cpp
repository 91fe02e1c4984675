// The shared popup menu.
#include "listframe/m_public_menu.h"

#include "listframe/menu_items.h"
#include "runtime/core/registry.h"

using listmenu::command;
using listmenu::separator;

// Makes the class known by name with kind Menu, so rt::createObject can build it from the string
// alone.
RT_REGISTER_CLASS(m_public_menu, Menu);

// Items appear on screen in the order of these calls, so moving a line moves its entry. The hidden
// ones are created in place too, so setVisible(true) later shows them at their proper position.
m_public_menu::m_files_t::m_files_t(rt::Object *parent) : rt::MenuItem(parent)
{
    m_import = command(this, QStringLiteral("m_import"), QStringLiteral("导入数据(&I)"), QStringLiteral("ue_import"));
    m_dovk = command(this, QStringLiteral("m_dovk"), QStringLiteral("从学籍库导入"), QStringLiteral("ue_import_dovk"));
    m_dovk->setVisible(false);
    m_output = command(this, QStringLiteral("m_output"), QStringLiteral("导出数据(&O)"), QStringLiteral("ue_output"));
    m_outdbf = command(this, QStringLiteral("m_outdbf"), QStringLiteral("导出DBF格式"), QStringLiteral("ue_outdbf"));
    m_outdbf->setVisible(false);
    // Hidden together with m_total: the default popup then has one line, m_-3, between 导出数据 and 打印
    // instead of two in a row.
    separator(this, QStringLiteral("m_-"))->setVisible(false);
    m_total = command(this, QStringLiteral("m_total"), QStringLiteral("学生统计(&T)"), QStringLiteral("ue_total"));
    m_total->setVisible(false);
    separator(this, QStringLiteral("m_-3"));
    // 336 is 256 for Ctrl plus 80, the code of P.
    m_print = command(this, QStringLiteral("m_print"), QStringLiteral("打印(&P)\tCtrl+P"), QStringLiteral("ue_print"), 336);
    m_preview = command(this, QStringLiteral("m_preview"), QStringLiteral("打印预览(&V)"), QStringLiteral("ue_preview"));
}

m_public_menu::m_edit_t::m_edit_t(rt::Object *parent) : rt::MenuItem(parent)
{
    // Fills the five members by reference and has to run first, because the separator and m_goto
    // are appended below what it adds.
    listmenu::recordCommands(this, m_add, m_copy, m_modify, m_delete, m_see);
    separator(this, QStringLiteral("m_-2"));
    m_goto = command(this, QStringLiteral("m_goto"), QStringLiteral("转到(&G)\tCtrl+G"), QStringLiteral("ue_goto"), 327);
}

m_public_menu::m_column_t::m_column_t(rt::Object *parent) : rt::MenuItem(parent)
{
    m_insertcol = command(this, QStringLiteral("m_insertcol"), QStringLiteral("插入列(&I)"), QStringLiteral("ue_insertcol"));
    m_insertcol->setVisible(false);
    // Hidden like m_insertcol above it, otherwise the popup would begin with a bare line.
    separator(this, QStringLiteral("m_-4"))->setVisible(false);
    m_addrow = command(this, QStringLiteral("m_addrow"), QStringLiteral("添加行(&A)"), QStringLiteral("ue_addrow"));
    m_insertrow = command(this, QStringLiteral("m_insertrow"), QStringLiteral("插入行(&R)"), QStringLiteral("ue_insertrow"));
    m_delrow = command(this, QStringLiteral("m_delrow"), QStringLiteral("删除行(&D)"), QStringLiteral("ue_delrow"));
    m_delall = command(this, QStringLiteral("m_delall"), QStringLiteral("全部删除"), QStringLiteral("ue_delall"));
    separator(this, QStringLiteral("m_-5"));
    m_settxt = command(this, QStringLiteral("m_settxt"), QStringLiteral("设置内容"), QStringLiteral("ue_settxt"));
}

m_public_menu::m_public_menu(rt::Object *parent) : rt::Menu(parent)
{
    setClassName(QStringLiteral("m_public_menu"));
    setText(QStringLiteral("m_public_menu"));
    // Each nested type fills its own submenu in its constructor, so all command members are set
    // once these three calls are done.
    m_files = rt::addItem<m_files_t>(this, QStringLiteral("m_files"), QStringLiteral("文件"));
    m_edit = rt::addItem<m_edit_t>(this, QStringLiteral("m_edit"), QStringLiteral("编辑"));
    m_column = rt::addItem<m_column_t>(this, QStringLiteral("m_column"), QStringLiteral("列"));
}
