#pragma once
// m_public_menu: the popup menu that the student list and the import window
// share. It is never a menu bar: a user creates an instance, sets Enabled of
// single items for the situation at hand, and pops one submenu:
//   m_files  文件: import, export, print and preview of a list
//   m_edit   编辑: record commands
//   m_column 列:  rows and contents of an import grid
// Each command item triggers one user event by name, without arguments, on
// the menu's parent window (the window in which it pops); an event the
// window does not declare is dropped silently. Separators are named with a
// hyphen ("m_-", "m_-0" .. "m_-5") and reached with item(name).

#include "runtime/ui/menu.h"

class m_public_menu : public rt::Menu {
    Q_OBJECT
public:
    explicit m_public_menu(rt::Object *parent = nullptr);

    class m_files_t : public rt::MenuItem {
    public:
        explicit m_files_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_import = nullptr;    // "导入数据(&I)"      ue_import
        rt::MenuItem *m_dovk = nullptr;      // "从学籍库导入"      ue_import_dovk (hidden)
        rt::MenuItem *m_output = nullptr;    // "导出数据(&O)"      ue_output
        rt::MenuItem *m_outdbf = nullptr;    // "导出DBF格式"       ue_outdbf (hidden)
        rt::MenuItem *m_total = nullptr;     // "学生统计(&T)"      ue_total (hidden)
        rt::MenuItem *m_print = nullptr;     // "打印(&P)\tCtrl+P"  ue_print
        rt::MenuItem *m_preview = nullptr;   // "打印预览(&V)"      ue_preview
    };
    class m_edit_t : public rt::MenuItem {
    public:
        explicit m_edit_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_add = nullptr;       // "添加(&A)\tCtrl+A"  ue_add
        rt::MenuItem *m_copy = nullptr;      // "复制(&C)\tCtrl+C"  ue_copy
        rt::MenuItem *m_modify = nullptr;    // "修改(&M)\tCtrl+M"  ue_modify
        rt::MenuItem *m_delete = nullptr;    // "删除(&D)\tDel"     ue_delete
        rt::MenuItem *m_see = nullptr;       // "查看(&V)"          ue_see
        rt::MenuItem *m_goto = nullptr;      // "转到(&G)\tCtrl+G"  ue_goto
    };
    class m_column_t : public rt::MenuItem {
    public:
        explicit m_column_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_insertcol = nullptr; // "插入列(&I)"        ue_insertcol (hidden)
        rt::MenuItem *m_addrow = nullptr;    // "添加行(&A)"        ue_addrow
        rt::MenuItem *m_insertrow = nullptr; // "插入行(&R)"        ue_insertrow
        rt::MenuItem *m_delrow = nullptr;    // "删除行(&D)"        ue_delrow
        rt::MenuItem *m_delall = nullptr;    // "全部删除"          ue_delall
        rt::MenuItem *m_settxt = nullptr;    // "设置内容"          ue_settxt
    };

    m_files_t *m_files = nullptr;     // "文件"
    m_edit_t *m_edit = nullptr;       // "编辑"
    m_column_t *m_column = nullptr;   // "列"
};
