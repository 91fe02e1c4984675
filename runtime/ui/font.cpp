/*
 * Translates face names, heights and weights of the emulated system into Qt fonts, and installed
 * families back into face names. Each group of known faces has a list of candidate families, and
 * the first installed one is used. The forward mapping is cached by name; the reverse mapping has
 * no table of its own but runs the forward one on a few faces and compares the results, so a
 * change to the forward mapping changes both directions.
 */
#include "runtime/ui/font.h"

#include "runtime/ui/units.h"

#include <QFontDatabase>
#include <QHash>

namespace rt {

namespace {

// The first installed family of a list; the last entry when none is.
QString firstInstalled(const QStringList &families)
{
    // The order of the wanted list decides, not that of the installed one, and the answer has the
    // installed spelling.
    const QStringList have = QFontDatabase::families();
    for (const QString &f : families)
        for (const QString &h : have)
            if (h.compare(f, Qt::CaseInsensitive) == 0)
                return h;
    return families.isEmpty() ? QString() : families.last();
}

const QStringList &songFaces()
{
    // The first family is repeated at the end because firstInstalled answers the last entry when
    // nothing matches; the fallback is thus the first choice. The two lists below do the same.
    static const QStringList l{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")};
    return l;
}

const QStringList &kaiFaces()
{
    static const QStringList l{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN")};
    return l;
}

const QStringList &sansFaces()
{
    static const QStringList l{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                               QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    return l;
}

} // namespace

QString mapFontFace(const QString &face)
{
    // Lives as long as the program, so a font installed after a face was first looked up is not
    // noticed for that face.
    static QHash<QString, QString> cache;
    // "Arial" and " ARIAL " share one key; an empty face gets the Song family below.
    const QString key = face.trimmed().toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QString mapped;
    if (key == QStringLiteral("宋体") || key == QStringLiteral("新宋体") || key == QStringLiteral("simsun")
        || key == QStringLiteral("nsimsun") || key.isEmpty())
        mapped = firstInstalled(songFaces());
    else if (key == QStringLiteral("楷体_gb2312") || key == QStringLiteral("楷体") || key == QStringLiteral("kaiti_gb2312")
             || key == QStringLiteral("kaiti"))
        mapped = firstInstalled(kaiFaces());
    else if (key == QStringLiteral("ms sans serif") || key == QStringLiteral("arial") || key == QStringLiteral("tahoma")
             || key == QStringLiteral("ms shell dlg") || key == QStringLiteral("ms shell dlg 2")
             || key == QStringLiteral("microsoft sans serif") || key == QStringLiteral("system")
             || key == QStringLiteral("sans") || key == QStringLiteral("sans-serif") || key == QStringLiteral("verdana")
             || key == QStringLiteral("helvetica"))
        mapped = firstInstalled(sansFaces());
    else if (key == QStringLiteral("黑体") || key == QStringLiteral("simhei"))
        mapped = firstInstalled(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                            songFaces().first()});
    else
        mapped = face.trimmed();
    cache.insert(key, mapped);
    return mapped;
}

QString systemFontFace(const QString &family, const QString &preferred)
{
    const QString chosen = family.trimmed();
    // Several faces share a family, so the reverse is ambiguous: "Tahoma" and "Arial" map alike,
    // and only preferred can bring "Tahoma" back.
    if (!preferred.trimmed().isEmpty() && mapFontFace(preferred).compare(chosen, Qt::CaseInsensitive) == 0)
        return preferred.trimmed();
    // In order: where two faces share an installed family, the first wins.
    static const QString faces[] = {QStringLiteral("宋体"), QStringLiteral("楷体_GB2312"), QStringLiteral("黑体"),
                                    QStringLiteral("Arial")};
    for (const QString &face : faces)
        if (mapFontFace(face).compare(chosen, Qt::CaseInsensitive) == 0)
            return face;
    return chosen;
}

QFont mapFont(const QString &face, int height, int weight, bool italic, bool underline, bool strikeout)
{
    QFont f;
    const QString family = mapFontFace(face);
    // Chinese text in a Western face falls back to the Song face.
    f.setFamilies(QStringList{family, firstInstalled(songFaces())});
    // Height -9 gives 9 points. A positive height is converted to pixels and kept at 1 or more,
    // since Qt refuses a pixel size of 0.
    if (height < 0)
        f.setPointSize(-height);
    else if (height > 0)
        f.setPixelSize(qMax(1, unitsToPixelsY(height)));
    else
        f.setPointSize(9);
    // Zero or a negative weight leaves QFont's default; 1200 is cut to 1000, the top of Qt's
    // range.
    if (weight > 0)
        f.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeout);
    return f;
}

} // namespace rt
