// File dialogs and the font and colour choosers as tests script them.
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/choosers.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/font.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The answer is scripted before the call, since the call takes it at once instead of opening a
// dialog. A result of 1 means a file was chosen: path gets the whole path and file its last
// component.
TEST(FileDialogs, ChosenFileGivesPathAndName)
{
    rt::test::answerFileDialog(QStringLiteral("/data/学生.TXT"));
    QString path, file;
    EXPECT_EQ(rt::getFileOpenName(QStringLiteral("选择要导入的文件"), path, file, QStringLiteral("TXT"),
                                  QStringLiteral("文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF")),
              1);
    EXPECT_EQ(path, QStringLiteral("/data/学生.TXT"));
    EXPECT_EQ(file, QStringLiteral("学生.TXT"));
    ASSERT_EQ(rt::test::fileDialogs().size(), 1u);
    const auto &r = rt::test::fileDialogs().front();
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.title, QStringLiteral("选择要导入的文件"));
    EXPECT_EQ(r.ext, QStringLiteral("TXT"));
    EXPECT_EQ(r.filter, QStringLiteral("文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF"));
    // The filter is read as pairs of description and pattern. Each pattern is listed as given and
    // in lower case, so "*.TXT" becomes "*.TXT *.txt" and also matches lower-case names where the
    // file system tells case apart. The double space before the bracket shrinks to one, and the
    // pairs are joined with ";;" as Qt expects.
    EXPECT_EQ(r.qtFilter, QStringLiteral("文本文件 (*.TXT *.txt);;数据库文件 (*.DBF *.dbf)"));
}

// The extension is looked for in the last path component alone: the dot in "/tmp/a.b/c" belongs to
// the folder, so ".BAK" is still added. "backup.bak" keeps its lower-case ending and does not
// become "backup.bak.BAK".
TEST(FileDialogs, SaveAddsTheDefaultExtensionOnlyWhenMissing)
{
    struct Case {
        const char *typed;
        const char *path;
    };
    const Case cases[] = {
        {"/tmp/backup", "/tmp/backup.BAK"},
        {"/tmp/backup.bak", "/tmp/backup.bak"},
        {"/tmp/a.b/c", "/tmp/a.b/c.BAK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        rt::test::answerFileDialog(QString::fromUtf8(c.typed));
        QString path, file;
        EXPECT_EQ(rt::getFileSaveName(QStringLiteral("保存文件"), path, file, QStringLiteral("BAK"),
                                      QStringLiteral("数据库备份文件(*.BAK),*.BAK,所有文件(*.*),*.*")),
                  1);
        EXPECT_EQ(path, QString::fromUtf8(c.path));
        // The log grows with each round of the loop, so the newest entry is the one to check.
        EXPECT_TRUE(rt::test::fileDialogs().back().save);
    }
}

// Both answers are queued up front and used in order: the first call takes the cancel and returns
// 0, the second takes the failure and returns -1.
TEST(FileDialogs, CancelAndErrorLeaveBothEmpty)
{
    rt::test::cancelFileDialog();
    rt::test::failFileDialog();
    QString path = QStringLiteral("/old/path.prn"), file = QStringLiteral("path.prn");
    EXPECT_EQ(rt::getFileSaveName(QStringLiteral("打印到文件"), path, file, QStringLiteral("prn"), QStringLiteral("打印机文件 (*.prn),*.prn")), 0);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(rt::test::fileDialogs().back().path, QStringLiteral("/old/path.prn"));   // the starting path was logged
    EXPECT_EQ(rt::getFileOpenName(QStringLiteral("打开文件"), path, file), -1);
    // Nothing scripted: a strict test fails, the dialog counts as cancelled.
    QStringList reported;
    // Collects the failure report in a list so that it does not fail this test. The lambda refers
    // to the local list, so the former reporter is put back before the ASSERT below, which may
    // leave the function early.
    auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
    EXPECT_EQ(rt::getFileOpenName(QStringLiteral("打开文件"), path, file, QStringLiteral("TXT"), QStringLiteral("文本文件(*.TXT),*.TXT")), 0);
    rt::test::setFailureReporter(old);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("打开文件")));
}

// Heights cross this interface as negative points: -12 goes in and is logged as size 12, and the
// 14 points chosen come back as -14.
TEST(Choosers, FontInPointsOutAsNegativePoints)
{
    rt::FontChoice f;
    f.facename = QStringLiteral("宋体");
    f.height = -12;
    f.weight = 400;
    f.rgbcolors = 255;
    rt::test::FontAnswer a;
    a.faceName = QStringLiteral("楷体_GB2312");
    a.points = 14;
    a.weight = 700;
    a.italic = true;
    a.color = 16711680;
    rt::test::answerFontChooser(a);
    EXPECT_TRUE(rt::chooseFont(f));
    // The test sets no flags before the call, so this is the value a choice gives by default; the
    // next test shows that flags given by the caller stay as they are.
    EXPECT_EQ(f.flags, 131395);
    EXPECT_EQ(f.facename, QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(f.height, -14);
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(f.italic);
    EXPECT_FALSE(f.underline);
    EXPECT_EQ(f.rgbcolors, 16711680);
    EXPECT_EQ(rt::test::choosers().back().kind, QStringLiteral("font"));
    // The log holds the values the chooser was opened with, not the chosen ones: face, size
    // without its sign, weight, three style flags as 0 or 1, and the colour.
    EXPECT_EQ(rt::test::choosers().back().initial, QStringLiteral("宋体,12,400,0,0,0,255"));
}

TEST(Choosers, CancelledFontClearsAllButTheColour)
{
    rt::FontChoice f;
    f.facename = QStringLiteral("宋体");
    f.height = 9;   // a positive height is the size too
    f.weight = 700;
    f.italic = f.underline = f.strikeout = true;
    f.rgbcolors = 65535;
    f.flags = 5;
    rt::test::FontAnswer a;
    // With ok false the other fields of the answer do not matter: the face, height, weight and
    // styles of f are cleared, while its colour and flags stay.
    a.ok = false;
    rt::test::answerFontChooser(a);
    EXPECT_FALSE(rt::chooseFont(f));
    EXPECT_EQ(rt::test::choosers().back().initial, QStringLiteral("宋体,9,700,1,1,1,65535"));
    EXPECT_TRUE(f.facename.isEmpty());
    EXPECT_EQ(f.height, 0);
    EXPECT_EQ(f.weight, 0);
    EXPECT_FALSE(f.italic || f.underline || f.strikeout);
    EXPECT_EQ(f.rgbcolors, 65535);
    EXPECT_EQ(f.flags, 5);   // given flags pass unchanged
}

TEST(Choosers, ChosenFamilyComesBackAsTheSystemsFace)
{
    // What a face maps to depends on the fonts installed, so the expected values are built from
    // the mapping itself. Two faces may share one family: if kai equals song, choosing it from 宋体
    // must give 宋体 again, because the face the dialog was opened with wins when it maps to the
    // chosen family. The upper-case row shows that families are compared without regard to case.
    const QString song = rt::mapFontFace(QStringLiteral("宋体"));
    const QString kai = rt::mapFontFace(QStringLiteral("楷体_GB2312"));
    const QString sans = rt::mapFontFace(QStringLiteral("Arial"));
    struct Case {
        QString initial;
        QString chosen;   // the installed family picked in the dialog
        QString want;
    } cases[] = {
        {QStringLiteral("宋体"), song, QStringLiteral("宋体")},
        {QStringLiteral("宋体"), song.toUpper(), QStringLiteral("宋体")},
        {QStringLiteral("宋体"), kai, kai == song ? QStringLiteral("宋体") : QStringLiteral("楷体_GB2312")},
        {QStringLiteral("楷体_GB2312"), kai, QStringLiteral("楷体_GB2312")},
        {QStringLiteral("宋体"), sans, QStringLiteral("Arial")},
        {QStringLiteral("MS Sans Serif"), sans, QStringLiteral("MS Sans Serif")},   // the face it was opened with
        {QStringLiteral("Arial"), song, QStringLiteral("宋体")},
        {QStringLiteral("宋体"), QStringLiteral("Some Other Family"), QStringLiteral("Some Other Family")},
        {QStringLiteral("宋体"), QStringLiteral("楷体_GB2312"), QStringLiteral("楷体_GB2312")},   // already a face
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial.toStdString() << " -> " << c.chosen.toStdString());
        rt::FontChoice f;
        f.facename = c.initial;
        f.height = -9;
        rt::test::FontAnswer a;
        a.faceName = c.chosen;
        rt::test::answerFontChooser(a);
        ASSERT_TRUE(rt::chooseFont(f));
        EXPECT_EQ(f.facename, c.want);
        // Asks the mapping directly with the same pair, so the chooser and systemFontFace() cannot
        // drift apart.
        EXPECT_EQ(rt::systemFontFace(c.chosen, c.initial), c.want);
    }
    // Without an initial face to prefer, a known family gives its usual face and an unknown one
    // comes back unchanged.
    EXPECT_EQ(rt::systemFontFace(song), QStringLiteral("宋体"));
    EXPECT_EQ(rt::systemFontFace(QStringLiteral("Some Other Family")), QStringLiteral("Some Other Family"));
}

TEST(Choosers, ColourKeptOnCancel)
{
    long colour = 16777215;
    long custom[16] = {};
    rt::test::answerColorChooser({true, 10841658});
    EXPECT_TRUE(rt::chooseColor(colour, custom));
    EXPECT_EQ(colour, 10841658);
    // This answer carries a colour as well, but with ok false it must be ignored: colour stays
    // 10841658 from the first call and does not become 255.
    rt::test::answerColorChooser({false, 255});
    EXPECT_FALSE(rt::chooseColor(colour));
    EXPECT_EQ(colour, 10841658);
    ASSERT_EQ(rt::test::choosers().size(), 2u);
    EXPECT_EQ(rt::test::choosers()[0].initial, QStringLiteral("16777215"));
    EXPECT_TRUE(rt::test::choosers()[0].ok);
    EXPECT_FALSE(rt::test::choosers()[1].ok);
}

// The owner may be any runtime object, and its window is found from it: a window stands for
// itself, a menu item leads to its menu's parent window, and a held object to the window that
// holds it.
TEST(Choosers, ColourDialogBelongsToTheOwnersWindow)
{
    auto *a = new rt::Window;
    auto *b = new rt::Window;
    ASSERT_EQ(rt::open(a), 1);
    ASSERT_EQ(rt::open(b), 1);
    rt::Menu menu;
    menu.setParentWindow(b);
    rt::MenuItem *item = rt::addItem(&menu, QStringLiteral("m_1"), QStringLiteral("x"));
    auto *inner = new rt::Object(a);   // an object held by a window

    struct Case {
        rt::Object *owner;
        rt::Window *want;
    } cases[] = {{a, a}, {b, b}, {item, b}, {inner, a}};
    for (const Case &c : cases) {
        long colour = 0;
        rt::test::answerColorChooser({true, 255});
        EXPECT_TRUE(rt::chooseColor(colour, nullptr, c.owner));
        EXPECT_EQ(rt::test::choosers().back().owner.data(), c.want);
        EXPECT_EQ(rt::windowOf(c.owner), c.want);
    }
    long colour = 0;
    rt::test::answerColorChooser({true, 255});
    EXPECT_TRUE(rt::chooseColor(colour));   // no owner: a main window
    EXPECT_NE(rt::test::choosers().back().owner.data(), nullptr);
    EXPECT_EQ(rt::windowOf(nullptr), nullptr);

    rt::closeWindow(a);
    rt::closeWindow(b);
    // No event loop runs in this test, so deletions posted with deleteLater() are delivered here
    // by hand and do not linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The font chooser as a person meets it: the runtime's own words on it are
// Chinese, and Esc closes it as a cancel (the font part does not go alone,
// leaving an empty dialog behind).
TEST(FontChooser, SpeaksChineseAndEscClosesIt)
{
    // chooseFont() blocks in the dialog's own event loop, so a timer has to act from inside it.
    // The first tick that finds a visible modal widget reads the labels and sends Esc; later ticks
    // count how long the dialog stays. On the fourth such tick it is rejected by force, so a
    // dialog that ignores Esc fails the test and does not hang it.
    QStringList ownWords;
    bool stayedOpen = false;
    int polls = 0;
    QPointer<QWidget> dialog;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!dialog && w && w->isVisible()) {
            dialog = w;
            QFontDialog *fonts = w->findChild<QFontDialog *>();
            for (QLabel *l : w->findChildren<QLabel *>())
                if (!fonts || !fonts->isAncestorOf(l))
                    ownWords << l->text();
            // The font's name field, where the focus starts on a desktop.
            QLineEdit *name = fonts ? fonts->findChild<QLineEdit *>() : nullptr;
            // A failed ASSERT leaves the lambda, not the test. Since dialog is already set by
            // then, the following ticks still reach the forced reject() and chooseFont() returns.
            ASSERT_NE(name, nullptr);
            w->activateWindow();
            QApplication::setActiveWindow(w);
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Escape);
            return;
        }
        if (dialog && dialog->isVisible() && ++polls > 3) {
            stayedOpen = true;
            static_cast<QDialog *>(dialog.data())->reject();
        }
    });
    // With the hooks off the real dialog opens and no scripted answer is taken. They are switched
    // on again right after the call, before an ASSERT can leave the test.
    rt::test::setActive(false);
    poll.start();
    rt::FontChoice f;
    f.facename = QStringLiteral("宋体");
    f.height = -9;
    const bool chosen = rt::chooseFont(f);
    poll.stop();
    rt::test::setActive(true);
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(stayedOpen) << "Esc left the dialog open";
    ASSERT_FALSE(ownWords.isEmpty());
    // One character from the CJK ideograph block, U+4E00 to U+9FFF, is enough for a label to pass,
    // so digits or Latin letters may stand beside the Chinese.
    for (const QString &t : ownWords)
        EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }))
            << t.toStdString();
}

// A file dialog opens in the user's home the first time, then in the
// folder of the file chosen last (kept for the user, not for the program);
// a bare file name given by the caller is put in that folder, a full path
// is kept as given.
TEST(FileDialogs, OpenInTheHomeFolderThenInTheLastFolderUsed)
{
    // The remembered folder outlives a program run, so it is dropped before the test, to start
    // from the home folder, and again at the end, so that the temporary folder is not left behind
    // as the last one used.
    rt::forgetLastFileFolder();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("名单"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString path, file;
    rt::test::answerFileDialog(folder + QStringLiteral("/学生.TXT"));
    rt::getFileOpenName(QStringLiteral("选择要导入的文件"), path, file, QStringLiteral("TXT"), QStringLiteral("文本文件(*.TXT),*.TXT"));
    // The first call left the chosen file in path. Cleared, it gives the next dialog no starting
    // name, so the remembered folder alone decides where it opens.
    path.clear();
    rt::test::cancelFileDialog();
    rt::getFileSaveName(QStringLiteral("保存文件"), path, file, QStringLiteral("XLS"), QStringLiteral("微软电子表格(*.xls),*.xls"));
    path = QStringLiteral("名单.xls");
    rt::test::cancelFileDialog();
    rt::getFileSaveName(QStringLiteral("保存文件"), path, file, QStringLiteral("XLS"), QStringLiteral("微软电子表格(*.xls),*.xls"));
    path = QStringLiteral("/srv/备份/varn.BAK");
    rt::test::cancelFileDialog();
    rt::getFileSaveName(QStringLiteral("保存文件"), path, file, QStringLiteral("BAK"), QStringLiteral("数据库备份文件(*.BAK),*.BAK"));
    const auto &log = rt::test::fileDialogs();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].startPath, QDir::homePath());
    EXPECT_EQ(log[1].startPath, folder);
    // The two dialogs before this one and after the choice were opened for saving, and the
    // cancelled one did not change the remembered folder.
    EXPECT_EQ(log[2].startPath, folder + QStringLiteral("/名单.xls"));
    EXPECT_EQ(log[3].startPath, QStringLiteral("/srv/备份/varn.BAK"));
    rt::forgetLastFileFolder();
}
