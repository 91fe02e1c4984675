#pragma once
// Colours are longs r + 256*g + 65536*b. Values of 16777216 and above are
// system colours and are kept verbatim; only painting resolves them.

#include <QColor>

namespace rt {

constexpr long ColorWhite = 16777215;
constexpr long ColorBlack = 0;
constexpr long ColorWindowText = 33554432;        // 0x02000000
constexpr long ColorButtonFace = 67108864;        // 0x04000000
constexpr long ColorTransparent = 536870912;      // 0x20000000
constexpr long ColorWindowBackground = 1073741824; // 0x40000000

// True for the system-colour range (16777216 and above).
bool isSystemColor(long color);
// Transparent colours (536870912, 553648127 and the rest of their range).
bool isTransparentColor(long color);
// The colour to paint: plain colours as they are, system colours from the
// palette (button face, window text, window background, ...), transparent
// colours with alpha 0.
QColor resolveColor(long color);
// The long of a plain colour (alpha dropped).
long colorToLong(const QColor &c);

} // namespace rt
