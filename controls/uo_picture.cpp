#include "controls/uo_picture.h"

#include "runtime/core/registry.h"
#include "runtime/core/strings.h"

RT_REGISTER_CLASS(uo_picture, UserObject);

uo_picture::uo_picture(rt::Object *parent) : rt::Picture(parent)
{
    setClassName(QStringLiteral("uo_picture"));
    resize(306, 88);
    setPointer(QStringLiteral("HyperLink!"));
    setFocusRectangle(false);
    setOriginalSize(true);

    // The image follows the pointer and the left button only while the
    // button is enabled; owners add their action to clicked after this.
    on(QStringLiteral("ue_lbuttondown"), [this] {
        if (isEnabled())
            switchTo(3);
    });
    on(QStringLiteral("ue_lbuttonup"), [this] {
        if (isEnabled())
            switchTo(2);
    });
    on(QStringLiteral("ue_mousemove"), [this] {
        if (!isEnabled())
            return;
        // The owner puts its pictures back to state 1 first, so that only
        // the button under the pointer shows the hover image.
        if (rt::Object *owner = parentObject())
            owner->triggerEvent(QStringLiteral("ue_mousemove"));
        switchTo(2);
    });
    on(QStringLiteral("clicked"), [this] {
        if (isEnabled())
            switchTo(3);
    });
}

QString uo_picture::stateName(const QString &picturename, int state)
{
    if (picturename.isNull())
        return picturename;
    const long n = rt::len(picturename);
    if (n < 5)
        return picturename;
    return rt::left(picturename, n - 5) + QString::number(state) + QLatin1Char('.') + rt::right(picturename, 3);
}

void uo_picture::switchTo(int state)
{
    const QString name = pictureName();
    const QString next = stateName(name, state);
    if (next != name || next.isNull() != name.isNull())
        setPictureName(next);
}

void uo_picture::restoreNormalImages(const QList<rt::DragObject *> &controls)
{
    for (rt::DragObject *c : controls) {
        if (rt::typeOf(c) != rt::Kind::Picture)
            continue;
        auto *p = static_cast<rt::Picture *>(c);
        const QString name = p->pictureName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot < 1 || name.at(dot - 1) == QLatin1Char('1') || !p->isEnabled())
            continue;
        p->setPictureName(stateName(name, 1));
    }
}
