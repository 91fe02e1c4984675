// A school office under load, on PostgreSQL: ten workstations at the student
// list (each editing, adding and deleting students and saving, again and
// again), one importing students and one running the division, all at once
// for VARN_LOAD_SECONDS seconds (25 unless set; a minute makes a full run).
// Every save is stored or refused with the database's reason and its edits
// kept; afterwards no student is lost or there twice, and every list, read
// again, shows what the psql client reads from the table.
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int kListStations = 10;
constexpr int kFirstStudents = 200;

int loadSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VARN_LOAD_SECONDS", &ok);
    return ok && s > 0 ? s : 25;
}

struct Station {
    QString role;
    int id = 0;
    std::unique_ptr<QProcess> process;
    QByteArray pending;   // output not yet a whole line
    QStringList lines;
    bool ready = false;
    QString view;         // "<rows> <checksum>"

    void read()
    {
        pending += process->readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            lines << line;
            if (line == QLatin1String("READY"))
                ready = true;
            else if (line.startsWith(QLatin1String("VIEW ")))
                view = line.mid(5);
        }
    }
    QString name() const { return QStringLiteral("%1 %2").arg(role).arg(id); }
};

class OfficeLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<rt::test::ScratchDatabase>(rt::Transaction::Engine::PostgreSQL);
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        rt::Transaction &tr = db->transaction();
        for (int i = 1; i <= kFirstStudents; ++i)
            ASSERT_NE(rt::sql::execute(tr, QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, fzbh) VALUES (:b, :k, :n, :s, :z, :f)"),
                                       {i, i, QStringLiteral("学生%1").arg(i), i % 2, 300 + (i * 7) % 400, 1 + i % 4}),
                      -1)
                << tr.SQLErrText.toStdString();
        ASSERT_EQ(tr.commit(), 0);
    }
    // What the psql client answers.
    QString psql(const QString &sql)
    {
        rt::test::PgServer server;
        QString reason;
        rt::test::testPgServer(server, reason);
        QProcess p;
        QStringList args{QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"), server.host,
                         QStringLiteral("-U"), server.user, QStringLiteral("-d"), db->name(), QStringLiteral("-c"), sql};
        if (server.port > 0)
            args << QStringLiteral("-p") << QString::number(server.port);
        p.start(QStringLiteral("psql"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("<psql failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<rt::test::ScratchDatabase> db;
};

TEST_F(OfficeLoad, EverySaveIsStoredOrRefusedWithItsEditsKeptAndEveryListEndsAsTheTable)
{
    const int seconds = loadSeconds();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("varn_office"));
    std::vector<Station> stations;
    for (int i = 1; i <= kListStations; ++i)
        stations.push_back({QStringLiteral("list"), i});
    stations.push_back({QStringLiteral("import"), kListStations + 1});
    stations.push_back({QStringLiteral("division"), kListStations + 2});
    for (Station &s : stations) {
        s.process = std::make_unique<QProcess>();
        s.process->setProcessChannelMode(QProcess::SeparateChannels);
        s.process->setStandardErrorFile(QProcess::nullDevice());
        s.process->start(program, {QStringLiteral("--role"), s.role, QStringLiteral("--id"), QString::number(s.id),
                                   QStringLiteral("--database"), db->name(), QStringLiteral("--seconds"), QString::number(seconds),
                                   QStringLiteral("--seed"), QString::number(1000 + s.id), QStringLiteral("--dir"), dir.path()});
        ASSERT_TRUE(s.process->waitForStarted(30000)) << program.toStdString();
    }

    // Until every workstation has saved its last edits; then each reads its
    // list again.
    auto waitFor = [&](const std::function<bool(const Station &)> &done, qint64 ms) {
        const QDeadlineTimer end(ms);
        for (;;) {
            bool all = true;
            for (Station &s : stations) {
                s.process->waitForReadyRead(20);
                s.read();
                all = all && done(s);
            }
            if (all || end.hasExpired())
                return all;
        }
    };
    const bool ready = waitFor([](const Station &s) { return s.ready || s.process->state() == QProcess::NotRunning; },
                               qint64(seconds + 180) * 1000);
    EXPECT_TRUE(ready) << "a workstation did not finish its work";
    for (Station &s : stations)
        if (s.process->state() == QProcess::Running && s.role != QLatin1String("division"))
            s.process->write("go\n");
    waitFor([](const Station &s) { return s.process->state() == QProcess::NotRunning; }, 120000);
    for (Station &s : stations) {
        if (s.process->state() != QProcess::NotRunning) {
            s.process->kill();
            s.process->waitForFinished(5000);
        }
        s.read();
        s.pending += '\n';
        s.read();
        EXPECT_EQ(s.process->exitStatus(), QProcess::NormalExit) << s.name().toStdString();
        EXPECT_EQ(s.process->exitCode(), 0) << s.name().toStdString();
    }

    // What the workstations saw and did.
    QSet<qlonglong> added, deleted;
    QHash<qlonglong, QStringList> history;   // who added and deleted each student
    QHash<QString, int> reasons;   // why saves were refused, with their counts
    int stored = 0, refused = 0, divisions = 0;
    for (const Station &s : stations) {
        for (const QString &line : s.lines) {
            EXPECT_FALSE(line.startsWith(QLatin1String("FAIL"))) << s.name().toStdString() << ": " << line.toStdString();
            if (line.startsWith(QLatin1String("ADD ")) || line.startsWith(QLatin1String("DEL ")))
                history[line.mid(4).toLongLong()] << s.name() + u' ' + line.left(3);
            if (line.startsWith(QLatin1String("ADD ")))
                added << line.mid(4).toLongLong();
            else if (line.startsWith(QLatin1String("DEL ")))
                deleted << line.mid(4).toLongLong();
            else if (line == QLatin1String("SAVE stored"))
                ++stored;
            else if (line.startsWith(QLatin1String("SAVE refused")) || line.startsWith(QLatin1String("DIVISION refused")))
                ++refused, ++reasons[line.section(u'：', 0, 0).left(80)];
            else if (line == QLatin1String("DIVISION stored"))
                ++divisions;
        }
    }
    // (The division rewrites every student: while the lists save all the
    // time it is mostly refused, as a row changed since it read them.)
    // (How many fit in the time depends on the machine: a busy one fits
    // fewer. Each workstation works one round at least.)
    EXPECT_GT(stored, 0) << "no save was stored";
    std::cout << "stored saves " << stored << ", refused " << refused << ", divisions " << divisions << ", students added "
              << added.size() << ", deleted " << deleted.size() << std::endl;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        std::cout << it.value() << " x " << it.key().toStdString() << std::endl;

    // The table: each examination number is there as often as it was at
    // the start plus the stored saves that added it, unless a stored save
    // deleted it. (A student deleted on one workstation and changed on two
    // others stays in both their lists as a new row, named in their
    // messages; when both save, the student is there twice, as the two
    // people chose.) A deletion is reported by every workstation whose save
    // held it, also when the save found the student already deleted
    // elsewhere and left it; so d reported deletions mean at least one and
    // at most d copies gone. Nobody is lost, back or there twice unbidden.
    QHash<qlonglong, int> inTable, adds, dels;
    for (const QString &k : psql(QStringLiteral("SELECT ksh FROM fb_xsxx")).split(u'\n', Qt::SkipEmptyParts))
        ++inTable[k.toLongLong()];
    for (qlonglong k = 1; k <= kFirstStudents; ++k)
        adds[k] = 1;
    for (auto it = history.cbegin(); it != history.cend(); ++it)
        for (const QString &event : it.value())
            ++(event.endsWith(QLatin1String("ADD")) ? adds : dels)[it.key()];
    int wrong = 0;
    QSet<qlonglong> numbers(inTable.keyBegin(), inTable.keyEnd());
    numbers.unite(QSet<qlonglong>(adds.keyBegin(), adds.keyEnd()));
    for (qlonglong k : numbers) {
        const int copies = inTable.value(k), a = adds.value(k), d = dels.value(k);
        const bool right = d == 0 ? copies == a : copies >= a - d && copies <= a - 1;
        if (!right && ++wrong <= 10)
            ADD_FAILURE() << "student " << k << " is stored " << copies << " times after " << a << " added (with the first ones) and " << d
                          << " deletions reported (" << history.value(k).join(QStringLiteral(", ")).toStdString() << ")";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(psql(QStringLiteral("SELECT count(*) = count(DISTINCT bh) FROM fb_xsxx")), QStringLiteral("t"));

    // Every list, read again, shows the table.
    const QString table = psql(QStringLiteral(
        "SELECT count(*) || ' ' || md5(coalesce(string_agg(concat_ws('|', bh, coalesce(ksh::text, ''), coalesce(name, ''), "
        "coalesce(sex::text, ''), coalesce(zcj::text, ''), coalesce(class::text, '')), E'\\n' ORDER BY bh), '')) FROM fb_xsxx"));
    for (const Station &s : stations) {
        if (s.role != QLatin1String("division")) {
            EXPECT_EQ(s.view, table) << s.name().toStdString();
        }
    }
}

} // namespace
