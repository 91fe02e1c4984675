/*
 * Converts between colour longs and QColor. Values below 16777216 are unpacked byte by byte, red
 * lowest; from there on the top byte picks a role of the application's current palette, or full
 * transparency.
 */
#include "runtime/ui/color.h"

#include <QApplication>
#include <QPalette>

namespace rt {

bool isSystemColor(long color) { return color >= 16777216; }

bool isTransparentColor(long color) { return (color & 0xFF000000L) == 0x20000000L; }

QColor resolveColor(long color)
{
    // Negative values would otherwise pass as plain colours: -1 would unpack to white.
    if (color < 0)
        return QColor(Qt::black);
    if (!isSystemColor(color))
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    if (isTransparentColor(color))
        return QColor(0, 0, 0, 0);
    const QPalette pal = QApplication::palette();
    // The lower three bytes are ignored: 0x04C0C0C0 is the button face like 0x04000000. Unlisted
    // top bytes get the button face too.
    switch (color & 0xFF000000L) {
    case 0x02000000L:   // window text
        return pal.color(QPalette::Active, QPalette::WindowText);
    case 0x04000000L:   // button face (also the DataWindow and splitter variants)
        return pal.color(QPalette::Active, QPalette::Button);
    case 0x08000000L:   // scroll bar background
        return pal.color(QPalette::Active, QPalette::Mid);
    case 0x10000000L:   // application workspace
        return pal.color(QPalette::Active, QPalette::Dark);
    case 0x40000000L:   // window background
        return pal.color(QPalette::Active, QPalette::Base);
    default:
        return pal.color(QPalette::Active, QPalette::Button);
    }
}

long colorToLong(const QColor &c) { return long(c.red()) + 256L * c.green() + 65536L * c.blue(); }

} // namespace rt
