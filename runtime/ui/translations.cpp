#include "runtime/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace rt {

QLocale uiLocale(const QLocale &system)
{
    if (system.language() == QLocale::Chinese)
        return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QString installQtTranslations(const QLocale &system)
{
    static QTranslator *installed = nullptr;
    if (installed)
        return installed->filePath();
    auto *t = new QTranslator(QCoreApplication::instance());
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" is the catalogue that pulls in qtbase and the other modules' texts.
    if (!t->load(uiLocale(system), QStringLiteral("qt"), QStringLiteral("_"), dir) &&
        !t->load(uiLocale(QLocale::c()), QStringLiteral("qt"), QStringLiteral("_"), dir)) {
        delete t;
        return QString();
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return t->filePath();
}

void useUiLocale()
{
    // The machine's language as the C library and Qt read it, without
    // asking Qt yet: Qt reads the environment once, as the system locale is
    // first asked for.
    QByteArray name;
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = qgetenv(var);
        if (!name.isEmpty())
            break;
    }
    const QLocale machine(QString::fromLatin1(name.left(name.indexOf('.'))));
    if (machine.language() != QLocale::Chinese) {
        const bool hadAll = qEnvironmentVariableIsSet("LC_ALL");
        const QByteArray all = qgetenv("LC_ALL");
        qputenv("LC_ALL", uiLocale(machine).name().toLatin1() + ".UTF-8");
        (void)QLocale::system();
        if (hadAll)
            qputenv("LC_ALL", all);
        else
            qunsetenv("LC_ALL");
    }
    QLocale::setDefault(uiLocale(QLocale::system()));
}

} // namespace rt
