// w_restoredatabase: the program's database back from a backup file.
#include "maintenance/w_restoredatabase.h"

#include "maintenance/maintenance_common.h"
#include "runtime/core/application.h"
#include "runtime/core/registry.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <QPointer>

// Lets the window be opened by its class name, as the tests do with rt::open.
RT_REGISTER_CLASS(w_restoredatabase, Window);

using maintenance::make;

namespace {
const QString kWhat = QStringLiteral("恢复数据库");
const QString kTitle = QStringLiteral("提示信息");
} // namespace

w_restoredatabase::w_restoredatabase(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_restoredatabase"), QStringLiteral("数据恢复"), true, 1700, 620);
    setCenter(true);

    st_3 = make<rt::StaticText>(this, "st_3", 60, 330, 1100, 56);
    st_3->setText(QStringLiteral("正在恢复数据库,请等候...."));
    st_3->setTextColor(maintenance::kRed);
    st_3->setVisible(false);
    cb_3 = make<rt::CommandButton>(this, "cb_3", 1260, 410, 360, 100);
    cb_3->setText(QStringLiteral("取消"));
    cb_3->setCancel(true);
    cb_3->setTabOrder(40);
    cb_2 = make<rt::CommandButton>(this, "cb_2", 60, 410, 360, 100);
    cb_2->setText(QStringLiteral("确定"));
    cb_2->setTabOrder(30);
    sle_1 = make<rt::SingleLineEdit>(this, "sle_1", 400, 120, 1040, 84);
    sle_1->setAutoHScroll(true);   // a path longer than the box scrolls
    sle_1->setTabOrder(10);
    cb_brow = make<rt::CommandButton>(this, "cb_brow", 1460, 120, 110, 84);
    cb_brow->setText(QStringLiteral("..."));
    cb_brow->setTabOrder(20);
    st_1 = make<rt::StaticText>(this, "st_1", 100, 132, 300, 56);
    st_1->setText(QStringLiteral("备份文件名:"));
    gb_1 = make<rt::GroupBox>(this, "gb_1", 40, 20, 1600, 280);

    // gb_1 is made last and its area, x 40 to 1640 and y 20 to 300, encloses these three, so they
    // are raised above it to stay visible and clickable.
    for (rt::DragObject *c : std::initializer_list<rt::DragObject *>{st_1, sle_1, cb_brow})
        c->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    cb_brow->on(QStringLiteral("clicked"), [this] { browse(); });
    cb_2->on(QStringLiteral("clicked"), [this] { restore(); });
    maintenance::cancelWhileRunning(this, cb_3, m_running);
}

void w_restoredatabase::openScript()
{
    // The right is checked on opening and once more in restore(), so a change of user status in
    // between still stops the restore.
    if (!maintenance::allow(session::Right::Restore, kWhat))
        rt::closeWindow(this);
}

void w_restoredatabase::browse()
{
    QString path, file;
    rt::getFileOpenName(QStringLiteral("打开文件"), path, file, QStringLiteral("BAK"),
                        QStringLiteral("数据库备份文件(*.BAK),*.BAK,所有文件(*.*),*.*"));
    // An empty path keeps whatever the box already holds.
    if (!path.isEmpty())
        sle_1->setText(path);
}

void w_restoredatabase::restore()
{
    if (!maintenance::allow(session::Right::Restore, kWhat))
        return;
    const QString file = sle_1->text().trimmed();
    if (file.isEmpty()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("请输入备份文件名!!!"), rt::Exclamation);
        sle_1->setFocus();
        return;
    }
    // Button 2, No, is the default, and any answer but 1 leaves before the database is touched.
    if (rt::messageBox(kTitle, QStringLiteral("数据库备份可能需要很长时间,会暂时停止您的前台软件运行,确认继续吗?"),
                       rt::Question, rt::YesNo, 2)
        != 1)
        return;
    st_3->setVisible(true);
    // The window handles events while the restore runs, so it can be destroyed before the call
    // returns; the guarded pointer then reads null and no member may be used any more.
    QPointer<w_restoredatabase> self(this);
    rt::sql::MaintenanceResult r;
    {
        // The braces end this object's life before the message boxes below. cb_3 is not in its
        // list, since that button cancels the restore.
        const maintenance::Running running(m_running, st_3, {cb_2, cb_brow, sle_1});
        r = rt::sql::restoreDatabase(sqlca, file);
    }
    if (!self)
        return;
    st_3->setVisible(false);
    if (r.cancelled)
        rt::messageBox(kTitle, r.text);
    else if (!r.ok())
        wf_error();
    // Checked apart from success: a restore that went through can still end without a connection.
    // The window then closes on either answer and the success message is left out; answer 1, the
    // default, also ends the program.
    if (!r.reconnected) {
        const int answer = rt::messageBox(
            maintenance::boxTitle(),
            QStringLiteral("不能重新连接到数据库!!!\n错误信息：") + r.reconnectError
                + QStringLiteral("\n没有数据库连接，系统不能继续工作。是否退出系统???"),
            rt::StopSign, rt::YesNo, 1);
        rt::closeWindow(this);
        if (answer == 1)
            rt::haltClose();
        return;
    }
    // A failed or cancelled restore skips this and leaves the window open for another try.
    if (r.ok()) {
        rt::messageBox(kTitle, QStringLiteral("恢复完毕！"));
        rt::closeWindow(this);
    }
}

void w_restoredatabase::wf_error() { maintenance::showDbError(sqlca.SQLDBCode, sqlca.SQLErrText); }
