// What a new user meets in the real dialogs, with the test hooks off: the
// standard buttons of a question and the file dialog speak Chinese, and a
// value a number column refuses is reported once. With VARN_E2E_SHOTS
// naming a directory, each dialog is saved as a picture there.
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/translations.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

void shoot(QWidget *w, const char *file)
{
    const QString dir = qEnvironmentVariable("VARN_E2E_SHOTS");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(file)), "PNG");
}

// Runs `act` with the hooks off, so that the program's own dialogs show as a
// person sees them; each modal dialog that opens meanwhile is handed once
// to `onDialog`, which must close it.
void withRealDialogs(const std::function<void()> &act, const std::function<void(QWidget *)> &onDialog)
{
    QSet<QWidget *> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || seen.contains(w))
            return;
        seen.insert(w);
        onDialog(w);
    });
    rt::test::setActive(false);
    poll.start();
    act();
    // A second dialog that the first one's closing would set off.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    poll.stop();
    rt::test::setActive(true);
}

QStringList buttonTexts(QWidget *w)
{
    QStringList l;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            l << b->text();
    return l;
}

TEST(FirstHour, TheStandardButtonsAndTheFileDialogSpeakChinese)
{
    ASSERT_FALSE(rt::installQtTranslations().isEmpty());
    QStringList question;
    int answer = 0;
    withRealDialogs([&] { answer = rt::messageBox(QStringLiteral("Solvane软件"), QStringLiteral("数据已修改，是否保存???"), rt::Question, rt::YesNo); },
                    [&](QWidget *w) {
                        question = buttonTexts(w);
                        shoot(w, "first_hour_question.png");
                        if (auto *box = qobject_cast<QMessageBox *>(w))
                            box->button(QMessageBox::No)->click();
                    });
    EXPECT_EQ(answer, 2);
    EXPECT_TRUE(question.join(QLatin1Char(' ')).contains(QStringLiteral("是"))) << question.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(question.join(QLatin1Char(' ')).contains(QStringLiteral("否"))) << question.join(QLatin1Char(' ')).toStdString();

    QStringList dialog;
    QString path, file;
    withRealDialogs(
        [&] {
            rt::getFileOpenName(QStringLiteral("选择要导入的文件"), path, file, QStringLiteral("TXT"),
                                QStringLiteral("文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF"));
        },
        [&](QWidget *w) {
            dialog = buttonTexts(w);
            shoot(w, "first_hour_file_dialog.png");
            if (auto *d = qobject_cast<QFileDialog *>(w))
                d->reject();
            else
                w->close();
        });
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(dialog.join(QLatin1Char(' ')).contains(QStringLiteral("取消"))) << dialog.join(QLatin1Char(' ')).toStdString();
}

TEST(FirstHour, ARefusedNumberIsReportedOnce)
{
    rt::installQtTranslations();
    auto *w = new rt::Window;
    w->setTitle(QStringLiteral("班主任抽签"));
    w->resize(1600, 900);
    auto *dw = new rt::DataWindowControl(w);
    dw->place(20, 20, 1500, 800);
    dw->setDataObject(QStringLiteral("dw_setup_bzrcq"));
    dw->insertRow(0);
    dw->setItem(1, "fzbh", 1);
    dw->setItem(1, "bjbh", 1);
    ASSERT_EQ(rt::open(w), 1);
    w->widget()->activateWindow();
    const QRect cell = dw->objectPixelRect(QStringLiteral("bjbh"), 1);
    ASSERT_FALSE(cell.isEmpty());
    rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
    rt::test::type(dw->control(), QStringLiteral("ab"));
    QStringList boxes;
    withRealDialogs([&] { rt::test::pressKey(dw->control(), Qt::Key_Tab); },
                    [&](QWidget *box) {
                        if (auto *b = qobject_cast<QMessageBox *>(box)) {
                            boxes << b->text();
                            shoot(b, "first_hour_validation.png");
                            b->button(QMessageBox::Ok) ? b->button(QMessageBox::Ok)->click() : b->accept();
                        } else {
                            box->close();
                        }
                    });
    EXPECT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    if (!boxes.isEmpty())
        EXPECT_EQ(boxes.front(), QStringLiteral("数据项 'ab' 没有通过有效性检查。"));
    rt::closeWindow(w);
}

} // namespace
