// The spacing dialog: the spacing follows the edit at once (spin and each
// keystroke), confirm keeps it, cancel and Esc write back the value found
// at opening; only a text that is whole a number within 0..100 is written,
// any other is refused by confirm; targets that are none change nothing and
// raise no error.
#include "graphs/w_graph_spacing.h"

#include "graphs/graphs_test_support.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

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

// The spacing typed is taken whole or refused whole, by keys or by one
// input-method commit: a number from 0 to 100 is written, any other text
// (past the range, a fraction, Chinese punctuation, a minus) is
// refused by 确定 with the range, the text kept and the graph left with the
// spacing it had; never a value cut to the range or to the digits left.
TEST_F(GraphSpacing, ATypedSpacingIsTakenWholeOrRefusedWhole)
{
    struct Case {
        const char *typed;
        int written;   // -1: refused
    };
    const Case cases[] = {{"1000", -1}, {"250", -1}, {"８５．５", -1}, {"85。5", -1}, {"－３", -1},
                          {"１２３", -1}, {"７５", 75},    {"0", 0},      {"100", 100}};
    const QString refused = QStringLiteral("间距必须是0到100之间的整数!!!");
    for (bool byInputMethod : {false, true}) {
        for (bool onGraph : {true, false}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys")
                             + (onGraph ? " on a graph" : " on a DataWindow"));
                gr->setSpacing(50);
                dw->object(QStringLiteral("gr_1.spacing")) = QStringLiteral("50");
                auto spacing = [&] { return onGraph ? gr->spacing() : dw->describe(QStringLiteral("gr_1.spacing")).toInt(); };
                rt::test::clearMessageBoxes();
                const QString typed = QString::fromUtf8(c.typed);
                bool stayed = false;
                run<w_graph_spacing>(QStringLiteral("w_graph_spacing"), onGraph ? static_cast<rt::Object *>(gr) : dw,
                                     [&](w_graph_spacing *w) {
                    if (byInputMethod) {
                        rt::test::focus(w->em_spacing);
                        w->em_spacing->lineEdit()->selectAll();
                        QInputMethodEvent commit;
                        commit.setCommitString(typed);
                        QApplication::sendEvent(w->em_spacing->lineEdit(), &commit);
                    } else {
                        rt::test::type(w->em_spacing, typed);
                    }
                    EXPECT_EQ(w->em_spacing->lineEdit()->text(), typed) << "the text whole, never a remainder";
                    EXPECT_EQ(spacing(), c.written < 0 ? 50 : c.written) << "what the graph shows while the text stands";
                    if (c.written < 0)
                        rt::test::answerMessageBox(1);
                    rt::test::click(w->cb_2);
                    stayed = w->isOpen();
                    if (stayed) {
                        EXPECT_EQ(w->em_spacing->lineEdit()->text(), typed) << "kept to correct";
                        rt::closeWindow(w);
                    }
                });
                EXPECT_EQ(stayed, c.written < 0);
                QStringList boxes;
                for (const auto &b : rt::test::messageBoxes())
                    boxes << b.text;
                EXPECT_EQ(boxes, c.written < 0 ? QStringList{refused} : QStringList{});
                EXPECT_EQ(spacing(), c.written < 0 ? 50 : c.written);
            }
        }
    }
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
