// The band heights dialog: the heights at opening, the automatic adjustment
// from the opening heights (boxes at 0 stay, nothing goes below 0 or above
// 999), confirm writing the three boxes and cancel writing nothing.
#include "viewtools/w_rowheight.h"

#include "runtime/core/error.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "viewtools/viewtools_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <functional>

namespace {

class RowHeight : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(dw.create(viewtest::fourColumns()), 1); }
    void TearDown() override { rt::test::clearOnOpen(); }
    void bands(int h, int d, int s)
    {
        dw.modify(QStringLiteral("DataWindow.Header.Height=%1 DataWindow.Detail.Height=%2 DataWindow.Summary.Height=%3")
                      .arg(h)
                      .arg(d)
                      .arg(s));
    }
    QStringList heights()
    {
        return {dw.describe(QStringLiteral("DataWindow.Header.Height")), dw.describe(QStringLiteral("DataWindow.Detail.Height")),
                dw.describe(QStringLiteral("DataWindow.Summary.Height"))};
    }
    void open(const std::function<void(w_rowheight *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_rowheight"), [&](rt::Window *w) { act(static_cast<w_rowheight *>(w)); });
        ASSERT_EQ(rt::openWithParm(QStringLiteral("w_rowheight"), &dw), 1);
    }
    static QStringList boxes(w_rowheight *w) { return {w->em_1->text(), w->em_2->text(), w->em_3->text()}; }
    rt::DataWindowControl dw;
};

TEST_F(RowHeight, AdjustmentMovesTheOtherBoxesFromTheOpeningHeights)
{
    bands(100, 72, 50);
    open([&](w_rowheight *w) {
        EXPECT_EQ(boxes(w), (QStringList{"100", "72", "50"}));
        EXPECT_TRUE(w->cbx_1->isChecked());
        viewtest::shoot(w, "w_rowheight.png");
        rt::test::type(w->em_1, QStringLiteral("120"));   // "1", "12", "120": the last change counts
        EXPECT_EQ(w->em_1->text(), QStringLiteral("120"));
        // "1" drove detail to 72 + 1 - 100 < 0, held at 0, and a box at 0 stays.
        EXPECT_EQ(w->em_2->text(), QStringLiteral("0"));
        EXPECT_EQ(w->em_3->text(), QStringLiteral("0"));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(heights(), (QStringList{"100", "72", "50"}));

    open([&](w_rowheight *w) {
        rt::test::spin(w->em_1, 1);
        EXPECT_EQ(boxes(w), (QStringList{"101", "73", "51"}));
        rt::test::spin(w->em_1, 9);
        rt::test::spin(w->em_1, -5);
        EXPECT_EQ(boxes(w), (QStringList{"105", "77", "55"}));   // from the opening heights, not adding up
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(heights(), (QStringList{"105", "77", "55"}));
}

TEST_F(RowHeight, ABoxAtZeroStaysAndUncheckedBoxesChangeAlone)
{
    bands(100, 72, 0);
    open([&](w_rowheight *w) {
        rt::test::spin(w->em_2, 3);
        EXPECT_EQ(boxes(w), (QStringList{"103", "75", "0"}));
        w->cbx_1->setChecked(false);
        rt::test::spin(w->em_2, 2);
        EXPECT_EQ(boxes(w), (QStringList{"103", "77", "0"}));
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(heights(), (QStringList{"103", "77", "0"}));
}

TEST_F(RowHeight, HeightsStayWithinZeroTo999)
{
    bands(990, 980, 20);
    open([&](w_rowheight *w) {
        rt::test::spin(w->em_3, 30);   // +30: the others would pass 999
        EXPECT_EQ(boxes(w), (QStringList{"999", "999", "50"}));
        rt::test::type(w->em_3, QStringLiteral("5"));   // 20 - 15: the others lose 15
        EXPECT_EQ(boxes(w), (QStringList{"975", "965", "5"}));
        w->em_3->setText(QString());   // an empty box confirms as 0
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(heights(), (QStringList{"975", "965", "0"}));

    // A band beyond what the boxes hold shows as 999.
    bands(1500, 76, 0);
    open([&](w_rowheight *w) {
        EXPECT_EQ(boxes(w), (QStringList{"999", "76", "0"}));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(heights(), (QStringList{"1500", "76", "0"}));
}

// A height typed whole, by keys or by one input-method commit: the number
// typed is set; any other text is refused with its message and sets
// nothing (no row height 0, no digits left after refused keys).
TEST_F(RowHeight, ATypedHeightIsTakenWholeOrRefused)
{
    struct Case {
        const char *typed;
        const char *header;   // nullptr: refused
    };
    const Case cases[] = {{"８５．５", nullptr}, {"85。5", nullptr}, {"1000", nullptr}, {"－３", nullptr}, {"８５％", nullptr}, {"１２３", "123"}};
    for (bool byInputMethod : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys"));
            bands(100, 72, 50);
            rt::test::clearMessageBoxes();
            const QString typed = QString::fromUtf8(c.typed);
            bool stayed = false;
            open([&](w_rowheight *w) {
                w->cbx_1->setChecked(false);
                rt::test::typeAs(w->em_1, typed, byInputMethod);
                EXPECT_EQ(w->em_1->lineEdit()->text(), typed) << "the text whole, never a remainder";
                if (!c.header)
                    rt::test::answerMessageBox(1);
                rt::test::click(w->cb_ok);
                stayed = w->isOpen();
                if (stayed)
                    rt::test::click(w->cb_cancel);
            });
            EXPECT_EQ(stayed, c.header == nullptr);
            if (c.header) {
                EXPECT_TRUE(rt::test::messageBoxes().empty());
                EXPECT_EQ(heights(), (QStringList{QString::fromUtf8(c.header), "72", "50"}));
            } else {
                ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("行高必须是0到999之间的整数!!!"));
                EXPECT_EQ(heights(), (QStringList{"100", "72", "50"}));
            }
        }
    }
}

} // namespace

namespace {

// A list without bands (the blank report has no DataWindow object): the
// dialog shows 0 for what it lacks and confirm sets only the bands the list
// has, without a run-time error.
TEST(RowHeightOfABlankList, ShowsNothingItLacksAndConfirmRaisesNoError)
{
    QStringList errors;
    const rt::SystemErrorHandler old = rt::systemErrorHandler();
    rt::setSystemErrorHandler([&] { errors << rt::error().Text; });
    rt::DataWindowControl blank;
    rt::test::onOpen(QStringLiteral("w_rowheight"), [&](rt::Window *win) {
        auto *w = static_cast<w_rowheight *>(win);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("0"));
        EXPECT_EQ(w->em_2->text(), QStringLiteral("0"));
        EXPECT_EQ(w->em_3->text(), QStringLiteral("0"));
        rt::test::type(w->em_2, QStringLiteral("90"));
        rt::test::click(w->cb_ok);
    });
    ASSERT_EQ(rt::openWithParm(QStringLiteral("w_rowheight"), &blank), 1);
    rt::test::clearOnOpen();
    rt::setSystemErrorHandler(old);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

} // namespace
