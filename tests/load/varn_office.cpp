// One workstation of a school office, for the load test: the program's own
// windows on the test's PostgreSQL database, driven as a person drives them,
// with every message box answered with its default button.
//
//   varn_office --role list|import|division --id N --database NAME
//               --seconds S --seed X --dir DIR
//
// list      the student list: edits, adds and deletes students and saves,
//           again and again;
// import    the student list: imports a small file of new students and
//           saves, again and again;
// division  runs the division wizard to its end, again and again.
//
// It reports on standard output, one line each:
//   ADD <ksh> / DEL <ksh>   a student added / deleted by a stored save
//   SAVE stored | SAVE refused <text> | DIVISION stored | DIVISION refused <text>
//   FAIL <what>             something a workstation must never see
//   READY                   its time is over and its last edits are saved
// then waits for a line on standard input (every workstation is ready),
// reads its list again and reports
//   VIEW <rows> <checksum>  what the list shows (see viewChecksum())
#include "controls/uo_dwsort.h"
#include "division/w_varn_guide.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "shell/w_main.h"
#include "students/uo_varn_xsxx.h"
#include "students/w_student_frame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString lastBox()
{
    const auto &boxes = rt::test::messageBoxes();
    return boxes.empty() ? QString() : boxes.back().text;
}

const QString kStored = QStringLiteral("数据保存成功!!!");
const QString kRefused = QStringLiteral("数据更新失败!!!\n");

bool isNew(rt::DWBase *dw, long row, rt::DWBuffer buf)
{
    const rt::DWItemStatus st = dw->getItemStatus(row, 0, buf);
    return st == rt::DWItemStatus::New || st == rt::DWItemStatus::NewModified;
}

// What a list holds that is not stored yet.
struct Unsaved {
    QSet<qlonglong> added;               // examination numbers of new rows
    QHash<qlonglong, QString> deleted;   // of stored students deleted in the list, with their names as read
    QSet<qlonglong> changedKsh;          // of stored students changed in the list
    long changed = 0;                    // stored students changed in the list
    QSet<qlonglong> shown;               // of the stored students shown, unchanged or changed
    QSet<long> rowIds;                   // of every row shown
    bool empty() const { return added.isEmpty() && deleted.isEmpty() && changed == 0; }
};

Unsaved unsavedOf(rt::DWBase *dw)
{
    Unsaved u;
    for (long r = 1; r <= dw->rowCount(); ++r) {
        u.rowIds << dw->getRowIdFromRow(r);
        const qlonglong ksh = dw->getItem(r, "ksh").toLongLong();
        if (isNew(dw, r, rt::DWBuffer::Primary)) {
            u.added << ksh;
            continue;
        }
        u.shown << ksh;
        if (dw->getItemStatus(r, 0, rt::DWBuffer::Primary) == rt::DWItemStatus::DataModified) {
            ++u.changed;
            u.changedKsh << ksh;
        }
    }
    for (long r = 1; r <= dw->deletedCount(); ++r)
        if (!isNew(dw, r, rt::DWBuffer::Delete))
            u.deleted.insert(dw->getItem(r, "ksh", rt::DWBuffer::Delete, true).toLongLong(),
                             dw->getItem(r, "name", rt::DWBuffer::Delete, true).toString());
    return u;
}

// The edits of `before` a refused save lost. A refused save keeps every
// edit pending, but when it met another workstation's change it reads the
// students again (every row of the list is then a new one) and puts the
// edits back on them: a changed student deleted elsewhere stays as a new
// row, and a deletion of a student deleted elsewhere is done and no longer
// pending. So a deletion may be gone only when the list was read again and
// shows no such student (the same examination number and name as read)
// among the stored ones; a save with nothing to save keeps nothing.
QStringList lostEdits(rt::DWBase *dw, const Unsaved &before, const Unsaved &after)
{
    QStringList lost;
    for (qlonglong k : before.added)
        if (!after.added.contains(k))
            lost << QStringLiteral("the new student %1").arg(k);
    for (qlonglong k : before.changedKsh)
        if (!after.changedKsh.contains(k) && !after.added.contains(k))
            lost << QStringLiteral("the change of student %1").arg(k);
    const bool readAgain = !before.rowIds.intersects(after.rowIds);
    for (auto it = before.deleted.cbegin(); it != before.deleted.cend(); ++it) {
        if (after.deleted.contains(it.key()))
            continue;
        bool stillStored = !readAgain;
        for (long r = 1; !stillStored && r <= dw->rowCount(); ++r)
            stillStored = !isNew(dw, r, rt::DWBuffer::Primary) && dw->getItem(r, "ksh").toLongLong() == it.key() &&
                          dw->getItem(r, "name").toString() == it.value();
        if (stillStored)
            lost << QStringLiteral("the deletion of student %1").arg(it.key());
    }
    return lost;
}

// The rows of a list in the order of their numbers, one line each
// "bh|ksh|name|sex|zcj|class" (empty for null, zcj with two decimals), and
// the MD5 of those lines joined by newlines: the test computes the same from
// the table.
QString viewChecksum(rt::DWBase *dw)
{
    std::vector<std::pair<qlonglong, QString>> rows;
    auto text = [&](long r, const char *col) {
        const QVariant v = dw->getItem(r, col);
        return v.isNull() ? QString() : v.toString();
    };
    for (long r = 1; r <= dw->rowCount(); ++r) {
        const QVariant zcj = dw->getItem(r, "zcj");
        const qlonglong bh = dw->getItem(r, "bh").toLongLong();
        rows.emplace_back(bh, QStringList{QString::number(bh), text(r, "ksh"), text(r, "name"), text(r, "sex"),
                                          zcj.isNull() ? QString() : QString::number(zcj.toDouble(), 'f', 2), text(r, "class")}
                                  .join(u'|'));
    }
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const auto &r : rows)
        lines << r.second;
    return QString::fromLatin1(QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Md5).toHex());
}

class Workstation {
public:
    Workstation(const QString &role, int id, quint32 seed, const QString &dir) : m_role(role), m_id(id), m_random(seed), m_dir(dir) {}

    bool openList()
    {
        m_frame = new w_student_frame;
        if (rt::open(m_frame.data()) != 1)
            return false;
        rt::UserObject *uo = nullptr;
        if (rt::openUserObject(m_frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1) != 1)
            return false;
        m_list = qobject_cast<uo_varn_xsxx *>(uo);
        if (!m_list)
            return false;
        m_frame->work = m_list;
        m_list->resize(3479, 1800);
        m_list->tryCall(QStringLiteral("of_resize"));
        m_list->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QString()});
        return true;
    }

    // Saves as the save button does; checks what a person must see.
    bool save()
    {
        auto *dw = m_list->dw_1;
        dw->acceptText();
        const Unsaved before = unsavedOf(dw);
        rt::test::clearMessageBoxes();
        // A row kept after a meeting for an edit no stored student was
        // proved to be is stored as a new student when the person says so:
        // here they do (as two people who both keep a student another
        // deleted choose to have him twice).
        const bool asks = !m_list->m_unproved.isEmpty();
        if (asks)
            rt::test::answerMessageBox(1);
        const int rc = m_list->ue_save();
        int unanswered = 0;
        while (asks && rt::test::takeMessageBoxAnswer(unanswered)) {
        }
        const QString text = lastBox();
        if (rc == 1) {
            if (text != kStored)
                say(QStringLiteral("FAIL a stored save said: ") + text.simplified());
            for (qlonglong k : before.added)
                say(QStringLiteral("ADD %1").arg(k));
            for (auto it = before.deleted.cbegin(); it != before.deleted.cend(); ++it)
                say(QStringLiteral("DEL %1").arg(it.key()));
            const Unsaved after = unsavedOf(dw);
            if (!after.empty() || dw->modifiedCount() > 0)
                say(QStringLiteral("FAIL edits still pending after a stored save"));
            say(QStringLiteral("SAVE stored"));
            return true;
        }
        const Unsaved after = unsavedOf(dw);
        if (rc == 0) {
            // The grid refused a typed text: nothing was sent. No text is
            // typed here, so it must never happen.
            say(QStringLiteral("FAIL a save stopped on a typed text nobody typed"));
            for (const QString &edit : lostEdits(dw, before, after))
                say(QStringLiteral("FAIL %1 is gone after a stopped save").arg(edit));
            return false;
        }
        // Refused: with the database's reason (or the students changed
        // elsewhere), every edit still in the list unless done elsewhere.
        if (!text.startsWith(kRefused) || text.mid(kRefused.size()).trimmed().isEmpty())
            say(QStringLiteral("FAIL a refused save gave no reason: ") + text.simplified());
        for (const QString &edit : lostEdits(dw, before, after))
            say(QStringLiteral("FAIL %1 is gone after a refused save").arg(edit));
        say(QStringLiteral("SAVE refused ") + text.simplified());
        return false;
    }

    // A few edits of a person at the list: change, add, delete.
    void edit()
    {
        auto *dw = m_list->dw_1;
        const int n = 1 + int(m_random.bounded(4));
        for (int i = 0; i < n; ++i) {
            const quint32 what = m_random.bounded(100);
            const long rows = dw->rowCount();
            if (what < 45 && rows > 0) {
                const long r = 1 + long(m_random.bounded(quint32(rows)));
                dw->scrollToRow(r);
                dw->setItem(r, "name", QStringLiteral("W%1改%2").arg(m_id).arg(++m_count));
                dw->setItem(r, "zcj", double(m_random.bounded(1500)) / 2.0);
            } else if (what < 75 || rows < 20) {
                m_list->triggerEvent(QStringLiteral("ue_add"));
                const long r = dw->rowCount();
                dw->setItem(r, "ksh", qlonglong(m_id) * 1000000 + ++m_count);
                dw->setItem(r, "name", QStringLiteral("W%1新%2").arg(m_id).arg(m_count));
                dw->setItem(r, "sex", qlonglong(m_random.bounded(2)));
                dw->setItem(r, "zcj", double(m_random.bounded(1500)) / 2.0);
            } else {
                const long r = 1 + long(m_random.bounded(quint32(rows)));
                dw->scrollToRow(r);
                dw->selectRow(0, false);
                dw->selectRow(r, true);
                rt::test::answerMessageBox(1);
                m_list->triggerEvent(QStringLiteral("ue_delete"));
            }
        }
    }

    // A file of five new students, imported with the list's import.
    void importFile()
    {
        const QString path = QDir(m_dir).filePath(QStringLiteral("导入%1-%2.TXT").arg(m_id).arg(++m_count));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            say(QStringLiteral("FAIL cannot write ") + path);
            return;
        }
        for (int k = 1; k <= 5; ++k) {
            QStringList fields(24);
            fields[0] = QString::number(qlonglong(m_id) * 1000000 + m_count * 10 + k);
            fields[1] = QStringLiteral("导入%1-%2").arg(m_count).arg(k);
            fields[2] = QString::number(k % 2);
            fields[3] = QString::number(300 + k * 10.5, 'f', 1);
            f.write((fields.join(u'\t') + QStringLiteral("\r\n")).toUtf8());
        }
        f.close();
        rt::test::clearMessageBoxes();
        rt::test::answerFileDialog(path);
        rt::test::answerMessageBox(1);
        m_list->triggerEvent(QStringLiteral("ue_import"));
        if (lastBox() != QStringLiteral("成功导入 5 名学生!!!"))
            say(QStringLiteral("FAIL the import said: ") + lastBox().simplified());
        QFile::remove(path);
    }

    // Reads the list again, as its retrieve command does, when nothing is
    // pending.
    void refresh()
    {
        auto *dw = m_list->dw_1;
        if (dw->modifiedCount() > 0 || dw->deletedCount() > 0)
            return;
        m_list->triggerEvent(QStringLiteral("ue_retrieve"));
    }

    // The division wizard from its first step to the save.
    void divide()
    {
        rt::test::clearMessageBoxes();
        bool stored = false;
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            auto *g = qobject_cast<w_varn_guide *>(w);
            if (!g)
                return;
            for (int i = 0; i < 5 && g->isOpen(); ++i)
                rt::test::click(g->pb_next);
            stored = !g->isOpen();
            if (!stored)
                rt::test::click(g->pb_cancel);
        });
        rt::open(QStringLiteral("w_varn_guide"));
        rt::test::clearOnOpen(QStringLiteral("w_varn_guide"));
        const QString text = lastBox();
        if (stored) {
            say(QStringLiteral("DIVISION stored"));
            return;
        }
        if (!text.startsWith(kRefused) || text.mid(kRefused.size()).trimmed().isEmpty())
            say(QStringLiteral("FAIL a refused division gave no reason: ") + text.simplified());
        say(QStringLiteral("DIVISION refused ") + text.simplified());
    }

    int run(int seconds)
    {
        const QDeadlineTimer end(qint64(seconds) * 1000);
        if (m_role != QLatin1String("division") && !openList()) {
            say(QStringLiteral("FAIL the student list did not open"));
            return 1;
        }
        // (one round at least, however long the start took on a busy machine)
        int round = 0;
        do {
            ++round;
            if (m_role == QLatin1String("division")) {
                divide();
            } else {
                if (m_role == QLatin1String("import"))
                    importFile();
                else
                    edit();
                save();
                if (round % 5 == 0)
                    refresh();
            }
            rt::processPosted();
            QThread::msleep(m_random.bounded(100));
        } while (!end.hasExpired());
        if (m_role == QLatin1String("division")) {
            say(QStringLiteral("READY"));
            return 0;
        }
        // The last edits: saved, or given up after a few tries.
        for (int i = 0; i < 20 && !save(); ++i)
            QThread::msleep(50 + m_random.bounded(200));
        say(QStringLiteral("READY"));
        std::string line;
        std::getline(std::cin, line);
        auto *dw = m_list->dw_1;
        if (dw->modifiedCount() > 0 || dw->deletedCount() > 0) {
            say(QStringLiteral("FAIL edits still pending at the end"));
            dw->resetUpdate();
        }
        rt::test::clearMessageBoxes();
        m_list->triggerEvent(QStringLiteral("ue_retrieve"));
        QSet<qlonglong> numbers;
        for (long r = 1; r <= dw->rowCount(); ++r)
            numbers << dw->getItem(r, "bh").toLongLong();
        if (numbers.size() != dw->rowCount())
            say(QStringLiteral("FAIL numbers shown twice"));
        say(QStringLiteral("VIEW %1 %2").arg(dw->rowCount()).arg(viewChecksum(dw)));
        return 0;
    }

    ~Workstation()
    {
        if (m_frame)
            rt::closeWindow(m_frame);
    }

private:
    QString m_role;
    int m_id;
    QRandomGenerator m_random;
    QString m_dir;
    long m_count = 0;
    QPointer<w_student_frame> m_frame;
    QPointer<uo_varn_xsxx> m_list;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({{QStringLiteral("role"), QStringLiteral("list, import or division"), QStringLiteral("role")},
                  {QStringLiteral("id"), QStringLiteral("workstation number"), QStringLiteral("id")},
                  {QStringLiteral("database"), QStringLiteral("database name"), QStringLiteral("name")},
                  {QStringLiteral("seconds"), QStringLiteral("how long it works"), QStringLiteral("seconds")},
                  {QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("seed")},
                  {QStringLiteral("dir"), QStringLiteral("a directory for its files"), QStringLiteral("dir")}});
    p.process(app);

    // No dialog waits for a person: message boxes take their default button.
    rt::test::setActive(true);
    rt::test::setStrict(false);

    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason)) {
        say(QStringLiteral("FAIL ") + reason);
        return 1;
    }
    sqlca.DBMS = QStringLiteral("PostgreSQL");
    sqlca.Database = p.value(QStringLiteral("database"));
    sqlca.ServerName = server.host;
    sqlca.LogID = server.user;
    if (sqlca.connect() != 0) {
        say(QStringLiteral("FAIL cannot connect: ") + sqlca.SQLErrText);
        return 1;
    }
    sqlca.AutoCommit = false;
    uo_fun = new uo_function;
    gs_inc = QStringLiteral("Morvel");
    gs_userstatus = QStringLiteral("超级用户");
    gs_username = QStringLiteral("admin");
    gl_bjs = 4;

    int rc = 0;
    {
        Workstation w(p.value(QStringLiteral("role")), p.value(QStringLiteral("id")).toInt(),
                      p.value(QStringLiteral("seed")).toUInt(), p.value(QStringLiteral("dir")));
        rc = w.run(p.value(QStringLiteral("seconds")).toInt());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sqlca.rollback();
    sqlca.disconnect();
    delete uo_fun;
    uo_fun = nullptr;
    return rc;
}
