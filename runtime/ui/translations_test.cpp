// Qt's own texts speak Chinese: the standard buttons of a message box and
// the file dialog's captions come from Qt's translations.
#include "runtime/ui/translations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(Translations, ChineseUnlessTheSystemSpeaksAnotherChinese)
{
    EXPECT_EQ(rt::uiLocale(QLocale(QLocale::English, QLocale::UnitedStates)).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(rt::uiLocale(QLocale::c()).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(rt::uiLocale(QLocale(QLocale::Chinese, QLocale::Taiwan)).name(), QStringLiteral("zh_TW"));
}

TEST(Translations, StandardButtonsAndDialogsAreChinese)
{
    const QString file = rt::installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_FALSE(file.isEmpty()) << "Qt's translations (qt6-translations-l10n) are not installed";
    QMessageBox box;
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    EXPECT_TRUE(yes->text().contains(QStringLiteral("是"))) << yes->text().toStdString();
    EXPECT_TRUE(no->text().contains(QStringLiteral("否"))) << no->text().toStdString();
    EXPECT_TRUE(cancel->text().contains(QStringLiteral("取消"))) << cancel->text().toStdString();
    EXPECT_NE(QFileDialog::tr("File &name:"), QStringLiteral("File &name:"));
    // Installed once: a second call answers the same catalogue.
    EXPECT_EQ(rt::installQtTranslations(), file);
}
