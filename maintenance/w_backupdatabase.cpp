// w_backupdatabase: backup of the program's database into a file.
#include "maintenance/w_backupdatabase.h"

#include "controls/uo_hline.h"
#include "maintenance/maintenance_common.h"
#include "runtime/core/registry.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <QPointer>

RT_REGISTER_CLASS(w_backupdatabase, Window);

using maintenance::make;

namespace {
// The action's name for maintenance::allow. The refusal shown to a user without the right contains
// these words.
const QString kWhat = QStringLiteral("备份数据库");
}

w_backupdatabase::w_backupdatabase(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_backupdatabase"), QStringLiteral("数据备份"), true, 1900, 900);
    setCenter(true);

    st_5 = make<rt::StaticText>(this, "st_5", 41, 24, 201, 56);
    st_5->setText(QStringLiteral("提示："));
    st_5->setFont(QStringLiteral("宋体"), -9, 700);
    st_5->setBackColor(maintenance::kWhite);
    st_6 = make<rt::StaticText>(this, "st_6", 169, 88, 1680, 56);
    st_6->setText(QStringLiteral("输入备份文件全名，如：c:\\database\\quorbel.bak，若要备份"));
    st_6->setBackColor(maintenance::kWhite);
    st_7 = make<rt::StaticText>(this, "st_7", 169, 148, 1680, 56);
    st_7->setText(QStringLiteral("到网络上其它机器，格式为：计算机名＋共享名＋文件名"));
    st_7->setBackColor(maintenance::kWhite);
    st_2 = make<rt::StaticText>(this, "st_2", 169, 208, 1680, 56);
    st_2->setText(QStringLiteral("如：\\\\SERVER\\quorbel\\quorbel.bak"));
    st_2->setBackColor(maintenance::kWhite);
    // The band covers the top 288 units and is created after the four hint texts, so it would hide
    // them if they were not raised further down.
    st_4 = rt::create<rt::StaticText>(this, QStringLiteral("st_4"));
    st_4->place(0, 0, 1900, 288);
    st_4->setBackColor(maintenance::kWhite);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 288, 1900, 12);

    st_1 = make<rt::StaticText>(this, "st_1", 60, 404, 300, 56);
    st_1->setText(QStringLiteral("文件名(&F)："));
    st_1->setEnabled(false);
    sle_file = make<rt::SingleLineEdit>(this, "sle_file", 360, 392, 1280, 84);
    sle_file->setAutoHScroll(true);   // a path longer than the box scrolls
    sle_file->setTabOrder(10);
    // The buddy ties the label's &F mnemonic to the edit field, as the label itself takes no
    // input.
    st_1->setBuddy(sle_file);
    cb_brow = make<rt::CommandButton>(this, "cb_brow", 1660, 392, 110, 84);
    cb_brow->setText(QStringLiteral("..."));
    cb_brow->setTabOrder(20);
    st_3 = make<rt::StaticText>(this, "st_3", 360, 404, 1280, 56);
    st_3->setText(QStringLiteral("正在备份数据库，请稍候...."));
    st_3->setTextColor(maintenance::kRed);
    // Hidden at first because it lies over the place of sle_file, both starting at x 360 and 1280
    // wide; fileRow shows one or the other.
    st_3->setVisible(false);
    st_3->setEnabled(false);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 600, 1900, 12);
    cb_1 = make<rt::CommandButton>(this, "cb_1", 60, 660, 320, 100);
    cb_1->setText(QStringLiteral("none"));
    cb_1->setTabOrder(30);
    cb_ok = make<rt::CommandButton>(this, "cb_ok", 1040, 660, 360, 100);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setDefault(true);
    cb_ok->setTabOrder(40);
    cb_cancel = make<rt::CommandButton>(this, "cb_cancel", 1440, 660, 360, 100);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(50);

    // The hint lies on the white band.
    for (rt::StaticText *t : {st_5, st_6, st_7, st_2})
        t->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    cb_brow->on(QStringLiteral("clicked"), [this] { browse(); });
    cb_ok->on(QStringLiteral("clicked"), [this] { backup(); });
    // The fixed variant of old backs up the same way, its result tested.
    cb_1->on(QStringLiteral("clicked"), [this] { backup(); });
    maintenance::cancelWhileRunning(this, cb_cancel, m_running);
}

void w_backupdatabase::openScript()
{
    // The check runs in the open event, so a user without the right has the window closed again
    // before anything can be typed.
    if (!maintenance::allow(session::Right::Backup, kWhat))
        rt::closeWindow(this);
}

void w_backupdatabase::browse()
{
    QString path, file;
    rt::getFileSaveName(QStringLiteral("保存文件"), path, file, QStringLiteral("BAK"),
                        QStringLiteral("数据库备份文件(*.BAK),*.BAK,所有文件(*.*),*.*"));
    // A cancelled dialog leaves `path` empty, and the name typed before then stays in the field.
    if (!path.isEmpty())
        sle_file->setText(path);
}

void w_backupdatabase::fileRow(bool shown)
{
    // The three controls of the file row share one state and the progress text has the opposite
    // one, so the two never overlap.
    st_1->setVisible(shown);
    sle_file->setVisible(shown);
    cb_brow->setVisible(shown);
    st_3->setVisible(!shown);
}

// Both cb_ok and cb_1 come here. A return before fileRow(false) leaves the window open with the
// typed name, so the user can correct it and try again; once the backup has run, success, cancel
// and failure alike end in closing the window.
void w_backupdatabase::backup()
{
    if (!maintenance::allow(session::Right::Backup, kWhat))
        return;
    // A name of blanks only becomes empty here and is refused like a missing one, before the
    // question is asked.
    const QString file = sle_file->text().trimmed();
    if (file.isEmpty()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("请输入备份文件名!!!"), rt::Exclamation);
        sle_file->setFocus();
        return;
    }
    // Button 2 (No) is the default, so a careless Enter starts nothing; only the answer 1 goes on.
    if (rt::messageBox(maintenance::boxTitle(),
                       QStringLiteral("数据库备份可能需要很长时间,会暂时停止您的前台软件运行,确认继续吗?"), rt::Question,
                       rt::YesNo, 2)
        != 1)
        return;
    fileRow(false);
    setRedraw(true);
    // Events run while the backup waits, so the window can be destroyed in the meantime. The
    // pointer then turns null, and the check after the call returns before the result is reported
    // through the window.
    QPointer<w_backupdatabase> self(this);
    rt::sql::MaintenanceResult r;
    {
        // The guard lives in this block only, so the running state ends before a result box opens.
        // Its list names the controls that could start a second backup or change the file name;
        // cb_cancel is left out because it has to keep working.
        const maintenance::Running running(m_running, st_3, {cb_ok, cb_1, cb_brow, sle_file});
        r = rt::sql::backupDatabase(sqlca, file);
    }
    if (!self)
        return;
    if (r.ok()) {
        fileRow(true);
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("恭喜：数据库备份成功！"));
    } else if (r.cancelled) {
        // A cancelled backup is not ok() either, so it is told apart before the error branch and
        // shown with its own text.
        rt::messageBox(maintenance::boxTitle(), r.text);
    } else {
        // wf_error reads the code and text from sqlca, so no other statement may run on sqlca
        // between the failed backup and this call.
        wf_error();
    }
    rt::closeWindow(this);
}

void w_backupdatabase::wf_error() { maintenance::showDbError(sqlca.SQLDBCode, sqlca.SQLErrText); }
