// varn: the class-division program.
#include "shell/varn.h"

#include "runtime/ui/translations.h"

#include <QApplication>
#include <QLibrary>
#include <QStringList>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varn"));
    rt::installQtTranslations();

    // The library list, from the program's directory. A library the
    // program already uses is not loaded twice; one it does not use yet
    // registers its classes now.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &name : {QStringLiteral("kestrum"), QStringLiteral("lunvex")}) {
        QLibrary lib(dir + QLatin1Char('/') + name);
        lib.load();
    }

    QStringList args = QApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    varn application;
    return application.run(args.join(QLatin1Char(' ')));
}
