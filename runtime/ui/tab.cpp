/*
 * Keeps a QTabWidget, the 1-based selection and the selection events in step. A change by call
 * goes through selectTab(), which asks selectionchanging before it switches; a change in the
 * widget itself reaches userChanged() after Qt has switched, so a refusal there has to switch
 * back. m_switching marks the switches made here, so that currentChanged does not raise the events
 * again. Pages add themselves as they are constructed and pass later changes of text, tip and
 * picture through updatePage().
 */
#include "runtime/ui/tab.h"

#include "runtime/ui/dispatch.h"
#include "runtime/ui/images.h"

#include <QTabBar>
#include <QTabWidget>

namespace rt {

Tab::Tab(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *t = new QTabWidget;
    setWidget(t);
    QObject::connect(t, &QTabWidget::currentChanged, this, [this](int i) {
        if (!m_switching)
            userChanged(i + 1);
    });
}

QTabWidget *Tab::tabWidget() const { return static_cast<QTabWidget *>(widget()); }

QWidget *Tab::clientWidget() const { return widget(); }

QList<TabPage *> Tab::pages() const
{
    QList<TabPage *> l;
    for (DragObject *c : controls())
        if (auto *p = qobject_cast<TabPage *>(c))
            l << p;
    return l;
}

int Tab::selectedTab() const { return m_current; }

void Tab::addPage(TabPage *page)
{
    QTabWidget *t = tabWidget();
    if (!t || !page->widget())
        return;
    // The first addTab() makes its page current and emits currentChanged; the flag keeps that from
    // raising selection events.
    m_switching = true;
    t->addTab(page->widget(), page->text());
    m_switching = false;
    // The first page becomes the selection silently: index 0 gives 1.
    if (m_current == 0 && t->count() > 0)
        m_current = t->currentIndex() + 1;
    updatePage(page);
}

void Tab::updatePage(TabPage *page)
{
    QTabWidget *t = tabWidget();
    if (!t)
        return;
    const int i = t->indexOf(page->widget());
    if (i < 0)
        return;
    t->setTabText(i, page->text());
    t->setTabToolTip(i, page->powerTipText());
    t->setTabIcon(i, page->pictureName().isEmpty() ? QIcon() : loadIcon(page->pictureName()));
}

void Tab::setBoldSelectedText(bool on)
{
    m_boldSelected = on;
    if (tabWidget())
        tabWidget()->tabBar()->setStyleSheet(on ? QStringLiteral("QTabBar::tab:selected { font-weight: bold; }") : QString());
}

int Tab::selectTab(TabPage *page)
{
    const QList<TabPage *> l = pages();
    const int i = int(l.indexOf(page));
    return i < 0 ? -1 : selectTab(i + 1);
}

int Tab::selectTab(int index)
{
    QTabWidget *t = tabWidget();
    if (!t || index < 1 || index > t->count())
        return -1;
    const int old = m_current;
    if (index == old)
        return 1;
    Args a{old, index};
    // Going from 1 to 3 passes (1, 3). A refusal also answers 1, so only selectedTab() tells
    // whether the page changed.
    if (fireEvent(QStringLiteral("selectionchanging"), a).value.toInt() == 1)
        return 1;   // the change is refused
    m_switching = true;
    t->setCurrentIndex(index - 1);
    m_switching = false;
    // Set before selectionchanged, so that a handler reading selectedTab() sees the new page.
    m_current = index;
    Args b{old, index};
    fireEvent(QStringLiteral("selectionchanged"), b);
    return 1;
}

void Tab::userChanged(int index)
{
    const int old = m_current;
    if (index == old)
        return;
    // A handler may destroy the tab, so this is checked before any member is touched again.
    QPointer<Tab> self(this);
    Args a{old, index};
    const bool refused = detail::raiseEvent(this, QStringLiteral("selectionchanging"), a).value.toInt() == 1;
    if (!self)
        return;
    if (refused) {
        m_switching = true;
        // Back to the old page: a refused change from 2 to 3 sets Qt's index 1.
        tabWidget()->setCurrentIndex(old - 1);
        m_switching = false;
        return;
    }
    m_current = index;
    Args b{old, index};
    detail::raiseEvent(this, QStringLiteral("selectionchanged"), b);
}

TabPage::TabPage(Object *parent, const QString &name) : UserObject(parent, name)
{
    // The base constructor has already made the widget addPage() needs. With any other parent
    // tab() is null and the setters just store their values.
    if (Tab *t = tab())
        t->addPage(this);
}

Tab *TabPage::tab() const { return qobject_cast<Tab *>(parentObject()); }

void TabPage::setText(const QString &text)
{
    m_text = text;
    if (Tab *t = tab())
        t->updatePage(this);
}

void TabPage::setPictureName(const QString &name)
{
    m_picture = name;
    if (Tab *t = tab())
        t->updatePage(this);
}

void TabPage::setPowerTipText(const QString &tip)
{
    m_tip = tip;
    if (Tab *t = tab())
        t->updatePage(this);
}

} // namespace rt
