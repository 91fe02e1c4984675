#pragma once
// Font faces of the system mapped to installed fonts.

#include <QFont>
#include <QString>

namespace rt {

// The installed family that a face of the system stands for: "宋体" a Song/Ming
// face (AR PL UMing), "楷体_GB2312" a Kai face (AR PL UKai), "MS Sans Serif",
// "Arial" and other Western UI faces a sans face (DejaVu Sans); unknown faces
// are kept, with a CJK face as fallback for Chinese text.
QString mapFontFace(const QString &face);

// The face of the system that an installed family stands for, the reverse
// of mapFontFace: the Song family gives "宋体", the Kai family "楷体_GB2312",
// the sans family "Arial"; other families are kept. When preferred (a face
// of the system) maps to family, preferred is the answer.
QString systemFontFace(const QString &family, const QString &preferred = QString());

// A font of the system. height < 0 is -points (-9 = 9 pt); height > 0 is a
// height in vertical layout units; 0 keeps the default size. weight 400
// normal, 700 bold (any value 1..1000).
QFont mapFont(const QString &face, int height = -9, int weight = 400, bool italic = false, bool underline = false,
              bool strikeout = false);

} // namespace rt
