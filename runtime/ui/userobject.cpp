/*
 * Gives a user object a QFrame whose border and background follow its properties. setBorder() goes
 * through setBorderStyle(), which remembers the style even while the border is off, so turning it
 * on later shows the style set before. applyAppearance() carries the background colour into the
 * widget's palette.
 */
#include "runtime/ui/userobject.h"

#include "runtime/ui/color.h"

#include <QFrame>

namespace rt {

class UserObjectWidget : public QFrame {
public:
    UserObjectWidget() { setAttribute(Qt::WA_StyledBackground, false); }
};

UserObject::UserObject(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *w = new UserObjectWidget;
    w->setFrameStyle(QFrame::NoFrame);
    setWidget(w);
    applyAppearance();
}

void UserObject::setBorder(bool on)
{
    m_border = on;
    setBorderStyle(m_borderStyle);
}

void UserObject::setBorderStyle(BorderStyle s)
{
    m_borderStyle = s;
    auto *f = qobject_cast<QFrame *>(widget());
    if (!f)
        return;
    if (!m_border) {
        f->setFrameStyle(QFrame::NoFrame);
        return;
    }
    // StyleLowered, for example, becomes a sunken panel, StyleBox a plain box.
    f->setFrameShape(s == StyleBox || s == StyleShadowBox ? QFrame::Box : QFrame::Panel);
    f->setFrameShadow(s == StyleLowered ? QFrame::Sunken : s == StyleRaised ? QFrame::Raised : QFrame::Plain);
}

void UserObject::applyAppearance()
{
    DragObject::applyAppearance();
    // A user object paints its background colour (button face by default).
    if (QWidget *w = widget()) {
        const QColor c = resolveColor(backColor());
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
        // A fully transparent colour turns the fill off, so the parent shows through.
        w->setAutoFillBackground(c.alpha() > 0);
    }
}

} // namespace rt
