/*
 * Turns picture names into files, pixmaps and icons. A name is first expanded to one or more file
 * names, which are looked up in the image directory, the program directory and the built-in
 * resources, in that order. Pixmap loading builds on this search, and icon loading puts the
 * style's standard icons before or after it, depending on the name.
 */
#include "runtime/ui/images.h"

#include "runtime/sys/files.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStyle>

namespace rt {

namespace {

// Created on first use, so it works however early it is called. Empty means that no directory was
// set, and imageDirectory() then falls back to the one beside the program.
QString &imageDirSlot()
{
    static QString d;
    return d;
}

// A file of that name in dir, in any letter case.
QString findIn(const QString &dir, const QString &name)
{
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    QDir d(dir);
    if (!d.exists())
        return QString();
    const QString exact = d.filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    // The directory is listed only when the exact name fails. If several names differ just in
    // case, the first in the listing wins.
    const QStringList entries = d.entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(e);
    return QString();
}

QStringList candidates(const QString &name)
{
    const QString n = QDir::fromNativeSeparators(name.trimmed());
    // A trailing exclamation mark marks a built-in name without extension: "Open!" gives open.png,
    // open.gif and open.bmp, tried in that order.
    if (n.endsWith(QLatin1Char('!'))) {
        const QString stem = n.left(n.size() - 1).toLower();
        return {stem + QStringLiteral(".png"), stem + QStringLiteral(".gif"), stem + QStringLiteral(".bmp")};
    }
    return {n};
}

} // namespace

void setImageDirectory(const QString &dir) { imageDirSlot() = dir; }

QString imageDirectory()
{
    if (!imageDirSlot().isEmpty())
        return imageDirSlot();
    return programDir() + QStringLiteral("/images");
}

QString findPicture(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QString();
    const QStringList names = candidates(name);
    // A path with directories is taken as it is when it exists.
    if (names.size() == 1 && names.first().contains(QLatin1Char('/')) && QFileInfo(names.first()).isFile())
        return names.first();
    // Each file name goes through all directories before the next one, so a .png in the resources
    // wins over a .gif in the image directory.
    for (const QString &n : names) {
        // The directory part is dropped, so a picture whose stored path no longer exists can still
        // be found by its bare file name.
        const QString base = QFileInfo(n).fileName();
        for (const QString &dir : {imageDirectory(), programDir(), QStringLiteral(":/images")}) {
            const QString f = findIn(dir, base);
            if (!f.isEmpty())
                return f;
        }
    }
    return QString();
}

QPixmap loadPicture(const QString &name)
{
    const QString path = findPicture(name);
    if (path.isEmpty())
        return QPixmap();
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    QPixmap p(path);
    // Only resource pictures are cached. Files on disk are read again on each call, so a replaced
    // picture shows up, and failed loads are not remembered.
    if (!p.isNull() && path.startsWith(QLatin1Char(':')))
        cache.insert(path, p);
    return p;
}

QIcon loadIcon(const QString &name)
{
    const QString n = name.trimmed().toLower();
    QStyle *st = QApplication::style();
    if (n == QStringLiteral("appicon!"))
        return QApplication::windowIcon().isNull() ? st->standardIcon(QStyle::SP_ComputerIcon) : QApplication::windowIcon();
    if (n == QStringLiteral("error!") || n == QStringLiteral("stopsign!"))
        return st->standardIcon(QStyle::SP_MessageBoxCritical);
    if (n == QStringLiteral("information!"))
        return st->standardIcon(QStyle::SP_MessageBoxInformation);
    if (n == QStringLiteral("question!"))
        return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    if (n == QStringLiteral("exclamation!"))
        return st->standardIcon(QStyle::SP_MessageBoxWarning);
    // The names handled above always take their fixed icon; for those below, a picture file of
    // that name wins and the style's icon is only the fallback.
    const QPixmap p = loadPicture(name);
    if (!p.isNull())
        return QIcon(p);
    if (n == QStringLiteral("print!"))
        return st->standardIcon(QStyle::SP_DialogSaveButton);
    if (n == QStringLiteral("preview!"))
        return st->standardIcon(QStyle::SP_FileDialogContentsView);
    if (n == QStringLiteral("listbox!"))
        return st->standardIcon(QStyle::SP_FileDialogListView);
    return QIcon();
}

} // namespace rt
