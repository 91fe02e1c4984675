/*
 * Both functions create a named part on the owner, give it its fixed look and return it, so the
 * caller can set the rest, such as a text's wording.
 */
#include "controls/control_parts.h"

#include "runtime/ui/color.h"
#include "runtime/ui/userobject.h"

namespace controls {

rt::Line *line(rt::UserObject *owner, const char *name, long colour, int x1, int y1, int x2, int y2)
{
    // Latin-1 turns each byte into one character, so names must be ASCII; UTF-8 Chinese would come
    // out garbled.
    auto *ln = rt::create<rt::Line>(owner, QString::fromLatin1(name));
    ln->setLineColor(colour);
    ln->setLineThickness(1);
    ln->setPoints(x1, y1, x2, y2);
    return ln;
}

rt::StaticText *text(rt::UserObject *owner, const char *name, int x, int y, int w, int h, rt::Alignment alignment)
{
    auto *st = rt::create<rt::StaticText>(owner, QString::fromLatin1(name));
    st->place(x, y, w, h);
    st->setFont(QStringLiteral("宋体"), -9, 400);
    st->setTextColor(rt::ColorWindowText);
    st->setBackColor(rt::ColorButtonFace);
    st->setAlignment(alignment);
    return st;
}

} // namespace controls
