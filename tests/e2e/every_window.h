#pragma once
// Every window of the program, found by its registered class name and
// opened as the program opens it: on an installation with a school, a
// logged-in 超级用户, named subjects and conditions with their codes, and a
// few students; the main frame open with the student register in its work
// area. The tool dialogs get the register's grid as their open parameter,
// the graph dialogs a graph, the text and confirmation dialogs a text, as
// their callers hand them over. Each window's open event runs; message boxes
// take their default answer. A look at each window is taken while it is open
// and shown, at 96 dpi on a 1024 × 768 screen.

#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"
#include "users/password.h"
#include "session/test_support.h"
#include "shell/w_main.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace e2e {

class EveryWindow {
public:
    using Look = std::function<void(const QString &className, rt::Window *w)>;

    EveryWindow()
    {
        QStringList setUp{
            QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
            QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                           "('admin', '管理员', '超级用户', '%1', 'U')")
                .arg(password::hash(QStringLiteral("a"))),
            QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1"),
            QStringLiteral("UPDATE fb_kskm SET zwm = '数学' WHERE bh = 2"),
            QStringLiteral("UPDATE fb_tiao SET tjm = '住宿' WHERE bh = 1"),
            QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '住宿', 1, '住校')"),
            QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '住宿', 2, '走读')"),
        };
        const char *names[] = {"张三", "李四", "王五", "赵六"};
        for (int i = 0; i < 4; ++i)
            setUp << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, cj1, cj2, zcj, tj1) "
                                    "VALUES (%1, %2, '%3', %4, %5, %6, %7, %8)")
                         .arg(i + 1)
                         .arg(1001 + i)
                         .arg(QString::fromUtf8(names[i]))
                         .arg(i % 2)
                         .arg(80 + i)
                         .arg(90 - i)
                         .arg(170)
                         .arg(1 + i % 2);
        inst.prepareDatabase(setUp);
        inst.connectSqlca();
        rt::test::setLogicalDpi(96);
        rt::test::setScreenSize(QSize(1024, 768));
        QApplication::setFont(QApplication::font());   // the program's default font
        uo_fun = new uo_function;
        gs_inc = QStringLiteral("Morvel");
        gs_username = QStringLiteral("admin");
        gs_truename = QStringLiteral("管理员");
        gs_userstatus = QStringLiteral("超级用户");
        gs_xxmc = QStringLiteral("第一中学");
        // Message boxes take their default answer.
        rt::test::setStrict(false);

        rt::Window *w = nullptr;
        EXPECT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        frame = qobject_cast<w_main *>(w);
        if (!frame)
            return;
        frame->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                  rt::Args{1, 1, QStringLiteral("uo_varn_xsxx"), QStringLiteral("U"), QString(), QString(),
                                           QStringLiteral("dw_varn_xsxx")});
        rt::processPosted();
        if (frame->ido_activeuo)
            list = rt::DataWindowControl::fromObject(frame->ido_activeuo->control(QStringLiteral("dw_1")));

        graphHost = new rt::Window;
        graphHost->setClassName(QStringLiteral("w_graph_host"));
        graphHost->resize(3000, 1600);
        graph = rt::create<rt::Graph>(graphHost, QStringLiteral("gr_1"));
        graph->place(0, 0, 2400, 1400);
        graph->addSeries(QStringLiteral("男"));
        graph->addSeries(QStringLiteral("女"));
        for (int s = 1; s <= 2; ++s)
            for (int c = 1; c <= 3; ++c)
                graph->addData(s, 10.0 * s + c, QStringLiteral("%1班").arg(c));
    }

    ~EveryWindow()
    {
        sessiontest::closeAllWindows();
        delete graphHost;
        rt::test::setStrict(true);
    }
    EveryWindow(const EveryWindow &) = delete;
    EveryWindow &operator=(const EveryWindow &) = delete;

    // The window classes of the program, by name.
    static QStringList windowClasses()
    {
        QStringList names;
        for (const QString &name : rt::registeredClasses())
            if (rt::classKind(name) == rt::ClassKind::Window)
                names << name;
        names.sort();
        return names;
    }

    // Opens each window class in turn as the program does and hands it to
    // `look` while it is open and shown; closes it afterwards. Answers the
    // classes that closed before they were shown (a refusal of their open
    // event), which `look` never saw.
    QStringList forEach(const Look &look)
    {
        QStringList unseen;
        if (!frame || !list) {
            ADD_FAILURE() << "the main frame with the student register did not open";
            return unseen;
        }
        for (const QString &name : windowClasses()) {
            if (name == QStringLiteral("w_main")) {
                frame->widget()->activateWindow();
                look(name, frame);
                continue;
            }
            bool seen = false;
            rt::test::onOpen(name, [&](rt::Window *w) {
                seen = true;
                w->widget()->activateWindow();
                QApplication::setActiveWindow(w->widget());
                QApplication::processEvents();
                look(name, w);
                if (w->isOpen())
                    rt::closeWindow(w);
            });
            open(name);
            rt::test::clearOnOpen(name);
            // A window that does not wait modally is looked at once open.
            for (rt::Window *w : rt::openWindows())
                if (w != frame && w->className().compare(name, Qt::CaseInsensitive) == 0) {
                    if (!seen) {
                        seen = true;
                        w->widget()->activateWindow();
                        QApplication::setActiveWindow(w->widget());
                        QApplication::processEvents();
                        look(name, w);
                    }
                    if (w->isOpen())
                        rt::closeWindow(w);
                }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            rt::processPosted();
            if (!seen)
                unseen << name;
        }
        return unseen;
    }

    // Opens one window class as the program opens it (with its caller's
    // parameter), without looking at it.
    void openOne(const QString &name) { open(name); }

    // Opens one window class as the program opens it and runs `body` on it
    // once, active, while it is open (a modal one from within its open,
    // another once open); closes it after unless `body` did. False when no
    // such window opened.
    bool withOpen(const QString &name, const std::function<void(rt::Window *)> &body)
    {
        bool seen = false;
        auto run = [&](rt::Window *w) {
            if (seen)
                return;
            seen = true;
            w->widget()->activateWindow();
            QApplication::setActiveWindow(w->widget());
            body(w);
            if (w->isOpen())
                rt::closeWindow(w);
        };
        rt::test::onOpen(name, run);
        open(name);
        rt::test::clearOnOpen(name);
        for (rt::Window *w : rt::openWindows())
            if (w != frame && w->className() == name && w->isOpen())
                run(w);
        return seen;
    }

    sessiontest::Installation inst;
    QPointer<w_main> frame;
    QPointer<rt::DataWindowControl> list;   // the student register's grid
    rt::Window *graphHost = nullptr;
    rt::Graph *graph = nullptr;

private:
    // The open parameter each caller hands over.
    void open(const QString &name)
    {
        static const QStringList onGraph{QStringLiteral("w_graph_color"), QStringLiteral("w_graph_spacing"),
                                         QStringLiteral("w_graph_type")};
        static const QStringList onText{QStringLiteral("w_text"), QStringLiteral("w_confirm")};
        static const QStringList plain{QStringLiteral("w_about"),         QStringLiteral("w_backupdatabase"),
                                       QStringLiteral("w_change_password"), QStringLiteral("w_clean_data"),
                                       QStringLiteral("w_code_brow"),     QStringLiteral("w_init"),
                                       QStringLiteral("w_login"),         QStringLiteral("w_restoredatabase"),
                                       QStringLiteral("w_setup_class"),   QStringLiteral("w_setup_kskm"),
                                       QStringLiteral("w_setup_sort"),    QStringLiteral("w_setup_tiao"),
                                       QStringLiteral("w_system_error"),  QStringLiteral("w_update_menu"),
                                       QStringLiteral("w_user_manager"),  QStringLiteral("w_varn_guide")};
        gs_parm.clear();
        if (onGraph.contains(name))
            rt::openWithParm(name, graph);
        else if (onText.contains(name))
            rt::openWithParm(name, QStringLiteral("记录“张三”已经存在，是否覆盖？"));
        else if (name == QStringLiteral("w_setup_password"))
            rt::openWithParm(name, QStringLiteral("admin"));
        else if (plain.contains(name))
            rt::open(name);
        else {
            // The tools of the lists, and the windows opened from a list
            // (adding a user or a code) in their "add" mode.
            gs_parm = QStringLiteral("add");
            rt::openWithParm(name, list.data());
        }
    }
};

} // namespace e2e
