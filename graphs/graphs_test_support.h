/*
 * Gives each test a fresh host window with a graph and a DataWindow filled from code, and closes
 * it afterwards. A test hands run a dialog's class name, a parameter and an act; the session
 * helper gets the act together with the call that opens the dialog. What the dialog did to its
 * target is then read back with the style readers, and run-time errors with noSystemError. A
 * derived fixture calls this SetUp before its own steps and this TearDown after them.
 */
#pragma once
// Shared by the graph dialogs' tests: a window holding a graph control with
// three series and a DataWindow control whose graph "gr_1" shows two
// series over five classes, and opening a dialog with a parameter while
// acting in it as a person does.

#include "runtime/core/object.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include <functional>

namespace graphstest {

// Scores by class (categories) and sex (series).
inline const char *const kGraphDw = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 )
header(height=1200 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=0 color="536870912" )
table(column=(type=char(10) name=klass dbname="t.klass" )
 column=(type=char(4) name=sex dbname="t.sex" )
 column=(type=number name=score dbname="t.score" ) )
graph(band=header x="0" y="0" width="2400" height="1200" name=gr_1 graphtype="7" title="各班成绩" category="klass" values="sum(score for graph)" series="sex" backcolor="16777215" color="0" )
)DW";

// The counterpart without a graph object: hasGraph answers false for a DataWindow built from it,
// so a dialog opened on one has no target.
inline const char *const kPlainDw = R"DW(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=72 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=char(10) name=klass dbname="t.klass" ) )
column(band=detail id=1 x="5" y="4" height="68" width="320" name=klass )
)DW";

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gs_inc = QStringLiteral("Morvel");
        // Beeps are counted across the whole test, so the count has to start from zero for running
        // totals to hold.
        rt::test::resetBeeps();
        host = new rt::Window;
        host->setClassName(QStringLiteral("w_host"));
        host->resize(4000, 3000);
        gr = rt::create<rt::Graph>(host, QStringLiteral("gr_1"));
        gr->place(0, 0, 2400, 1400);
        for (const char *s : {"一", "二", "三"})
            gr->addSeries(QStringLiteral("系列") + QString::fromUtf8(s));
        // Each value tells where it came from: series 2 in category C3 holds 10 * 2 + 3 = 23.
        for (int s = 1; s <= 3; ++s)
            for (int c = 1; c <= 4; ++c)
                gr->addData(s, 10.0 * s + c, QStringLiteral("C%1").arg(c));
        // The three foregrounds are pure red, green and blue, so a mix-up of series shows at once.
        // The second series alone also gets a background, the grey 128 * (1 + 256 + 65536) =
        // 8421504.
        gr->setSeriesStyle(QStringLiteral("系列一"), rt::graph::ColorType::Foreground, 255);
        gr->setSeriesStyle(QStringLiteral("系列二"), rt::graph::ColorType::Foreground, 65280);
        gr->setSeriesStyle(QStringLiteral("系列三"), rt::graph::ColorType::Foreground, 16711680);
        gr->setSeriesStyle(QStringLiteral("系列二"), rt::graph::ColorType::Background, 8421504);
        gr->setSpacing(100);

        dw = new rt::DataWindowControl(host);
        dw->setInstanceName(QStringLiteral("dw_1"));
        dw->place(0, 1500, 3000, 1400);
        QString err;
        EXPECT_EQ(dw->create(QString::fromUtf8(kGraphDw), &err), 1) << err.toStdString();
        const char *classes[] = {"一班", "二班", "三班", "四班", "五班"};
        for (int c = 0; c < 5; ++c)
            for (const char *sex : {"男", "女"}) {
                // The returned row number is what the three setItem calls below address.
                const long r = dw->insertRow(0);
                dw->setItem(r, "klass", QString::fromUtf8(classes[c]));
                dw->setItem(r, "sex", QString::fromUtf8(sex));
                // In UTF-8 女 starts with byte E5 and 男 with E7, so only 女 gets the extra 30: the
                // first class scores 50 and 80, the last 90 and 120.
                dw->setItem(r, "score", 50.0 + 10 * c + (sex[0] == '\xe5' ? 30 : 0));
            }
        button = rt::create<rt::CommandButton>(host, QStringLiteral("cb_x"));
        button->place(3200, 100, 300, 90);
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::closeWindow(host);
        // Qt keeps deleteLater requests until an event loop handles them. Delivering them here
        // keeps objects of this test from living on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the dialog with parm as its object parameter, lets act work in
    // it and closes it when act left it open; answers whether it was open.
    template <class W> bool run(const QString &className, rt::Object *parm, const std::function<void(W *)> &act)
    {
        // An open that does not answer 1 fails the test without ending it, and run still returns
        // the helper's answer.
        return sessiontest::actInWindow<W>(className, act, [&] { EXPECT_EQ(rt::openWithParm(className, parm), 1); });
    }

    static QStringList boxTexts() { return sessiontest::boxTexts(); }
    // No run-time error reached the system-error window.
    static bool noSystemError()
    {
        // Two sources are checked: the recorded opens, by class name in either case, and the list
        // of failures.
        for (const auto &o : rt::test::opens())
            if (o.className.compare(QStringLiteral("w_system_error"), Qt::CaseInsensitive) == 0)
                return false;
        return rt::test::failures().isEmpty();
    }

    long dwSeries(const QString &series, rt::graph::ColorType t)
    {
        // Starts at -1, which is no RGB colour, so a getter that leaves it untouched cannot pass
        // for black (0).
        long c = -1;
        dw->getSeriesStyle(QStringLiteral("gr_1"), series, t, c);
        return c;
    }
    long grSeries(const QString &series, rt::graph::ColorType t)
    {
        long c = -1;
        gr->getSeriesStyle(series, t, c);
        return c;
    }

    rt::Window *host = nullptr;
    rt::Graph *gr = nullptr;
    rt::DataWindowControl *dw = nullptr;
    rt::CommandButton *button = nullptr;
};

} // namespace graphstest
