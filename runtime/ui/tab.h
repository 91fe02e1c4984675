#pragma once
// Tab control and tab pages. A tab page is a user object shown as one page
// of its tab; controls placed on it are addressed tab.page.control. Creating
// a TabPage with a Tab as parent adds it as the tab's last page.

#include "runtime/ui/userobject.h"

class QTabWidget;

namespace rt {

class TabPage;

class Tab : public DragObject, public Container {
    Q_OBJECT
public:
    explicit Tab(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::Tab; }

    QWidget *clientWidget() const override;
    QList<TabPage *> pages() const;

    // SelectedTab: the 1-based index of the selected page (0: none).
    int selectedTab() const;
    // SelectTab(n): selects the page, raising selectionchanging (a result
    // of 1 prevents it) and selectionchanged(old, new); answers 1, -1 for a
    // bad index.
    int selectTab(int index);
    int selectTab(TabPage *page);
    // Look of the tabs (accepted, painted by the platform's style).
    bool raggedRight() const { return m_raggedRight; }
    void setRaggedRight(bool on) { m_raggedRight = on; }
    bool boldSelectedText() const { return m_boldSelected; }
    void setBoldSelectedText(bool on);
    bool focusOnButtonDown() const { return m_focusOnDown; }
    void setFocusOnButtonDown(bool on) { m_focusOnDown = on; }

    QTabWidget *tabWidget() const;

    // Used by TabPage.
    void addPage(TabPage *page);
    void updatePage(TabPage *page);

private:
    void userChanged(int index);
    bool m_raggedRight = false;
    bool m_boldSelected = false;
    bool m_focusOnDown = false;
    int m_current = 0;
    bool m_switching = false;
};

class TabPage : public UserObject {
    Q_OBJECT
public:
    explicit TabPage(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::TabPage; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString pictureName() const { return m_picture; }
    void setPictureName(const QString &name);   // a stock name such as "ListBox!" or a file
    QString powerTipText() const { return m_tip; }
    void setPowerTipText(const QString &tip);
    Tab *tab() const;

private:
    QString m_text;
    QString m_picture;
    QString m_tip;
};

} // namespace rt
