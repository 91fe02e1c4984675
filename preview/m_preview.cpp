// m_preview: the preview menu.
#include "preview/m_preview.h"

#include "runtime/core/registry.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/ui/window.h"

// Builds a menu tree whose entries act on the window the menu belongs to at the moment of the
// click. The constructors nest: the menu adds its file item, whose constructor adds its own
// entries and the page submenu, which does the same in turn. The page, save and print entries go
// through one helper that turns a click into a named user event, so that work is left to the
// window; printer set-up and close are handled here.
RT_REGISTER_CLASS(m_preview, Menu);

namespace {

// The QPointer turns null when the menu it tracks is destroyed; latest() then gives nullptr, even
// if an older menu still exists.
QPointer<m_preview> &latestInstance()
{
    static QPointer<m_preview> instance;
    return instance;
}

rt::MenuItem *command(rt::MenuItem *parent, const char *name, const QString &text, const char *event)
{
    rt::MenuItem *item = rt::addItem(parent, QString::fromLatin1(name), text);
    const QString ev = QString::fromLatin1(event);
    item->on(QStringLiteral("clicked"), [item, ev] {
        // Looked up at each click, not when the item is built, so the event goes to the window the
        // menu has by then; without one the click does nothing.
        if (rt::Window *w = item->parentWindow())
            w->triggerEvent(ev);
    });
    return item;
}

rt::MenuItem *separator(rt::MenuItem *parent, const char *name)
{
    return rt::addItem(parent, QString::fromLatin1(name), QStringLiteral("-"));
}

} // namespace

m_preview *m_preview::latest() { return latestInstance().data(); }

m_preview::m_view_t::m_view_t(rt::Object *parent) : rt::MenuItem(parent)
{
    m_first = command(this, "m_first", QStringLiteral("首页(&T)"), "ue_first");
    separator(this, "m_-0");
    m_prior = command(this, "m_prior", QStringLiteral("上一页(&P)"), "ue_prior");
    separator(this, "m_-1");
    m_next = command(this, "m_next", QStringLiteral("下一页(&N)"), "ue_next");
    separator(this, "m_-2");
    m_last = command(this, "m_last", QStringLiteral("末页(&L)"), "ue_last");
}

m_preview::m_file_t::m_file_t(rt::Object *parent) : rt::MenuItem(parent)
{
    m_saveas = command(this, "m_saveas", QStringLiteral("另存为(&A)"), "ue_saveas");
    m_saveas->setMicroHelp(QStringLiteral("另存为"));
    separator(this, "m_-3");
    m_view = rt::addItem<m_view_t>(this, QStringLiteral("m_view"), QStringLiteral("查看(&V)"));
    m_view->setMicroHelp(QStringLiteral("查看"));
    separator(this, "m_-");
    m_print_setup = rt::addItem(this, QStringLiteral("m_print_setup"), QStringLiteral("打印机设置(&S)"));
    m_print_setup->on(QStringLiteral("clicked"), [this] {
        // Without a parent window the dialog still opens, only with no owner widget.
        rt::Window *w = parentWindow();
        rt::dw::render::printSetupDialog(w ? w->widget() : nullptr);
    });
    m_print_option = command(this, "m_print_option", QStringLiteral("打印参数设置(&O)"), "ue_pagesetup");
    m_print = command(this, "m_print", QStringLiteral("打印(&P)\tCtrl+P"), "ue_print");
    m_print->setShortcut(256 + 'P');
    m_sep4 = separator(this, "m_-4");
    m_sep4->setVisible(false);
    m_close = rt::addItem(this, QStringLiteral("m_close"), QStringLiteral("关闭(&C)"));
    m_close->setVisible(false);
    m_close->on(QStringLiteral("clicked"), [this] {
        if (rt::Window *w = parentWindow())
            rt::closeWindow(w);
    });
}

m_preview::m_preview(rt::Object *parent) : rt::Menu(parent)
{
    // Set before the items are built, so code that runs while they are added can already reach
    // this menu through latest().
    latestInstance() = this;
    setClassName(QStringLiteral("m_preview"));
    m_file = rt::addItem<m_file_t>(this, QStringLiteral("m_file"), QStringLiteral("文件(&F)"));
}
