/*
 * Exercises the registry calls end to end against a real file: values are set, read, listed and
 * deleted, and each step checks the return code, 1 for done and -1 for refused or not found. The
 * fixture points the store at a registry.ini in a temporary folder, so every test starts without a
 * file. Later tests look past the calls at the file itself: they exchange it with QSettings,
 * compare its bytes after a write that ran out of room, and let two threads change it at once.
 */
#include "runtime/sys/registry_store.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Calls take keys with backslashes; the same path inside the file has '/' between its parts, which
// is why the QSettings test converts it.
const QString kBar = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn");

// The test framework builds a new fixture for each test, so dir is a new folder each time.
// TearDown runs before dir is destroyed and its folder removed, so the path is changed while the
// folder still exists.
struct RegistryTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { rt::test::setRegistryFile(dir.filePath("registry.ini")); }
    void TearDown() override { rt::test::setRegistryFile(QString()); }
};

TEST_F(RegistryTest, RoundTripOfDefaultValuesWithTypes)
{
    EXPECT_EQ(rt::registryFile(), dir.filePath("registry.ini"));
    QVariant v;
    EXPECT_EQ(rt::registryGet(kBar + "\\backcolor_bar", "", rt::RegULong, v), -1);   // nothing yet

    EXPECT_EQ(rt::registrySet(kBar + "\\backcolor_bar", "", rt::RegULong, 12632256), 1);
    // 4294967295 is the largest 32-bit unsigned number and does not fit a signed int, so the
    // variant has to be made from a uint.
    EXPECT_EQ(rt::registrySet(kBar + "\\textcolor_bar", "", rt::RegULong, QVariant::fromValue<uint>(4294967295u)), 1);
    EXPECT_EQ(rt::registrySet(kBar + "\\icos", "", rt::RegString, QStringLiteral("max")), 1);

    // rc is the expected return code; want counts only where rc is 1. The last row spells the
    // whole key in other letter cases and must find the same value.
    struct Case { QString key; rt::RegType type; int rc; QVariant want; } cases[] = {
        {kBar + "\\backcolor_bar", rt::RegULong, 1, 12632256u},
        {kBar + "\\textcolor_bar", rt::RegULong, 1, 4294967295u},
        {kBar + "\\icos", rt::RegString, 1, QStringLiteral("max")},
        {kBar + "\\icos", rt::RegULong, -1, {}},             // type mismatch
        {kBar + "\\backcolor_bar", rt::RegString, -1, {}},   // type mismatch
        {QStringLiteral("hkey_local_machine\\software\\TOLVIX\\varn\\ICOS"), rt::RegString, 1, QStringLiteral("max")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Filled beforehand, so a refused read that still wrote to its output would show.
        QVariant out = QStringLiteral("untouched");
        EXPECT_EQ(rt::registryGet(c.key, "", c.type, out), c.rc);
        if (c.rc == 1) {
            // Compared as text, so the integer type inside the variant does not matter.
            EXPECT_EQ(out.toString(), c.want.toString());
        } else {
            EXPECT_EQ(out.toString(), QStringLiteral("untouched"));
        }
    }
    // These overloads take no type argument: the type of the output variable decides what is asked
    // for, so a text read into colour at the end is refused like the mismatches above.
    QString icos;
    quint32 colour = 0;
    EXPECT_EQ(rt::registryGet(kBar + "\\icos", "", icos), 1);
    EXPECT_EQ(icos, QStringLiteral("max"));
    EXPECT_EQ(rt::registryGet(kBar + "\\backcolor_bar", "", colour), 1);
    EXPECT_EQ(colour, 12632256u);
    EXPECT_EQ(rt::registryGet(kBar + "\\icos", "", colour), -1);
}

TEST_F(RegistryTest, ValuesThatDoNotFitAreRefused)
{
    // One value below the range, one that is no number, one with a fraction, and 4294967296, one
    // more than 32 bits hold. Each must be refused, not cut down to fit.
    for (const QVariant &bad : {QVariant(-1), QVariant(QStringLiteral("abc")), QVariant(1.5), QVariant(4294967296.0)}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_EQ(rt::registrySet(kBar + "\\backcolor_bar", "", rt::RegULong, bad), -1);
    }
    EXPECT_EQ(rt::registrySet(QString(), "", rt::RegString, QStringLiteral("x")), -1);
}

TEST_F(RegistryTest, NamedValuesKeysAndDelete)
{
    const QString printers = QStringLiteral("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers");
    // Two values go under the first printer key and one under the second, so the listing below
    // also shows that a key with several values is named once.
    EXPECT_EQ(rt::registrySet(printers + "\\HP LaserJet", "Printer Driver", rt::RegString, QStringLiteral("HP PCL")), 1);
    EXPECT_EQ(rt::registrySet(printers + "\\HP LaserJet", "Port", rt::RegString, QStringLiteral("LPT1:")), 1);
    EXPECT_EQ(rt::registrySet(printers + "\\PDF", "Port", rt::RegString, QStringLiteral("FILE:")), 1);
    QStringList names;
    EXPECT_EQ(rt::registryKeys(printers, names), 1);
    // Sorted first, so the test does not depend on the order in which the keys are listed.
    names.sort();
    EXPECT_EQ(names, (QStringList{"HP LaserJet", "PDF"}));
    EXPECT_EQ(rt::registryKeys(printers + "\\Missing", names), -1);

    QString port;
    // Both the key and the value name are given in lower case here.
    EXPECT_EQ(rt::registryGet(printers + "\\hp laserjet", "port", port), 1);
    EXPECT_EQ(port, QStringLiteral("LPT1:"));
    // The value named "Default" is not the default value.
    EXPECT_EQ(rt::registryGet(printers + "\\HP LaserJet", "", port), -1);

    EXPECT_EQ(rt::registryDelete(printers + "\\HP LaserJet", "Port"), 1);
    EXPECT_EQ(rt::registryGet(printers + "\\HP LaserJet", "Port", port), -1);
    // Deleting the same value again finds nothing, while the other value of that key stays
    // readable.
    EXPECT_EQ(rt::registryDelete(printers + "\\HP LaserJet", "Port"), -1);
    EXPECT_EQ(rt::registryGet(printers + "\\HP LaserJet", "Printer Driver", port), 1);

    // An empty name deletes the key with everything under it.
    EXPECT_EQ(rt::registrySet(kBar + "\\icos", "", rt::RegString, QStringLiteral("min")), 1);
    EXPECT_EQ(rt::registryDelete(kBar + "\\icos", ""), 1);
    QVariant v;
    EXPECT_EQ(rt::registryGet(kBar + "\\icos", "", rt::RegString, v), -1);
    EXPECT_EQ(rt::registryDelete(kBar + "\\icos", ""), -1);
    // This key holds no value of its own, only subkeys; deleting it must succeed and take them
    // along.
    EXPECT_EQ(rt::registryDelete(printers, ""), 1);
    EXPECT_EQ(rt::registryKeys(printers, names), -1);
}

// The file is the program's own writing, in the layout Qt's settings class
// reads and writes: a file of an earlier version reads on, and the settings
// class reads what the program writes, names and values of every kind.
TEST_F(RegistryTest, TheFileReadsBothWaysWithQtsSettings)
{
    // The texts hold what INI syntax gives a meaning to: separators, quotes, a backslash, blanks
    // at both ends, a leading '@', a tab and a line break.
    struct Value {
        QString key, name, value;
    } values[] = {
        {kBar + "\\icos", "", QStringLiteral("max")},
        {kBar + "\\printer", "file", QStringLiteral("/home/教务处/成绩 单, 2026; a=b \"x\" \\y")},
        {kBar + "\\printer", "Printer Driver", QStringLiteral(" 前后有空格 ")},
        {QStringLiteral("HKEY_CURRENT_USER\\General\\项目 (x86)"), "@at%", QStringLiteral("@开头\t制表\n换行")},
    };
    // Written by Qt's settings class, read by the program.
    {
        // The inner block ends Qt's object, and sync() has written the file, before registryGet
        // reads it.
        QSettings qt(rt::registryFile(), QSettings::IniFormat);
        // In the file an empty value name is spelled "@default" and a string carries the prefix
        // "sz:", so the text max is stored as sz:max.
        for (const Value &v : values)
            qt.setValue(QString(v.key).replace(u'\\', u'/') + u'/' + (v.name.isEmpty() ? QStringLiteral("@default") : v.name),
                        QStringLiteral("sz:") + v.value);
        qt.sync();
        ASSERT_EQ(qt.status(), QSettings::NoError);
    }
    for (const Value &v : values) {
        SCOPED_TRACE(v.value.toStdString());
        QString got;
        EXPECT_EQ(rt::registryGet(v.key, v.name, got), 1);
        EXPECT_EQ(got, v.value);
    }
    // Written by the program, read by Qt's settings class.
    QFile::remove(rt::registryFile());
    // The file Qt wrote has just been removed, so these writes build a new one. ASSERT stops the
    // test here, as the reads below rest on every write.
    for (const Value &v : values)
        ASSERT_EQ(rt::registrySet(v.key, v.name, rt::RegString, v.value), 1);
    QSettings qt(rt::registryFile(), QSettings::IniFormat);
    for (const Value &v : values) {
        SCOPED_TRACE(v.value.toStdString());
        const QString key = QString(v.key).replace(u'\\', u'/') + u'/' + (v.name.isEmpty() ? QStringLiteral("@default") : v.name);
        EXPECT_EQ(qt.value(key).toString(), QStringLiteral("sz:") + v.value);
        QString got;
        EXPECT_EQ(rt::registryGet(v.key, v.name, got), 1);
        EXPECT_EQ(got, v.value);
    }
}

// A registry file of some kilobytes on a disk with a few left: the new file
// does not fit, the change is refused, and every key of the file before it
// is still there (Qt's own safe save answered success with an empty file).
TEST_F(RegistryTest, AChangeThatDoesNotFitOnTheDiskKeepsTheFileBeforeIt)
{
    // With 0 bytes left there is no room at all; with 4096 a write can begin but not end.
    for (qint64 free : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(free);
        rt::test::FullDisk disk;
        if (!disk.available())
            GTEST_SKIP() << disk.skipReason().toStdString();
        // Replaces the path the fixture set, so the store works on the small disk in this test.
        rt::test::setRegistryFile(disk.path(QStringLiteral("registry.ini")));
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(rt::registrySet(kBar + QStringLiteral("\\key%1").arg(i), "", rt::RegString, QStringLiteral("值%1").arg(i)), 1);
        QFile f(rt::registryFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // Makes sure the earlier file is large enough for a loss to be seen.
        ASSERT_GT(before.size(), 2048);
        // The room is taken only now, after the first 60 keys are written.
        disk.leave(free);
        // 3000 characters of three UTF-8 bytes each make 9000 bytes, more than either amount left.
        EXPECT_EQ(rt::registrySet(kBar + "\\last folder", "", rt::RegString, QString(3000, u'长')), -1);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
        QString got;
        EXPECT_EQ(rt::registryGet(kBar + "\\key59", "", got), 1);
        EXPECT_EQ(got, QStringLiteral("值59"));
        // Hidden files are listed too, so a temporary file left by the failed write would be
        // found. The .filler entry is taken out before the comparison.
        QStringList left = QDir(QFileInfo(rt::registryFile()).path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("registry.ini")});
    }
}

// Two copies of the program change the file at the same time (here two
// threads): each change reads, changes and writes the whole file, and none
// is lost.
TEST_F(RegistryTest, TwoChangesAtOnceAreBothKept)
{
    // Return codes are not looked at in the threads; a lost write shows in the checks after them.
    // The ranges 0 to 39 and 100 to 139 do not overlap, so neither thread overwrites a key of the
    // other.
    auto writeMany = [](int from) {
        for (int i = from; i < from + 40; ++i)
            rt::registrySet(kBar + QStringLiteral("\\k%1").arg(i), "", rt::RegULong, i);
    };
    std::thread a(writeMany, 0), b(writeMany, 100);
    // Both threads must end before the reads, and a std::thread destroyed without a join ends the
    // program.
    a.join();
    b.join();
    // The first and the last key of each range.
    for (int i : {0, 39, 100, 139}) {
        quint32 got = 0;
        EXPECT_EQ(rt::registryGet(kBar + QStringLiteral("\\k%1").arg(i), "", got), 1) << i;
        EXPECT_EQ(got, quint32(i));
    }
    QStringList names;
    ASSERT_EQ(rt::registryKeys(kBar, names), 1);
    // 40 keys from each thread; one lost change would make it fewer.
    EXPECT_EQ(names.size(), 80);
}

} // namespace
