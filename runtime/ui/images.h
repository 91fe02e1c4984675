#pragma once
// Pictures of the system: files named by scripts ("key.bmp", "add1.gif") and
// stock pictures ("Preview!", "Print!", "ListBox!").

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace rt {

// The image directory searched first (default: "images" in the program
// directory).
void setImageDirectory(const QString &dir);
QString imageDirectory();

// Where a picture is found: the image directory, the program directory, then
// the pictures built into the program (":/images/"); names match in any
// letter case. A stock name "Name!" is looked up as "name.png" (or .gif,
// .bmp). Empty when there is none.
QString findPicture(const QString &name);
// The picture, or a null pixmap.
QPixmap loadPicture(const QString &name);
// An icon: "AppIcon!" the application's icon, "Error!", "Information!",
// "Question!", "Exclamation!" the platform's, else a picture.
QIcon loadIcon(const QString &name);

} // namespace rt
