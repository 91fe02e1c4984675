#pragma once
// w_main: the main frame. The navigation bar (dw_1) on the left, the
// splitter st_hs beside it, the work area to its right (the background
// picture p_1 and the version panel dw_ver while no work object is open)
// and the status bar uo_help along the bottom.
//
// The frame loads the navigation bar from sys_menu (wf_setmenu), opens what
// a clicked item names (a work object in the work area, or a window),
// forwards the list commands to the work object by name, and shows the
// operator, the date, the time and the work object's row count.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class uo_state;
class uo_st_splitbar;

class w_main : public rt::Window {
    Q_OBJECT
public:
    explicit w_main(rt::Object *parent = nullptr);
    ~w_main() override;

    // The list commands the frame forwards to the work object, in the
    // order the frame declares them.
    static const QStringList &listCommands();

    // Fills the navigation bar from the shown rows of sys_menu.
    void wf_setmenu();
    // The resize event's layout for an outer size of the window (units).
    void layoutTo(int ai_width, int ai_height);

    rt::DataWindowControl *dw_ver = nullptr;
    uo_state *uo_help = nullptr;
    rt::Picture *p_1 = nullptr;
    uo_st_splitbar *st_hs = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;   // uo_outlookbar

    // The work object open in the work area; null when none is.
    QPointer<rt::UserObject> ido_activeuo;
    QString is_tiao;

private:
    void setUp();
    void tick();
    void itemClicked(rt::Args &args);
    void showBackground();
    void closing();
    // Asks the work object (of_closequery) whether it may close; an object
    // without the question may always close.
    bool workObjectMayClose();
    // A save whose outcome is still to learn: learnt now when the server
    // can tell; otherwise the user chooses whether to quit without it.
    bool unknownSaveMayEnd();
};
