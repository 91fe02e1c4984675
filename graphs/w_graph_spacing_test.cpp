// The spacing dialog: the spacing follows the edit at once (spin and each
// keystroke), confirm keeps it, cancel and Esc write back the value found
// at opening; only numbers within 0..100 are written and an emptied edit
// writes nothing; targets that are none change nothing and raise no error.
#include "graphs/w_graph_spacing.h"

#include "graphs/graphs_test_support.h"

namespace {

using graphstest::DialogTest;
using GraphSpacing = DialogTest;

TEST_F(GraphSpacing, TheGraphFollowsTheSpinAndCancelWritesBack)
{
    gr->setSpacing(100);
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        EXPECT_EQ(w->em_spacing->text(), QStringLiteral("100"));
        rt::test::spin(w->em_spacing, -1);
        EXPECT_EQ(gr->spacing(), 90) << "at once";
        rt::test::spin(w->em_spacing, -3);
        EXPECT_EQ(gr->spacing(), 60);
        rt::test::click(w->cb_1);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(gr->spacing(), 100);

    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        rt::test::spin(w->em_spacing, -2);
        rt::test::click(w->cb_2);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(gr->spacing(), 80);

    // Enter confirms, Esc cancels.
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        rt::test::spin(w->em_spacing, 1);
        rt::test::pressKey(w, Qt::Key_Return);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(gr->spacing(), 90);
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        rt::test::spin(w->em_spacing, -5);
        EXPECT_EQ(gr->spacing(), 40);
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(gr->spacing(), 90);
}

TEST_F(GraphSpacing, ADataWindowTakesEachKeystrokeAsText)
{
    dw->object(QStringLiteral("gr_1.spacing")) = QStringLiteral("70");
    QStringList written;   // what gr_1 holds after each change of the edit
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), dw, [&](w_graph_spacing *w) {
        EXPECT_EQ(w->ii_original_spacing, 70);
        EXPECT_EQ(w->em_spacing->text(), QStringLiteral("70"));
        w->em_spacing->on(QStringLiteral("ue_enchange"),
                          [&] { written << dw->describe(QStringLiteral("gr_1.spacing")); });
        rt::test::type(w->em_spacing, QStringLiteral("55"));
        rt::test::click(w->cb_1);
    });
    EXPECT_EQ(written, (QStringList{"5", "55"})) << "each keystroke";
    EXPECT_EQ(dw->describe(QStringLiteral("gr_1.spacing")), QStringLiteral("70")) << "the cancel wrote it back";
}

TEST_F(GraphSpacing, OnlyNumbersWithinZeroToHundredAreWritten)
{
    gr->setSpacing(50);
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        rt::test::type(w->em_spacing, QStringLiteral("250"));
        EXPECT_EQ(gr->spacing(), 100) << "clamped";
        for (int i = 0; i < 3; ++i)
            rt::test::pressKey(w->em_spacing, Qt::Key_Backspace);
        EXPECT_EQ(w->em_spacing->text(), QString());
        EXPECT_EQ(gr->spacing(), 2) << "25, then 2, then nothing for the emptied edit";
        rt::test::click(w->cb_2);
    });
    EXPECT_EQ(gr->spacing(), 2);
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), dw, [&](w_graph_spacing *w) {
        rt::test::type(w->em_spacing, QStringLiteral("999"));
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.spacing")), QStringLiteral("100"));
        rt::test::click(w->cb_2);
    });
}

TEST_F(GraphSpacing, OtherParametersAreNoTarget)
{
    auto *plain = new rt::DataWindowControl(host);
    plain->setInstanceName(QStringLiteral("dw_plain"));
    ASSERT_EQ(plain->create(QString::fromUtf8(graphstest::kPlainDw)), 1);
    for (rt::Object *target : {static_cast<rt::Object *>(button), static_cast<rt::Object *>(nullptr),
                               static_cast<rt::Object *>(plain)}) {
        for (bool confirm : {true, false}) {
            const bool open = run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), target, [&](w_graph_spacing *w) {
                EXPECT_EQ(w->io_passed, rt::Kind::Invalid);
                EXPECT_EQ(w->em_spacing->text(), QString());
                rt::test::type(w->em_spacing, QStringLiteral("30"));
                rt::test::click(confirm ? w->cb_2 : w->cb_1);
            });
            EXPECT_FALSE(open);
        }
    }
    EXPECT_TRUE(noSystemError());
    EXPECT_EQ(gr->spacing(), 100);
}

TEST_F(GraphSpacing, TheWindow)
{
    run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), gr, [&](w_graph_spacing *w) {
        EXPECT_EQ(w->title(), QStringLiteral("间距"));
        EXPECT_FALSE(w->controlMenu());
        EXPECT_EQ(w->width(), 896);
        EXPECT_EQ(w->height(), 388);
        QStringList names;
        for (auto *c : w->controls())
            names << c->instanceName();
        EXPECT_EQ(names, (QStringList{"cb_2", "cb_1", "em_spacing"}));
        EXPECT_EQ(w->em_spacing->minMax(), QStringLiteral("0~100"));
        EXPECT_EQ(w->em_spacing->increment(), 10);
    });
}

} // namespace
