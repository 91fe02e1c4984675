// A name still composed by an input method in a set-up list (a pre-edit
// over the subject's name selected, nothing committed) when a command of
// the window comes: 确定 by a click and by its access key, 取消, the close
// box. 确定 commits it as the input method commits it on a change of focus
// and stores the committed name, never an empty one; 取消 and the close box
// store nothing. A composition the person gave up first leaves the name as
// it was, whatever the command. On the embedded database and on PostgreSQL,
// read back with the database's own client.
#include "maintenance/maintenance_test_support.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/keys.h"
#include "runtime/ui/composition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include <functional>

namespace {

using Engine = rt::Transaction::Engine;

class SetupListComposition : public maintenancetest::WindowTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (!prepare(GetParam(), {QStringLiteral("UPDATE fb_kskm SET zwm = '物理' WHERE bh = 3")}))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
    }
};

} // namespace

TEST_P(SetupListComposition, ConfirmStoresTheCommittedNameAndNothingElseStoresAnything)
{
    struct Case {
        const char *command;
        std::function<void(rt::Window *)> run;
        const char *stored;   // 中文名 of subject 3 afterwards
    };
    const auto button = [](rt::Window *w, const char *name) { return w->control<rt::PictureButton>(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"确定 (click)", [&](rt::Window *w) { rt::test::click(button(w, "pb_ok")); }, "wuli"},
        {"确定 (Alt+O)", [](rt::Window *w) { rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier); }, "wuli"},
        {"取消 (click)", [&](rt::Window *w) { rt::test::click(button(w, "pb_cancel")); }, "物理"},
        {"close box", [](rt::Window *w) { rt::test::closeBox(w); }, "物理"},
    };
    for (const Case &c : cases) {
        for (const bool givenUp : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (givenUp ? ", the composition given up first" : ""));
            ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_kskm SET zwm = '物理' WHERE bh = 3")), -1);
            ASSERT_EQ(sqlca.commit(), 0);
            rt::test::clearMessageBoxes();
            run<rt::Window>(QStringLiteral("w_setup_kskm"), [&](rt::Window *w) {
                rt::DataWindowControl *dw = rt::DataWindowControl::fromObject(w->control(QStringLiteral("dw_1")));
                ASSERT_NE(dw, nullptr);
                const QRect r = dw->objectPixelRect(QStringLiteral("zwm"), 3);
                ASSERT_FALSE(r.isEmpty());
                rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
                ASSERT_EQ(dw->getRow(), 3);
                rt::test::compose(dw->control(), QStringLiteral("wuli"), true);
                ASSERT_TRUE(rt::composing());
                if (givenUp) {
                    // The person gives it up: an empty pre-edit, nothing committed.
                    QInputMethodEvent end;
                    QApplication::sendEvent(QApplication::focusWidget(), &end);
                }
                c.run(w);
                EXPECT_FALSE(rt::composing()) << "committed, or given up with the window";
                EXPECT_FALSE(w->isOpen());
            });
            EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(query(QStringLiteral("SELECT zwm FROM fb_kskm WHERE bh = 3")),
                      givenUp ? QStringLiteral("物理") : QString::fromUtf8(c.stored));
            EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_kskm WHERE zwm IS NULL OR zwm = ''")), QStringLiteral("0"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SetupListComposition, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto &info) { return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"; });
