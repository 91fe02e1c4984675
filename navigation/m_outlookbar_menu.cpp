/*
 * Builds the popup's entries and turns each click into a call on the bar held in ivo_parent. The
 * size entries only forward the click, while both colour entries share chooseColour(), which reads
 * the current colour, lets the user pick and then applies and stores the result. The default entry
 * undoes both stored colours. Each path first checks ivo_parent, a guarded pointer that is null
 * before the bar is set and after it is destroyed.
 */
#include "navigation/m_outlookbar_menu.h"

#include "controls/uo_color.h"
#include "navigation/uo_outlookbar.h"
#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/sys/registry_store.h"

RT_REGISTER_CLASS(m_outlookbar_menu, Menu);

m_outlookbar_menu::m_outlookbar_menu(rt::Object *parent) : rt::Menu(parent)
{
    setClassName(QStringLiteral("m_outlookbar_menu"));
    m_outlook = rt::addItem(this, QStringLiteral("m_outlook"), QStringLiteral("outlook"));
    m_largeicons = rt::addItem(m_outlook, QStringLiteral("m_largeicons"), QStringLiteral("大图标(&L)"));
    m_smallicons = rt::addItem(m_outlook, QStringLiteral("m_smallicons"), QStringLiteral("小图标(&S)"));
    m_separator = rt::addItem(m_outlook, QStringLiteral("m_-"), QStringLiteral("-"));
    m_background = rt::addItem(m_outlook, QStringLiteral("m_background"), QStringLiteral("背景颜色(&C)"));
    m_fontcolor = rt::addItem(m_outlook, QStringLiteral("m_fontcolor"), QStringLiteral("文字颜色(&F)"));
    m_default = rt::addItem(m_outlook, QStringLiteral("m_default"), QStringLiteral("默认颜色(&D)"));

    m_largeicons->on(QStringLiteral("clicked"), [this] {
        if (ivo_parent)
            ivo_parent->of_largeicons();
    });
    m_smallicons->on(QStringLiteral("clicked"), [this] {
        if (ivo_parent)
            ivo_parent->of_smallicons();
    });
    m_background->on(QStringLiteral("clicked"), [this] {
        chooseColour(QStringLiteral("DataWindow.Color"), QStringLiteral("back"), outlookbar::kBackColorKey);
    });
    m_fontcolor->on(QStringLiteral("clicked"), [this] {
        chooseColour(QStringLiteral("icontext.Color"), QStringLiteral("text"), outlookbar::kTextColorKey);
    });
    m_default->on(QStringLiteral("clicked"), [this] {
        if (!ivo_parent)
            return;
        // The view changes at once, and deleting the stored value keeps the bar from reading the
        // old colour back later.
        ivo_parent->of_setcolor(QStringLiteral("back"), outlookbar::kDefaultBackColor);
        rt::registryDelete(QString::fromLatin1(outlookbar::kBackColorKey), QString());
        ivo_parent->of_setcolor(QStringLiteral("text"), outlookbar::kDefaultTextColor);
        rt::registryDelete(QString::fromLatin1(outlookbar::kTextColorKey), QString());
    });
}

void m_outlookbar_menu::chooseColour(const QString &currentPath, const QString &ls_arg, const char *key)
{
    if (!ivo_parent)
        return;
    // ll_color goes in as the starting colour and comes out as the chosen one.
    long ll_color = rt::toLong(ivo_parent->getObjectProperty(currentPath));
    uo_color lnv_color(ivo_parent);
    // Without a choice neither the bar nor the registry changes.
    if (!lnv_color.of_choosecolor(ll_color))
        return;
    ivo_parent->of_setcolor(ls_arg, ll_color);
    // Stored as an unsigned 32-bit number: 255 stays 255, while -1 would become 4294967295.
    rt::registrySet(QString::fromLatin1(key), QString(), rt::RegULong, QVariant::fromValue<quint32>(quint32(ll_color)));
}
