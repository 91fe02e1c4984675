// The SQL display: the SELECT as the DataWindow answers it at opening,
// display only; Esc and the close button close without touching the list.
#include "viewtools/w_sql_syntax.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "viewtools/viewtools_test_support.h"

#include <gtest/gtest.h>

namespace {

// Gives a DataWindow a SELECT with a WHERE clause, then opens the window on it twice, closing it
// once by Esc and once by the button. The open hook does the checks and the closing, so it is set
// before each open call. At the end the DataWindow must still answer the same SELECT.
TEST(SqlSyntax, ShowsTheSelectWithItsConditionReadOnly)
{
    rt::DataWindowControl dw;
    const QString syntax = QStringLiteral(
        "release 8; datawindow(units=0 processing=1 ) header(height=72 ) detail(height=76 ) "
        "table(column=(type=long name=a dbname=\"t.a\" ) retrieve=\"SELECT t.a FROM t\" ) "
        "column(band=detail id=1 x=\"5\" y=\"4\" height=\"68\" width=\"300\" name=a )");
    ASSERT_EQ(dw.create(syntax), 1);
    const QString withWhere = QStringLiteral("SELECT t.a FROM t WHERE t.a > 2 AND t.a < 9 ORDER BY t.a");
    dw.modify(QStringLiteral("DataWindow.Table.Select=\"") + withWhere + QLatin1Char('"'));
    // The expected text is what the DataWindow answers, not the string passed in; the check below
    // proves that the modify took effect.
    const QString expected = dw.describe(QStringLiteral("DataWindow.Table.Select"));
    ASSERT_TRUE(expected.contains(QStringLiteral("t.a > 2")));

    for (bool byEsc : {true, false}) {
        rt::test::onOpen(QStringLiteral("w_sql_syntax"), [&](rt::Window *w) {
            auto *s = static_cast<w_sql_syntax *>(w);
            EXPECT_EQ(s->mle_1->text(), expected);
            EXPECT_TRUE(s->mle_1->displayOnly());
            EXPECT_FALSE(s->mle_1->autoHScroll());
            viewtest::shoot(w, "w_sql_syntax.png");
            if (byEsc)
                rt::test::pressKey(w, Qt::Key_Escape);
            else
                rt::test::click(s->pb_close);
            EXPECT_FALSE(w->isOpen());
        });
        ASSERT_EQ(rt::openWithParm(QStringLiteral("w_sql_syntax"), &dw), 1);
    }
    // The hook holds references to locals of this test, so it must not outlive them.
    rt::test::clearOnOpen();
    EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Table.Select")), expected);
}

} // namespace
