// The student list's preview command: the real register opens the real
// preview of its grid, which prints to PDF; pdftotext reads back the
// title, today's date, the headers and the rows. With VARN_E2E_SHOTS set,
// a picture of the preview goes there as w_preview.png.
#include "preview/w_preview.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/ui/driver.h"
#include "students/students_test_support.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace students::test;

namespace {

class StudentPreview : public StudentsTest {
protected:
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::releaseClock();
        StudentsTest::TearDown();
    }
};

TEST_F(StudentPreview, PrintedToPdfReadsBackWithTitleDateHeadersAndRows)
{
    rt::test::setNow(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
    const QStringList people{"张伟", "王芳", "李娜"};
    for (int i = 1; i <= 3; ++i) {
        Student s;
        s.bh = i;
        s.ksh = 24000 + i;
        s.name = people.at(i - 1);
        s.sex = i % 2;
        s.cj1 = 80 + i;
        addStudent(s);
    }
    ASSERT_NE(openList(), nullptr);
    ASSERT_EQ(list->dw_1->rowCount(), 3);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("students.pdf"));
    bool opened = false;
    rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
        auto *p = static_cast<w_preview *>(w);
        opened = true;
        EXPECT_EQ(p->dw_1->describe(QStringLiteral("st_title.Text")), QStringLiteral("学 生 名 册"));
        // The title block spans the whole grid, wider than a portrait page.
        rt::test::click(p->cbx_2);
        rt::test::choose(p->ddlb_1, 7);   // 50%: the whole width of the page
        const QString shots = qEnvironmentVariable("VARN_E2E_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            w->widget()->grab().save(QDir(shots).filePath(QStringLiteral("w_preview.png")), "PNG");
        }
        p->dw_1->modify(QStringLiteral("DataWindow.Print.FileName='") + pdf + QLatin1Char('\''));
        rt::test::answerMessageBox(1);   // where it went
        rt::test::click(p->p_print);
        rt::closeWindow(w);
    });
    list->triggerEvent(QStringLiteral("ue_preview"));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("学 生 名 册"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2026年09月01日"))) << text.toStdString();
    for (const char *header : {"name_t", "ksh_t", "cj1_t"})
        EXPECT_TRUE(text.contains(list->dw_1->describe(QString::fromLatin1(header) + QStringLiteral(".Text")).simplified()))
            << header;
    for (const QString &name : people)
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("24002")));
    // The list keeps its own grid: no title object, no preview.
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("st_title.Type")), QStringLiteral("!"));
}

// The condition columns show names from a code list the register narrows
// to each condition when it opens; the printed preview shows those names,
// not the stored numbers, and not the names another condition gives the
// same numbers.
TEST_F(StudentPreview, PrintsTheNamesOfTheConditionCodesAsTheListShowsThem)
{
    setConditions({"户口", "住宿", "<自定义>", "<自定义>", "<自定义>"});
    addCode(1, QStringLiteral("户口"), 1, QStringLiteral("城镇"));
    addCode(2, QStringLiteral("户口"), 2, QStringLiteral("农村"));
    addCode(3, QStringLiteral("住宿"), 1, QStringLiteral("走读生"));
    addCode(4, QStringLiteral("住宿"), 2, QStringLiteral("寄宿生"));
    for (int i = 1; i <= 4; ++i) {
        Student s;
        s.bh = i;
        s.ksh = 24000 + i;
        s.name = QStringList{"张伟", "王芳", "李娜", "刘洋"}.at(i - 1);
        s.sex = i % 2;
        s.tj1 = i <= 2 ? 1 : 2;   // 城镇 城镇 农村 农村
        addStudent(s);
    }
    ASSERT_NE(openList(), nullptr);
    ASSERT_EQ(list->dw_1->rowCount(), 4);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
        auto *p = static_cast<w_preview *>(w);
        p->dw_1->modify(QStringLiteral("DataWindow.Print.FileName='") + pdf + QLatin1Char('\''));
        rt::test::answerMessageBox(1);   // where it went
        rt::test::click(p->p_print);
        rt::closeWindow(w);
    });
    list->triggerEvent(QStringLiteral("ue_preview"));
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(text.count(QStringLiteral("城镇")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("农村")), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("走读生"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("寄宿生"))) << text.toStdString();
}

} // namespace
