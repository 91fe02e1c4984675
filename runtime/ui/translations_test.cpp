// Qt's own texts speak Chinese: the standard buttons of a message box and
// the file dialog's captions come from Qt's translations; and on a machine
// set to another language (LANG=C) the program's locale is Chinese too: the
// file dialog's sizes, file types and dates.
#include "runtime/ui/translations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>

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

namespace {

const char *const kChildVar = "VARN_LOCALE_CHILD";

// In that program the locale is made as the program makes it: before the
// application object, which the test program's main makes.
const bool kStartedAsTheProgram = [] {
    if (qEnvironmentVariableIsSet(kChildVar))
        rt::useUiLocale();
    return true;
}();

} // namespace

// Inside TheProgramsLocaleIsChineseUnderLangC: the locale the program
// starts with, then the file dialog's columns over an empty text file.
TEST(LocaleChild, TheFileDialogsColumnsAreChinese)
{
    if (!qEnvironmentVariableIsSet(kChildVar))
        GTEST_SKIP() << "runs only inside TheProgramsLocaleIsChineseUnderLangC, with LANG=C";
    ASSERT_TRUE(kStartedAsTheProgram);
    rt::installQtTranslations();
    // Programs started from here see the machine's own setting.
    EXPECT_EQ(qgetenv("LC_ALL"), QByteArray("C"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile empty(dir.filePath(QStringLiteral("名单.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    QModelIndex name;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        name = model->index(empty.fileName());
        if (name.isValid() && !model->index(name.row(), 2, name.parent()).data().toString().isEmpty())
            break;
    }
    ASSERT_TRUE(name.isValid());
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    const QString size = model->index(name.row(), 1, name.parent()).data().toString();
    const QString type = model->index(name.row(), 2, name.parent()).data().toString();
    const QString date = model->index(name.row(), 3, name.parent()).data().toString();
    EXPECT_EQ(size, chinese.formattedDataSize(0)) << size.toStdString();
    EXPECT_TRUE(size.contains(QStringLiteral("字节"))) << size.toStdString();
    EXPECT_TRUE(type.contains(QStringLiteral("文本"))) << type.toStdString();
    EXPECT_EQ(date, chinese.toString(QFileInfo(empty.fileName()).lastModified(), QLocale::ShortFormat)) << date.toStdString();
}

TEST(Translations, TheProgramsLocaleIsChineseUnderLangC)
{
    if (qEnvironmentVariableIsSet(kChildVar))
        GTEST_SKIP() << "the check itself is LocaleChild";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"LANGUAGE", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LC_CTYPE"})
        env.remove(QString::fromLatin1(var));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LocaleChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test")) && !out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}
