#pragma once
// m_preview: the file menu of a printed view, only ever popped. Its item
// m_file holds: save as, the page submenu (first, prior, next, last), the
// printer set-up, the print settings, print (Ctrl+P) and, shown only when
// the print preview pops it, a separator and close. The command items
// trigger a user event by name on the menu's parent window (a window
// without it ignores it); printer set-up opens the printer dialog itself;
// close closes the parent window.
//
// latest() is the most recently created instance (the system's global
// variable m_preview); it is set before anything else of the creation.

#include "runtime/ui/menu.h"

#include <QPointer>

class m_preview : public rt::Menu {
    Q_OBJECT
public:
    explicit m_preview(rt::Object *parent = nullptr);
    static m_preview *latest();

    class m_view_t : public rt::MenuItem {
    public:
        explicit m_view_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_first = nullptr;   // "首页(&T)"    ue_first
        rt::MenuItem *m_prior = nullptr;   // "上一页(&P)"  ue_prior
        rt::MenuItem *m_next = nullptr;    // "下一页(&N)"  ue_next
        rt::MenuItem *m_last = nullptr;    // "末页(&L)"    ue_last
    };
    class m_file_t : public rt::MenuItem {
    public:
        explicit m_file_t(rt::Object *parent = nullptr);
        rt::MenuItem *m_saveas = nullptr;         // "另存为(&A)"        ue_saveas
        m_view_t *m_view = nullptr;               // "查看(&V)"
        rt::MenuItem *m_print_setup = nullptr;    // "打印机设置(&S)"    PrintSetup()
        rt::MenuItem *m_print_option = nullptr;   // "打印参数设置(&O)"  ue_pagesetup
        rt::MenuItem *m_print = nullptr;          // "打印(&P)\tCtrl+P"  ue_print
        rt::MenuItem *m_sep4 = nullptr;           // "m_-4", hidden
        rt::MenuItem *m_close = nullptr;          // "关闭(&C)", hidden: closes the parent window
    };

    m_file_t *m_file = nullptr;   // "文件(&F)"
};
