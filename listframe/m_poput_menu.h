#pragma once
// m_poput_menu: the context menu of a list grid. Its one item m_edit is
// popped at the pointer; the list decides just before which items show and
// which are enabled. Each command item triggers one user event by name,
// without arguments, on the menu's parent window, which for the lists is
// the main frame; the frame forwards the list commands to the work object.
// 刷新 triggers "ue_retrieve". The submenu 变动 (m_change, status changes)
// and the separator m_-2 are hidden from creation on. Separators are named
// with a hyphen ("m_-", "m_-0" .. "m_-7") and reached with item(name).

#include "runtime/ui/menu.h"

class m_poput_menu : public rt::Menu {
    Q_OBJECT
public:
    explicit m_poput_menu(rt::Object *parent = nullptr);

    class m_change_t : public rt::MenuItem {
    public:
        explicit m_change_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_zhengchang = nullptr;   // "正常(&Z)"  ue_zhengchang
        rt::MenuItem *m_tb = nullptr;           // "调班(&D)"  ue_tiaoban
        rt::MenuItem *m_by = nullptr;           // "毕业(&B)"  ue_biye
        rt::MenuItem *m_out = nullptr;          // "转出(&O)"  ue_out
        rt::MenuItem *m_xx = nullptr;           // "休学(&X)"  ue_xiuxue
        rt::MenuItem *m_fx = nullptr;           // "复学(&F)"  ue_fuxue
    };
    class m_edit_t : public rt::MenuItem {
    public:
        explicit m_edit_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_add = nullptr;          // "添加(&A)\tCtrl+A"  ue_add
        rt::MenuItem *m_copy = nullptr;         // "复制(&C)\tCtrl+C"  ue_copy
        rt::MenuItem *m_modify = nullptr;       // "修改(&M)\tCtrl+M"  ue_modify
        rt::MenuItem *m_delete = nullptr;       // "删除(&D)\tDel"     ue_delete
        rt::MenuItem *m_see = nullptr;          // "查看(&V)"          ue_see
        m_change_t *m_change = nullptr;         // "变动(&B)" (hidden)
        rt::MenuItem *m_query = nullptr;        // "查询(&Q)"          ue_query
        rt::MenuItem *m_filter = nullptr;       // "筛选(&F)"          ue_filter
        rt::MenuItem *m_sort = nullptr;         // "排序(&S)"          ue_sort
        rt::MenuItem *m_replace = nullptr;      // "替换(&H)\tCtrl+H"  ue_replace
        rt::MenuItem *m_goto = nullptr;         // "转到(&G)\tCtrl+G"  ue_goto
        rt::MenuItem *m_font = nullptr;         // "字体(&F)"          ue_font
        rt::MenuItem *m_rowheight = nullptr;    // "行间距(&H)"        ue_rowheight
        rt::MenuItem *m_zoom = nullptr;         // "缩放(&Z)"          ue_zoom
        rt::MenuItem *m_sql = nullptr;          // "显示SQL语法"       ue_sql
        rt::MenuItem *m_refresh = nullptr;      // "刷新(&R)"          ue_retrieve
    };

    m_edit_t *m_edit = nullptr;   // "编辑"
};
