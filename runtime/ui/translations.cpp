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

} // namespace rt
