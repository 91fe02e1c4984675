// The system-error window and its log.
#include "shell/w_system_error.h"

#include "runtime/core/convert.h"
#include "runtime/core/datetime.h"
#include "runtime/core/format.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/filerename.h"
#include "runtime/sys/files.h"
#include "runtime/sys/savefile.h"
#include "runtime/ui/color.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/units.h"
#include "session/session.h"

#include <QFile>
#include <QLabel>

RT_REGISTER_CLASS(w_system_error, Window);

namespace {
const QString kFace = QStringLiteral("宋体");
const QString kStamp = QStringLiteral("yyyy年mm月dd日 hh:mm:ss");
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString w_system_error::designText() { return QStringLiteral("文件发送给作者，以便及时给您解决问题，谢谢！"); }

QString w_system_error::logRecord(const QDateTime &when, const QString &user, const rt::ErrorInfo &err)
{
    return QStringLiteral(" 出错时间 : ") + rt::format(when, kStamp)             //
        + kCrLf + QStringLiteral(" 操作人员 : ") + user                          //
        + kCrLf + QStringLiteral(" 错误代码 : ") + QString::number(err.Number)   //
        + kCrLf + QStringLiteral(" 错误信息 : ") + err.Text                      //
        + kCrLf + QStringLiteral(" 出错地方 : ") + err.WindowMenu                //
        + kCrLf + QStringLiteral(" 出错对象 : ") + err.Object                    //
        + kCrLf + QStringLiteral(" 出错事件 : ") + err.ObjectEvent               //
        + kCrLf + QStringLiteral(" 出错行数 : ") + QString::number(err.Line)     //
        + kCrLf + QStringLiteral(" ");
}

w_system_error::w_system_error(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_system_error"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("系统错误"));
    setIcon(QStringLiteral("Error!"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(rt::ColorButtonFace);
    resize(2194, 1436);

    st_1 = new rt::StaticText(this, QStringLiteral("st_1"));
    st_1->place(50, 20, 2094, 48);
    st_1->setFont(kFace, -9, 400);
    st_1->setTextColor(rt::rgb(255, 0, 0));
    st_1->setBackColor(rt::ColorButtonFace);
    st_1->setText(designText());

    cb_close = new rt::CommandButton(this, QStringLiteral("cb_close"));
    cb_close->place(1733, 1196, 402, 96);
    cb_close->setFont(kFace, -9, 400);
    cb_close->setText(QStringLiteral("关闭(&C)"));
    cb_close->setCancel(true);
    cb_close->setTabOrder(30);

    cb_print = new rt::CommandButton(this, QStringLiteral("cb_print"));
    cb_print->place(41, 1196, 375, 96);
    cb_print->setFont(kFace, -9, 400);
    cb_print->setText(QStringLiteral("打印(&P)"));
    cb_print->setTabOrder(20);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(69, 128, 2039, 992);
    dw_1->setBorder(false);
    dw_1->setLiveScroll(true);
    dw_1->setTabOrder(10);
    dw_1->setDataObject(QStringLiteral("dw_system_error"));

    gb_1 = new rt::GroupBox(this, QStringLiteral("gb_1"));
    gb_1->place(41, 76, 2094, 1064);
    gb_1->setFont(kFace, -9, 400);
    gb_1->setTabOrder(10);

    // The control's constructor: the form is filled and the log written
    // while the window is created, before it shows.
    dw_1->control()->on(QStringLiteral("constructor"), [this] { fillAndLog(); });

    on(QStringLiteral("open"), [this] {
        const int x = int((rt::pixelsToUnits(rt::screenWidth(), rt::XPixelsToUnits) - width()) * 0.5);
        const int y = int((rt::pixelsToUnits(rt::screenHeight(), rt::YPixelsToUnits) - height()) * 0.5);
        move(x, y);
        // The path is shown as it is: on this system a path in another
        // letter case would name another file.
        st_1->setText(QStringLiteral("请将") + rt::errorLogPath() + designText());
        fitFirstLine();
    });
    cb_close->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    cb_print->on(QStringLiteral("clicked"), [this] { dw_1->print(); });
}

// A long log path wraps: the first line grows by the lines it needs and
// everything below it moves down with the window's bottom.
void w_system_error::fitFirstLine()
{
    auto *label = qobject_cast<QLabel *>(st_1->widget());
    if (!label)
        return;
    const int needed = rt::pixelsToUnitsY(label->heightForWidth(rt::unitsToPixelsX(st_1->width())));
    const int grow = needed - st_1->height();
    if (grow <= 0)
        return;
    st_1->place(st_1->x(), st_1->y(), st_1->width(), needed);
    for (rt::DragObject *c : {static_cast<rt::DragObject *>(gb_1), static_cast<rt::DragObject *>(cb_close),
                              static_cast<rt::DragObject *>(cb_print)})
        c->place(c->x(), c->y() + grow, c->width(), c->height());
    dw_1->place(dw_1->x(), dw_1->y() + grow, dw_1->width(), dw_1->height());
    resize(width(), height() + grow);
}

void w_system_error::fillAndLog()
{
    const rt::ErrorInfo &err = rt::error();
    const long row = dw_1->insertRow(0);
    dw_1->setItem(row, "enum", QString::number(err.Number));
    dw_1->setItem(row, "emessage", err.Text);
    dw_1->setItem(row, "ewhere", err.WindowMenu);
    dw_1->setItem(row, "eobject", err.Object);
    dw_1->setItem(row, "eevent", err.ObjectEvent);
    dw_1->setItem(row, "eline", QString::number(err.Line));
    dw_1->object(QStringLiteral("st_time.text")) = rt::format(rt::now(), kStamp);
    dw_1->object(QStringLiteral("st_user.text")) = gs_username;

    const QString title = gs_inc + QStringLiteral("软件");
    // The record is added through the program's checked save: the log as it
    // was plus the record take its place whole, or the log stays as it was.
    // Another copy of the program adding its own record meanwhile waits for
    // this one, so that neither record is lost.
    const QString file = rt::errorLogPath();
    const rt::ChangeLock lock(file);
    if (!lock.held()) {
        rt::messageBox(title, QStringLiteral("不能打开系统出错日志文件!"), rt::Exclamation);
        return;
    }
    // A log that may not be replaced (read-only, a pipe) is not read.
    if (!rt::refusalToReplace(rt::linkedFile(file)).isEmpty()) {
        rt::messageBox(title, QStringLiteral("不能打开系统出错日志文件!"), rt::Exclamation);
        return;
    }
    QByteArray log;
    QFile old(file);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            rt::messageBox(title, QStringLiteral("不能打开系统出错日志文件!"), rt::Exclamation);
            return;
        }
        log = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            rt::messageBox(title, QStringLiteral("不能打开系统出错日志文件!"), rt::Exclamation);
            return;
        }
    }
    rt::SaveFile out(file);
    if (!out.open()) {
        rt::messageBox(title, QStringLiteral("不能打开系统出错日志文件!"), rt::Exclamation);
        return;
    }
    if (!out.write(log) || !out.write(rt::toAnsi(logRecord(rt::now(), gs_username, err))) || !out.commit())
        rt::messageBox(title, QStringLiteral("写系统出错日志文件出错!"), rt::Exclamation);
}

// The DataWindow controls go first, while the window's widgets (their views
// and editors among them) still exist.
w_system_error::~w_system_error()
{
    delete dw_1;
}
