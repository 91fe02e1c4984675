#include "runtime/core/strings.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/profile.h"
#include "runtime/testing/sys_hooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct ProfileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const QString kIni = QStringLiteral(
    "; varn\r\n"
    "[other]\r\n"
    "DBMS=elsewhere\r\n"
    "[option]\r\n"
    "DBMS=网络 \r\n"
    "ServerName=school-db\r\n"
    ";LogPass=commented\r\n"
    "LogPass=\r\n"
    "Comment = 中文 值\r\n");

TEST_F(ProfileTest, ReadsAGbkFileWithDefaults)
{
    write("varn.ini", rt::toAnsi(kIni));
    const QString file = path("varn.ini");
    struct Case { QString section, key, def, want; } cases[] = {
        {"option", "DBMS", "单机", "网络 "},           // value untrimmed
        {"option", "ServerName", "none", "school-db"},
        {"option", "LogPass", "none", ""},             // present but empty
        {"option", "Logid", "none", "none"},           // missing key
        {"option", "dbms", "单机", "单机"},            // keys are exact
        {"option", "Comment", "", " 中文 值"},
        {"other", "DBMS", "单机", "elsewhere"},
        {"missing", "DBMS", "单机", "单机"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.section + "/" + c.key).toStdString());
        EXPECT_EQ(rt::profileString(file, c.section, c.key, c.def), c.want);
    }
    EXPECT_EQ(rt::profileString(path("absent.ini"), "option", "DBMS", "单机"), QStringLiteral("单机"));
}

TEST_F(ProfileTest, ReadsUtf8AndUtf16Files)
{
    write("bom.ini", "\xEF\xBB\xBF" + kIni.toUtf8());
    write("utf8.ini", kIni.toUtf8());
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    write("utf16le.ini", QByteArray("\xFF\xFE") + QByteArray(le.encode(kIni)));
    write("utf16be.ini", QByteArray("\xFE\xFF") + QByteArray(be.encode(kIni)));
    for (const char *name : {"bom.ini", "utf8.ini", "utf16le.ini", "utf16be.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rt::profileString(path(name), "option", "DBMS", "单机"), QStringLiteral("网络 "));
        EXPECT_TRUE(rt::profileReadError(path(name)).isEmpty());
    }
    // Written back in its own encoding.
    EXPECT_EQ(rt::setProfileString(path("utf16le.ini"), "option", "Logid", "sa"), 1);
    const QByteArray bytes = read("utf16le.ini");
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_TRUE(bytes.contains(QByteArray(le.encode(QStringLiteral("Logid=sa\r\n")))));
    EXPECT_EQ(rt::profileString(path("utf16le.ini"), "option", "ServerName", ""), QStringLiteral("school-db"));

    // No file: no error (defaults apply); a file that cannot be read: its reason.
    EXPECT_TRUE(rt::profileReadError(path("absent.ini")).isEmpty());
    EXPECT_FALSE(rt::profileReadError(dir.path()).isEmpty());
}

TEST_F(ProfileTest, SetProfileStringKeepsTheRestAndTheEncoding)
{
    write("win.ini", rt::toAnsi(kIni));
    const QString file = path("win.ini");
    EXPECT_EQ(rt::setProfileString(file, "option", "ServerName", "新服务器"), 1);
    EXPECT_EQ(rt::setProfileString(file, "option", "Logid", "sa"), 1);
    EXPECT_EQ(rt::setProfileString(file, "windows", "device", "HP LaserJet,"), 1);
    EXPECT_EQ(rt::profileString(file, "option", "ServerName", ""), QStringLiteral("新服务器"));
    EXPECT_EQ(rt::profileString(file, "option", "Logid", ""), QStringLiteral("sa"));
    EXPECT_EQ(rt::profileString(file, "option", "DBMS", ""), QStringLiteral("网络 "));
    EXPECT_EQ(rt::profileString(file, "other", "DBMS", ""), QStringLiteral("elsewhere"));
    EXPECT_EQ(rt::profileString(file, "windows", "device", ""), QStringLiteral("HP LaserJet,"));
    const QByteArray bytes = read("win.ini");
    EXPECT_TRUE(bytes.contains(rt::toAnsi(QStringLiteral("新服务器"))));   // still GBK
    EXPECT_TRUE(bytes.contains(";LogPass=commented\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n"));

    // A new file is created.
    EXPECT_EQ(rt::setProfileString(path("new.ini"), "Devices", "Fake", "winspool,FILE:"), 1);
    EXPECT_EQ(rt::profileString(path("new.ini"), "Devices", "Fake", ""), QStringLiteral("winspool,FILE:"));
    EXPECT_EQ(rt::setProfileString(path("no/such/dir.ini"), "a", "b", "c"), -1);
}

// Two copies of the program set keys of one INI file at once (here two
// threads, each call on its own): every call reads, changes and writes the
// whole file, and every key set is there at the end.
TEST_F(ProfileTest, TwoWritersAtOnceKeepEveryKey)
{
    const QString file = path("varn.ini");
    write("varn.ini", kIni.toUtf8());
    std::atomic<int> failed{0};
    auto setMany = [&](const QString &section) {
        for (int i = 0; i < 60; ++i)
            if (rt::setProfileString(file, section, QStringLiteral("key%1").arg(i), QStringLiteral("值%1").arg(i)) != 1)
                ++failed;
    };
    std::thread a(setMany, QStringLiteral("option")), b(setMany, QStringLiteral("第二"));
    a.join();
    b.join();
    EXPECT_EQ(failed, 0);
    for (const QString &section : {QStringLiteral("option"), QStringLiteral("第二")})
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(rt::profileString(file, section, QStringLiteral("key%1").arg(i), QStringLiteral("<missing>")),
                      QStringLiteral("值%1").arg(i))
                << section.toStdString() << " key" << i;
    EXPECT_EQ(rt::profileString(file, QStringLiteral("option"), QStringLiteral("ServerName"), {}), QStringLiteral("school-db"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("varn.ini")});
}

// One of the two programs of the test below: sets its keys, each call
// answering 1.
TEST(ProfileChild, SetKeys)
{
    const QString file = qEnvironmentVariable("VARN_TEST_INI_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "only run by the test below, as a program of its own";
    const QString section = qEnvironmentVariable("VARN_TEST_INI_SECTION");
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(rt::setProfileString(file, section, QStringLiteral("key%1").arg(i), QStringLiteral("值%1").arg(i)), 1) << i;
}

// The same with two programs of their own.
TEST_F(ProfileTest, TwoProgramsAtOnceKeepEveryKey)
{
    const QString file = path("varn.ini");
    write("varn.ini", kIni.toUtf8());
    const QStringList sections{QStringLiteral("option"), QStringLiteral("第二")};
    std::vector<std::unique_ptr<QProcess>> programs;
    for (const QString &section : sections) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARN_TEST_INI_FILE"), file);
        env.insert(QStringLiteral("VARN_TEST_INI_SECTION"), section);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProfileChild.SetKeys")});
        ASSERT_TRUE(p->waitForStarted(60000)) << p->errorString().toStdString();
        programs.push_back(std::move(p));
    }
    for (auto &p : programs) {
        // Bounded only against a hang: each program ends when its work does.
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    for (const QString &section : sections)
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(rt::profileString(file, section, QStringLiteral("key%1").arg(i), QStringLiteral("<missing>")),
                      QStringLiteral("值%1").arg(i))
                << section.toStdString() << " key" << i;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("varn.ini")});
}

} // namespace

// The other program of the test below: another copy of the program on a
// slow disk, holding the file's change for a while between its read and its
// write.
TEST(ProfileChild, SlowChange)
{
    const QString file = qEnvironmentVariable("VARN_TEST_INI_SLOW");
    if (file.isEmpty())
        GTEST_SKIP() << "only run by the test below, as a program of its own";
    const rt::ChangeLock lock(file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray read = in.readAll();
    in.close();
    QFile held(file + QStringLiteral(".held"));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.close();
    std::this_thread::sleep_for(std::chrono::seconds(7));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(read + "[slow]\r\nkey=written\r\n");
}

// A key set while another program holds the file's change longer than a
// moment is set after that program's change, not lost under it.
TEST_F(ProfileTest, KeySetWhileAnotherProgramIsSlowIsKept)
{
    const QString file = path("varn.ini");
    write("varn.ini", kIni.toUtf8());
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARN_TEST_INI_SLOW"), file);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProfileChild.SlowChange")});
    ASSERT_TRUE(other.waitForStarted(60000)) << other.errorString().toStdString();
    while (!QFile::exists(file + QStringLiteral(".held")) && other.state() != QProcess::NotRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".held"))) << other.readAll().toStdString();
    EXPECT_EQ(rt::setProfileString(file, QStringLiteral("option"), QStringLiteral("Mine"), QStringLiteral("值")), 1);
    ASSERT_TRUE(other.waitForFinished(300000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    EXPECT_EQ(rt::profileString(file, QStringLiteral("slow"), QStringLiteral("key"), QStringLiteral("<missing>")), QStringLiteral("written"));
    EXPECT_EQ(rt::profileString(file, QStringLiteral("option"), QStringLiteral("Mine"), QStringLiteral("<missing>")), QStringLiteral("值"));
}

// A lock left by a change that was killed, whose process number the system
// has since given to another copy of this program (one that holds nothing):
// the lock file names a live program of the right name, but nobody holds
// it, so the change takes it at once instead of waiting out the bound and
// telling the user to end the innocent copy.
TEST_F(ProfileTest, ALeftLockWhoseNumberAnotherCopyNowHasIsTakenAtOnce)
{
    write(QStringLiteral("varn.ini"), kIni.toUtf8());
    const QString lock = path(QStringLiteral("varn.ini.lock"));
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // (this very test program stands for the copy that got the number)
        f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                + QSysInfo::machineHostName().toUtf8() + '\n');
        f.close();
        // left a while ago, not a lock another change is just taking
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    }
    rt::test::setChangeLockBound(3000);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(rt::setProfileString(path(QStringLiteral("varn.ini")), QStringLiteral("option"), QStringLiteral("LogId"), QStringLiteral("dba")), 1);
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(read(QStringLiteral("varn.ini")).contains("LogId=dba"));
    EXPECT_FALSE(QFile::exists(lock));
    rt::test::setChangeLockBound(0);
}
