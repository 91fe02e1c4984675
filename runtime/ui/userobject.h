#pragma once
// Custom visual user objects: a control that holds controls of its own
// (nested, clipped to its area), with geometry, BackColor and BorderStyle.
// The system's user objects derive from rt::UserObject and create their
// controls in their constructor; the creation order fills Control[].

#include "runtime/ui/dragobject.h"

namespace rt {

class UserObject : public DragObject, public Container {
    Q_OBJECT
public:
    explicit UserObject(Object *parent = nullptr, const QString &name = QString());
    Kind kind() const override { return Kind::UserObject; }

    QWidget *clientWidget() const override { return widget(); }

    bool border() const { return m_border; }
    void setBorder(bool on);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle s);

    // The user object's own resize event is raised with (sizetype 0, width,
    // height) in units whenever Resize changes its size.
protected:
    void applyAppearance() override;

private:
    friend class UserObjectWidget;
    bool m_border = false;
    BorderStyle m_borderStyle = StyleBox;
};

} // namespace rt
