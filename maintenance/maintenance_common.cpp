/*
 * Checks rights, words database errors and keeps a window usable while a backup or restore runs.
 * The last part hangs on one bool owned by the window: Running sets it for its lifetime, and the
 * handlers from cancelWhileRunning read it at each click or close. Both hold it by reference, so
 * it must live as long as they do.
 */
#include "maintenance/maintenance_common.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/rights.h"
#include "session/session.h"

namespace maintenance {

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

bool allow(session::Right right, const QString &what)
{
    if (session::may(right))
        return true;
    rt::messageBox(boxTitle(), QStringLiteral("对不起，您没有%1的权限!!!").arg(what), rt::Exclamation);
    return false;
}

} // namespace maintenance

namespace maintenance {

QString dbErrorText(long code, const QString &text)
{
    switch (code) {
    case 3101:
        return QStringLiteral("数据库正在使用中,请断开该数据库的所有连接！");
    case rt::sql::kFileNotOpened:
        return QStringLiteral("不正确的路径,重新输入文件名！");
    case rt::sql::kFileFailed:
        // The path is right: a wrong path would send the user to type it
        // again for nothing. The reason itself says what to do.
        return text;
    case 911:
        return QStringLiteral("要操作的数据库不存在！请重新输入数据库名！");
    default:
        return QString::number(code) + QLatin1Char(':') + text;
    }
}

void showDbError(long code, const QString &text) { rt::messageBox(boxTitle(), dbErrorText(code, text)); }

} // namespace maintenance

namespace maintenance {

void cancelWhileRunning(rt::Window *window, rt::CommandButton *cancel, const bool &running)
{
    cancel->on(QStringLiteral("clicked"), [window, &running] {
        if (running)
            rt::sql::cancelMaintenance();
        else
            rt::closeWindow(window);
    });
    window->on(QStringLiteral("closequery"), [&running] {
        if (!running)
            return 0;
        rt::sql::cancelMaintenance();
        // A result of 1 refuses the close, so the window stays until the work has ended and it is
        // closed again.
        return 1;
    });
}

Running::Running(bool &flag, rt::StaticText *progress, std::initializer_list<rt::DragObject *> disabled)
    : m_progress(progress), m_owner(progress ? progress->parent() : nullptr), m_flag(flag), m_text(progress ? progress->text() : QString())
{
    m_flag = true;
    for (rt::DragObject *d : disabled) {
        m_disabled << d;
        d->setEnabled(false);
    }
    m_since.start();
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        // Builds on the text saved at the start, so the suffixes don't pile up; 3200 ms shows as 3
        // seconds.
        if (m_progress)
            m_progress->setText(m_text + QStringLiteral("（已用 %1 秒）").arg(m_since.elapsed() / 1000));
    });
    m_tick.start(1000);
}

Running::~Running()
{
    m_tick.stop();
    // The flag is a member of that window, so writing to it now would touch freed memory.
    if (!m_owner)
        return;   // the window went meanwhile
    m_flag = false;
    if (m_progress)
        m_progress->setText(m_text);
    for (const QPointer<rt::DragObject> &d : m_disabled)
        if (d)
            d->setEnabled(true);
}

} // namespace maintenance
