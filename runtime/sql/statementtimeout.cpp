/*
 * Holds the one wait bound and builds the Chinese messages shown when a statement or a save ends
 * without a clear success. A positive value from setStatementTimeout() wins; otherwise the bound
 * comes from the environment, parsed by statementTimeoutFrom(). Messages that name a number of
 * seconds read the bound when the text is built, so a change made while a statement runs shows in
 * its message.
 */
#include "runtime/sql/statementtimeout.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace rt::sql {

namespace {

constexpr std::chrono::milliseconds kDefault{30000};

// Zero doubles as "nothing set", so no separate flag is needed. Relaxed order is enough because no
// other data is published along with this number.
std::atomic<qint64> g_setMs{0};

std::chrono::milliseconds fromEnvironment()
{
    // A local static is initialized once, even with several threads calling: the variable is read
    // at the first call that finds no set value, and later changes to it have no effect.
    static const std::chrono::milliseconds bound = statementTimeoutFrom(qEnvironmentVariable("VARN_DB_TIMEOUT"));
    return bound;
}

// The bound as the messages say it, in seconds.
QString boundSeconds()
{
    // Whole seconds print without a decimal, others with one: 7000 gives "7", 2500 gives "2.5".
    const qint64 ms = statementTimeout().count();
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

// Clamping comes before the conversion to whole milliseconds, which keeps the cast in range: "1e9"
// becomes 86400 and then 86400000 ms, while "0.2" becomes 1000 ms.
std::chrono::milliseconds statementTimeoutFrom(const QString &setting)
{
    bool ok = false;
    const double seconds = setting.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return kDefault;
    // at least a second, at most a day
    return std::chrono::milliseconds(qint64(std::clamp(seconds, 1.0, 86400.0) * 1000));
}

std::chrono::milliseconds statementTimeout()
{
    // Loaded once, so the value tested is the value returned even if another thread sets a new
    // bound in between.
    const qint64 set = g_setMs.load(std::memory_order_relaxed);
    return set > 0 ? std::chrono::milliseconds(set) : fromEnvironment();
}

// Negative values are stored as zero. The limits of statementTimeoutFrom() are not applied here:
// 300 ms stays 300 ms.
void setStatementTimeout(std::chrono::milliseconds bound) { g_setMs.store(std::max<qint64>(0, bound.count()), std::memory_order_relaxed); }

QString statementTimeoutText(bool dropped)
{
    const QString seconds = boundSeconds();
    return dropped ? QStringLiteral("数据库服务器在 %1 秒内没有应答，语句已取消，连接已断开。").arg(seconds)
                   : QStringLiteral("数据库服务器在 %1 秒内没有应答，语句已取消。").arg(seconds);
}

QString lockWaitText(bool own, const QString &pids)
{
    const QString seconds = boundSeconds();
    // Both values go into one arg() call, so a percent sign in the process list is not taken for a
    // placeholder. In the other case the list is ignored.
    if (own)
        return QStringLiteral("本工作站先前与数据库服务器断开的连接还占着同样的数据（服务器上它的进程 %1 还没有结束），"
                              "等了 %2 秒它仍没有放开，语句已取消。请稍后再保存一次；"
                              "如果一直这样，请数据库管理员结束那个进程。")
            .arg(pids, seconds);
    return QStringLiteral("另一台工作站正在修改同样的数据，等了 %1 秒它仍没有完成，语句已取消。请稍后再保存一次；"
                          "如果一直这样，请查看是哪台工作站的修改还没有保存完。")
        .arg(seconds);
}

QString commitAnswerLostText()
{
    const QString seconds = boundSeconds();
    return QStringLiteral("数据库服务器在 %1 秒内没有回答提交请求，连接已断开，不能确定修改是否已经写入数据库。"
                          "请先查看数据是否已经保存，再决定是否重新操作。")
        .arg(seconds);
}

QString commitConnectionLostText()
{
    return QStringLiteral("提交请求发出后，与数据库服务器的连接断开了，不能确定修改是否已经写入数据库。"
                          "请先查看数据是否已经保存，再决定是否重新操作。");
}

QString workLostText()
{
    return QStringLiteral("与数据库服务器的连接断开了，数据库已经撤销了还没有提交的修改，数据没有写入数据库。"
                          "修改仍然保留着，请检查网络和数据库服务器后再保存一次。");
}

QString commitTakenBackText()
{
    return QStringLiteral("提交请求发出后，与数据库服务器的连接断开了；向数据库查明，这次保存已经被撤销，数据没有写入数据库。"
                          "修改仍然保留着，请再保存一次。");
}

QString earlierSaveNotKnownText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，还不能确定那次的修改是否已经写入数据库，"
                          "查明之前不能再保存，这次的数据没有写入数据库。请检查网络和数据库服务器后再保存一次。");
}

QString earlierSaveCannotTellText()
{
    // Unlike earlierSaveNotKnownText(), this does not suggest saving again, because the server has
    // already answered without settling the question.
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了；数据库服务器已经应答，但其中没有那次保存留下的标记，"
                          "不能查明那次的修改是否已经写入数据库（服务器可能从备份恢复过，或者崩溃时丢失了最后写入的记录）。"
                          "查明之前不能再保存，这次的数据没有写入数据库。"
                          "请记下还没有保存的修改，并请数据库管理员查明那次的修改是否在数据库中；"
                          "然后请重新启动程序，重新检索数据、核对后再修改。");
}

QString earlierSaveMarksHeldText()
{
    // The table's name is part of the message, so renaming the table means changing it here too.
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了；数据库中记录保存标记的表（varn_save_mark）现在被另一个会话锁住了"
                          "（例如数据库管理员正在维护这张表），暂时不能查明那次的修改是否已经写入数据库。"
                          "查明之前不能再保存，这次的数据没有写入数据库。请稍后再保存一次；"
                          "如果一直这样，请数据库管理员查看是哪个会话锁住了这张表。");
}

QString earlierSaveTakenBackText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次保存已经被撤销，那次的修改没有写入数据库。"
                          "做那些修改的窗口如果还开着，修改仍在其中，请在那里再保存一次；如果已经关闭，请重新打开，核对后重新修改。"
                          "这次的数据没有写入数据库，修改仍然保留着，请再保存一次。");
}

QString earlierSaveStoredText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次的修改已经写入数据库；"
                          "这次的数据没有写入数据库。请重新检索数据，核对后再修改。");
}

QString earlierSaveElsewhereText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，那次的修改是否已经写入原来的数据库，仍然不能确定；"
                          "现在连接的是另一个数据库，不能在这里查明。查明之前不能再保存，这次的数据没有写入数据库。"
                          "请重新连接原来的数据库后再保存一次。");
}

QString earlierSaveOnCopyText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，那次的修改是否已经写入数据库，仍然不能确定；"
                          "现在应答的是原来那台数据库服务器的副本（由备用服务器接替，或者从备份恢复），其中可能没有那次的修改，"
                          "不能在这里查明。查明之前不能再保存，这次的数据没有写入数据库。"
                          "请记下还没有保存的修改，并请数据库管理员查明那次的修改是否在数据库中；"
                          "原来的服务器恢复后可以再保存一次，否则请重新启动程序，重新检索数据、核对后再修改。");
}

QString earlierSaveStoredReadAgainText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次的修改已经写入数据库；"
                          "这次没有再写入。列表已经重新检索，显示的是数据库中的数据，请核对后再修改。");
}

QString earlierSaveStoredLaterEditsText(bool kept, const QStringList &notKept)
{
    // Past this point at least one of the two holds, so without kept edits there are rows to name.
    if (!kept && notKept.isEmpty())
        return earlierSaveStoredReadAgainText();
    QString text = QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次的修改已经写入数据库；"
                                  "这次没有再写入。列表已经重新检索，显示的是数据库中的数据");
    // The text so far has no closing punctuation; either ending supplies it.
    text += kept ? QStringLiteral("；那次保存之后所做的修改仍然留在列表中，还没有写入数据库，请核对后再保存。")
                 : QStringLiteral("，请核对后再修改。");
    // Rows are appended one to a line, not passed through arg(), so percent signs in them stay as
    // they are.
    if (!notKept.isEmpty())
        text += QStringLiteral("\n那次保存之后对以下数据所做的修改没有留下（重新检索的数据中找不到这些行，或者这些行在数据库中已经变了：被其他工作站修改，或者编号已经改变），请核对后重新修改：\n")
                + notKept.join(u'\n');
    return text;
}

QString earlierSaveStoredEditsKeptText()
{
    return QStringLiteral("上一次保存时与数据库服务器的连接断开了，现在已经向数据库查明，那次的修改已经写入数据库；"
                          "这次的数据没有写入数据库。列表中的修改仍然保留着，请核对后再保存一次。");
}

QString statementAnswerLostText()
{
    return QStringLiteral("语句发出后，与数据库服务器的连接断开了，不能确定修改是否已经写入数据库，语句没有再发出。"
                          "请先查看数据是否已经保存，再决定是否重新操作。");
}

QString connectionEndedText() { return QStringLiteral("与数据库服务器的连接已断开，下一次操作时会重新连接。"); }

QString reconnectFailedText() { return QStringLiteral("与数据库服务器的连接已断开，无法重新连接。"); }

QString embeddedBusyText() { return QStringLiteral("另一台工作站正在写入数据，请稍后再保存一次。"); }

} // namespace rt::sql
