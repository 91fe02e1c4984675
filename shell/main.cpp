// varn: the class-division program.
#include "shell/varn.h"

#include "runtime/ui/translations.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibrary>
#include <QStringList>

int main(int argc, char **argv)
{
    rt::useUiLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varn"));
    // The desktop entry varn.desktop: its name and icon stand for the
    // program's windows in the desktop's task bar.
    QApplication::setDesktopFileName(QStringLiteral("varn"));
    rt::installQtTranslations();

    // The library list, from the program's directory in the build and from
    // lib/varn beside it when installed. A library the program already uses
    // is not loaded twice; one it does not use yet registers its classes now.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString installed = bin.filePath(QStringLiteral("../lib/varn"));
    const QString dir = QDir(installed).exists() ? QDir::cleanPath(installed) : bin.path();
    for (const QString &name : {QStringLiteral("kestrum"), QStringLiteral("lunvex")}) {
        QLibrary lib(dir + QLatin1Char('/') + name);
        lib.load();
    }
    // The program's icon (AppIcon!), from the pictures of its libraries.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/varn.png")));

    QStringList args = QApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    varn application;
    return application.run(args.join(QLatin1Char(' ')));
}
