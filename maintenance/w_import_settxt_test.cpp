// The column fill dialog: the header in the group box, one text into every
// row of the current column only (empty text, several lines), cancel, a
// grid without rows, no current column, a text longer than the column.
#include "maintenance/w_import_settxt.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/dw/control/datawindowcontrol.h"

namespace {

using maintenancetest::WindowTest;

// A preview grid of three text columns with headers as the import leaves them.
QString gridText()
{
    QString s = QStringLiteral("release 8; datawindow(units=0 processing=1 ) header(height=72 ) detail(height=76 ) table(");
    for (int i = 1; i <= 3; ++i)
        s += QStringLiteral("column=(type=char(%1) name=c%2 dbname=\"c%2\" ) ").arg(i == 3 ? 4 : 255).arg(i);
    s += QStringLiteral(") ");
    const QStringList headers = {QStringLiteral("考号"), QStringLiteral("C2"), QStringLiteral("姓名")};
    for (int i = 1; i <= 3; ++i) {
        s += QStringLiteral("text(band=header text=\"%1\" x=\"%2\" y=\"4\" height=\"64\" width=\"320\" name=c%3_t ) ")
                 .arg(headers[i - 1]).arg(5 + 330 * (i - 1)).arg(i);
        s += QStringLiteral("column(band=detail id=%1 tabsequence=%2 x=\"%3\" y=\"4\" height=\"68\" width=\"320\" name=c%1 ) ")
                 .arg(i).arg(10 * i).arg(5 + 330 * (i - 1));
    }
    return s;
}

class SetTxt : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        host = new sessiontest::w_test_dialog;
        dw = rt::create<rt::DataWindowControl>(host, QStringLiteral("dw_1"));
        QString error;
        ASSERT_EQ(dw->create(gridText(), &error), 1) << error.toStdString();
        for (int r = 1; r <= 3; ++r) {
            dw->insertRow(0);
            for (int c = 1; c <= 3; ++c)
                dw->setItem(r, QStringLiteral("c%1").arg(c), QStringLiteral("%1%2").arg(r).arg(c));
        }
    }
    void TearDown() override
    {
        delete host;
        WindowTest::TearDown();
    }
    QString column(int c) const
    {
        QStringList l;
        for (long r = 1; r <= dw->rowCount(); ++r) {
            const QVariant v = dw->getItem(r, c);
            l << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        return l.join(QLatin1Char(','));
    }
    // Opens the dialog on the grid and lets `act` work in it.
    void fill(const std::function<void(w_import_settxt *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_import_settxt"), [&](rt::Window *w) {
            auto *s = qobject_cast<w_import_settxt *>(w);
            act(s);
            if (s->isOpen())
                rt::closeWindow(s);
        });
        rt::openWithParm(QStringLiteral("w_import_settxt"), dw);
        rt::test::clearOnOpen();
    }
    sessiontest::w_test_dialog *host = nullptr;
    rt::DataWindowControl *dw = nullptr;
};

TEST_F(SetTxt, TheTextGoesIntoEveryRowOfTheCurrentColumnOnly)
{
    dw->setRow(2);
    dw->setColumn(QStringLiteral("c1"));
    fill([](w_import_settxt *w) {
        EXPECT_EQ(w->title(), QStringLiteral("替换内容"));
        EXPECT_EQ(w->gb_1->text(), QStringLiteral("列：考号"));
        rt::test::type(w->mle_1, QStringLiteral("2026"));
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(column(1), QStringLiteral("2026,2026,2026"));
    EXPECT_EQ(column(2), QStringLiteral("12,22,32"));

    // A header left generic; an empty text is the empty string, not null.
    dw->setColumn(QStringLiteral("c2"));
    fill([](w_import_settxt *w) {
        EXPECT_EQ(w->gb_1->text(), QStringLiteral("列：C2"));
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(column(2), QStringLiteral(",,"));

    // Several lines stay one value; cancel changes nothing.
    dw->setColumn(QStringLiteral("c1"));
    fill([](w_import_settxt *w) {
        w->mle_1->setText(QStringLiteral("一\r\n二"));
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(dw->getItemString(3, QStringLiteral("c1")), QStringLiteral("一\r\n二"));
    fill([](w_import_settxt *w) {
        w->mle_1->setText(QStringLiteral("不要"));
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(dw->getItemString(1, QStringLiteral("c1")), QStringLiteral("一\r\n二"));
}

TEST_F(SetTxt, ATextLongerThanTheColumnIsRefused)
{
    dw->setRow(1);
    dw->setColumn(QStringLiteral("c3"));
    fill([](w_import_settxt *w) {
        EXPECT_EQ(w->gb_1->text(), QStringLiteral("列：姓名"));
        w->mle_1->setText(QStringLiteral("王小明"));   // six bytes in the code page, the column holds four
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
        w->mle_1->setText(QStringLiteral("王五"));
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("内容太长，最多只能输入4个字节!!!")});
    EXPECT_EQ(column(3), QStringLiteral("王五,王五,王五"));
}

TEST_F(SetTxt, WithoutACurrentColumnItSaysSoAndCannotWrite)
{
    auto *empty = rt::create<rt::DataWindowControl>(host, QStringLiteral("dw_2"));
    ASSERT_EQ(empty->getColumnName(), QString());
    rt::test::answerMessageBox(1);
    rt::test::onOpen(QStringLiteral("w_import_settxt"), [&](rt::Window *w) {
        auto *s = qobject_cast<w_import_settxt *>(w);
        EXPECT_FALSE(s->pb_ok->isEnabled());
        EXPECT_EQ(s->gb_1->text(), QStringLiteral("列："));
        rt::test::click(s->pb_cancel);
    });
    rt::openWithParm(QStringLiteral("w_import_settxt"), empty);
    rt::test::clearOnOpen();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("没有选中要设置内容的列，请先在数据栏中单击该列!!!")});

    // A grid without rows: writing changes nothing and closes.
    dw->reset();
    dw->setColumn(QStringLiteral("c1"));
    fill([](w_import_settxt *w) {
        rt::test::type(w->mle_1, QStringLiteral("x"));
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(dw->rowCount(), 0);
}

} // namespace
