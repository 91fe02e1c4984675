// The printer configuration: the file-backed store with the legacy entries,
// the user's lpoptions file, and CUPS itself when a server was started for
// the tests (.ci/run: VARN_TEST_CUPS, VARN_TEST_CUPS_QUEUE).
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/fileprinterconfig.h"
#include "runtime/sys/profile.h"
#include "runtime/sys/registry_store.h"
#include "runtime/testing/print_servers.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/machine_delay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty text, so a test that must tell a missing file from
// an empty one asks QFile::exists instead.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Makes the folder first, since a fresh temporary home has no .cups in it. A failed open ends only
// this helper, with the failure recorded; the calling test runs on.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

struct FileStore : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<rt::FilePrinterConfig> config;
    void SetUp() override
    {
        rt::test::setRegistryFile(dir.filePath("registry.ini"));
        config = std::make_unique<rt::FilePrinterConfig>(dir.filePath("WIN.INI"));
    }
    // Runs while the temporary folder still exists: dir deletes it only when the fixture itself is
    // destroyed, after the registry file set for the test has been replaced.
    void TearDown() override { rt::test::setRegistryFile(QString()); }
    QString device() { return rt::profileString(config->winIni(), "windows", "device", "<none>"); }
};

TEST_F(FileStore, PrintersDriverAndPortComeFromThePrintersKey)
{
    // The list starts with an entry, so the check below shows that a failed call empties it and
    // does not merely leave it alone.
    QStringList names{"stale"};
    EXPECT_FALSE(config->printers(names));   // no printers key at all
    EXPECT_TRUE(names.isEmpty());

    config->addPrinter("HP LaserJet 1020", "HP LaserJet 1020", "USB001");
    config->addPrinter("Kyocera", "Kyocera FS-1020D", "LPT1:");
    // Written straight to the registry because addPrinter takes a driver and a port together. A
    // key with a driver alone must still be listed, with "" for its port.
    rt::registrySet(rt::FilePrinterConfig::printersKey() + "\\NoPort", "Printer Driver", rt::RegString, "Generic");
    ASSERT_TRUE(config->printers(names));
    EXPECT_EQ(names, (QStringList{"HP LaserJet 1020", "Kyocera", "NoPort"}));
    EXPECT_EQ(config->driver("Kyocera"), "Kyocera FS-1020D");
    EXPECT_EQ(config->port("Kyocera"), "LPT1:");
    EXPECT_EQ(config->driver("NoPort"), "Generic");
    EXPECT_EQ(config->port("NoPort"), "");
    EXPECT_EQ(config->driver("Missing"), "");
    EXPECT_EQ(config->port("Missing"), "");
}

TEST_F(FileStore, TheDefaultIsTheNameBeforeTheFirstCommaWithoutOuterBlanks)
{
    // The cut comes at the first comma and the blanks go after it: "   HP LaserJet 1020
    // ,winspool,USB001  " gives "   HP LaserJet 1020 ", then "HP LaserJet 1020". In the last entry
    // only blanks stand before the comma, so there is no default at all.
    struct Case { const char *entry; const char *name; } cases[] = {
        {"HP LaserJet 1020,winspool,USB001", "HP LaserJet 1020"},
        {"   HP LaserJet 1020 ,winspool,USB001  ", "HP LaserJet 1020"},
        {"Kyocera,", "Kyocera"},
        {"Kyocera", "Kyocera"},   // no comma: the whole entry names the printer
        {"", ""},
        {"  ,winspool,LPT1:", ""},
    };
    EXPECT_EQ(config->defaultPrinter(), "");   // no WIN.INI
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Each case overwrites the entry of the one before in the same WIN.INI; if the write
        // failed, the check after it would read the previous case's printer, hence the ASSERT.
        ASSERT_EQ(rt::setProfileString(config->winIni(), "windows", "device", QString::fromUtf8(c.entry)), 1);
        EXPECT_EQ(config->defaultPrinter(), QString::fromUtf8(c.name));
    }
}

TEST_F(FileStore, SettingTheDefaultWritesDeviceEntryThenProfileValue)
{
    config->addPrinter("Kyocera", "Kyocera FS-1020D", "LPT1:");
    config->addPrinter("HP", "HP LaserJet", "USB001");
    // Only Kyocera gets a devices entry. Its text follows the name and a comma, giving
    // "Kyocera,winspool,LPT1:"; HP is left without one to show the other form.
    config->setDevicesEntry("Kyocera", "winspool,LPT1:");

    EXPECT_EQ(config->setDefaultPrinter("Kyocera"), 1);
    EXPECT_EQ(device(), "Kyocera,winspool,LPT1:");
    QString v;
    // The choice is kept in two places, the device entry of WIN.INI and the Default value in the
    // registry, so both are read after each call, the refused one included.
    EXPECT_EQ(rt::registryGet(rt::FilePrinterConfig::profileKey(), "Default", v), 1);
    EXPECT_EQ(v, "Kyocera");
    EXPECT_EQ(config->defaultPrinter(), "Kyocera");

    // No [Devices] entry: the name and a lone comma.
    EXPECT_EQ(config->setDefaultPrinter("HP"), 1);
    EXPECT_EQ(device(), "HP,");
    EXPECT_EQ(rt::registryGet(rt::FilePrinterConfig::profileKey(), "Default", v), 1);
    EXPECT_EQ(v, "HP");

    // No name: nothing is written.
    EXPECT_EQ(config->setDefaultPrinter("  "), -1);
    EXPECT_EQ(device(), "HP,");
    EXPECT_EQ(rt::registryGet(rt::FilePrinterConfig::profileKey(), "Default", v), 1);
    EXPECT_EQ(v, "HP");
}

TEST(LpOptions, TheDefaultLineMovesAndEveryDestinationKeepsItsOptions)
{
    // The old default's line survives only if it carries options: "Default old
    // sides=two-sided-long-edge" turns into a Dest line, while a bare "Default old" disappears. A
    // Dest line of the chosen printer becomes the Default line and takes its options along. Names
    // match without regard to case and keep the spelling in the file, as VARN-PDF does, and
    // "varn-pdf/draft" is a destination of its own that is not touched.
    struct Case { const char *before; const char *printer; const char *after; } cases[] = {
        {nullptr, "varn-pdf", "Default varn-pdf\n"},
        {"", "varn-pdf", "Default varn-pdf\n"},
        {"Default old\n", "varn-pdf", "Default varn-pdf\n"},
        {"Default old sides=two-sided-long-edge\n", "varn-pdf",
         "Dest old sides=two-sided-long-edge\nDefault varn-pdf\n"},
        {"Dest varn-pdf media=A5 copies=2\nDefault old\n", "varn-pdf", "Default varn-pdf media=A5 copies=2\n"},
        {"Dest a x=1\ndefault VARN-PDF\nDest b y=2\n", "varn-pdf", "Dest a x=1\nDefault VARN-PDF\nDest b y=2\n"},
        {"Dest varn-pdf/draft media=A5\n", "varn-pdf", "Dest varn-pdf/draft media=A5\nDefault varn-pdf\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(no file)");
        // A new home for each case: with no file to start from there is no .cups folder either,
        // and writeDefault has to make it.
        QTemporaryDir dir;
        const QString file = dir.filePath(".cups/lpoptions");
        if (c.before)
            writeText(file, QString::fromUtf8(c.before));
        EXPECT_EQ(rt::CupsPrinterConfig::writeDefault(file, QString::fromUtf8(c.printer)), 1);
        EXPECT_EQ(readText(file), QString::fromUtf8(c.after));
        // Lowered because the VARN-PDF case keeps the file's capitals while the printer asked for
        // is in small letters.
        EXPECT_EQ(rt::CupsPrinterConfig::readDefault(file).toLower(), QString::fromUtf8(c.printer));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(".cups/lpoptions");
    EXPECT_EQ(rt::CupsPrinterConfig::writeDefault(file, ""), -1);
    // Blanks separate the fields of an lpoptions line, so this name would read back as a printer
    // "two" followed by an option.
    EXPECT_EQ(rt::CupsPrinterConfig::writeDefault(file, "two words"), -1);
    EXPECT_FALSE(QFile::exists(file));
    // A folder that cannot be made: nothing is written, -1.
    writeText(dir.filePath("blocked"), "a file, not a folder");
    // A plain file in the middle of the path stops the folder from being made for every user, root
    // included, which missing permissions would not do.
    EXPECT_EQ(rt::CupsPrinterConfig::writeDefault(dir.filePath("blocked/.cups/lpoptions"), "varn-pdf"), -1);
}

TEST(LpOptions, ATestProgramNeverWritesTheRealHomesDefault)
{
    // The set-up writes the chosen printer into the user's lpoptions; under
    // a test that is a home of the run's own, not the one the password
    // database names, which other test programs and the user's lp read.
    const struct passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // Both homes are compared as canonical paths, since a symbolic link could otherwise make one
    // folder look like two.
    const QString real = QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath();
    const QString file = rt::CupsPrinterConfig::userOptionsFile();
    ASSERT_FALSE(file.isEmpty());
    // The file sits two levels below the home, in .cups, so two steps up lead to it; cleanPath
    // takes them on the text alone and the file need not exist. A home that does not exist gives
    // an empty canonical path, which passes the first check below but fails the second.
    const QString home = QDir(QDir::cleanPath(file + QStringLiteral("/../.."))).canonicalPath();
    EXPECT_NE(home, real) << file.toStdString();
    EXPECT_TRUE(home.startsWith(QDir(QDir::tempPath()).canonicalPath())) << file.toStdString();
}

// ---- CUPS ---------------------------------------------------------------------

struct Cups : ::testing::Test {
    QString queue;
    QTemporaryDir home;
    void SetUp() override
    {
        // Both variables are needed. A skip in SetUp keeps the test's body from running, so queue
        // is not empty in any test that does run.
        if (qEnvironmentVariableIsEmpty("VARN_TEST_CUPS") || qEnvironmentVariableIsEmpty("VARN_TEST_CUPS_QUEUE"))
            GTEST_SKIP() << "no CUPS server for the tests (.ci/run starts one: scripts/private-cupsd)";
        queue = qEnvironmentVariable("VARN_TEST_CUPS_QUEUE");
    }
    QString lpoptions() const { return home.filePath(".cups/lpoptions"); }
    // lpstat -d as the user whose home holds that lpoptions file.
    QString lpstatDefault() const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // CUPS lets these two variables override the default of the lpoptions file, so one left
        // over from the caller's shell would hide the file being tested.
        env.remove("LPDEST");
        env.remove("PRINTER");
        p.setProcessEnvironment(env);
        p.start("lpstat", {"-d"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

TEST_F(Cups, TheQueueIsListedWithItsDriverAndPort)
{
    rt::CupsPrinterConfig config(lpoptions());
    QStringList names;
    ASSERT_TRUE(config.printers(names));
    EXPECT_TRUE(names.contains(queue)) << names.join(",").toStdString();
    EXPECT_TRUE(config.driver(queue).contains("CUPS-PDF", Qt::CaseInsensitive)) << config.driver(queue).toStdString();
    // The port of a CUPS queue is its device URI. An unknown or empty name is answered with ""
    // below.
    EXPECT_EQ(config.port(queue), "cups-pdf:/");
    EXPECT_EQ(config.driver("no-such-printer"), "");
    EXPECT_EQ(config.port("no-such-printer"), "");
    EXPECT_EQ(config.port(""), "");
}

TEST_F(Cups, SettingTheDefaultChangesOnlyTheUsersLpoptions)
{
    // lpstatDefault() removes these for its child process only; the configuration runs in this
    // one, so they are removed here too. They stay unset for the tests that follow in the same
    // run.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    rt::CupsPrinterConfig config(lpoptions());
    const QString before = lpstatDefault();
    // If the queue were the default already, finding it there after the call would prove nothing.
    EXPECT_FALSE(before.contains(queue)) << before.toStdString();
    EXPECT_EQ(config.setDefaultPrinter(""), -1);
    EXPECT_FALSE(QFile::exists(lpoptions()));

    ASSERT_EQ(config.setDefaultPrinter(queue), 1);
    // The refused call above left no file, so the whole content is known: one line for the queue,
    // without options.
    EXPECT_EQ(readText(lpoptions()), "Default " + queue + "\n");
    EXPECT_EQ(lpstatDefault(), "system default destination: " + queue);
    EXPECT_EQ(config.defaultPrinter(), queue);
    // The server's own default is untouched: another user still sees it.
    QTemporaryDir other;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty home stands for the other user. With no lpoptions file there, lpstat reports the
    // server's own default, which must read as it did before the queue was chosen.
    env.insert("HOME", other.path());
    env.remove("LPDEST");
    env.remove("PRINTER");
    p.setProcessEnvironment(env);
    p.start("lpstat", {"-d"});
    p.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), before);
}

TEST_F(Cups, AQueueRemovedIsGoneAtOnce)
{
    // The process number keeps two test programs that share one server from making, or removing,
    // each other's queue.
    const QString name = QStringLiteral("varn-second-%1").arg(QCoreApplication::applicationPid());
    rt::test::SecondQueue second(name);
    ASSERT_TRUE(second.made());
    rt::CupsPrinterConfig config(lpoptions());
    QStringList names;
    ASSERT_TRUE(config.printers(names));
    EXPECT_TRUE(names.contains(name)) << names.join(",").toStdString();
    QString reason;
    EXPECT_TRUE(config.exists(name, reason)) << reason.toStdString();
    EXPECT_EQ(reason, "");

    ASSERT_TRUE(second.remove());
    // The same object listed this queue a moment ago, so a list remembered from then would still
    // say yes; exists() has to ask the server again.
    EXPECT_FALSE(config.exists(name, reason));
    EXPECT_EQ(reason, "打印机 " + name + " 不存在");
    // A job for a queue that is gone is refused with the same reason exists() gives, and the name
    // is no longer listed, while the other queue stays usable.
    EXPECT_FALSE(config.sendPdf(name, "gone", QByteArray("%PDF-1.4\n"), QPageSize(QPageSize::A4), reason));
    EXPECT_EQ(reason, "打印机 " + name + " 不存在");
    ASSERT_TRUE(config.printers(names));
    EXPECT_FALSE(names.contains(name));
    EXPECT_TRUE(names.contains(queue));
    EXPECT_EQ(config.driver(name), "");
    EXPECT_EQ(config.defaultPaper(queue).id(), QPageSize::A4);
}

// Servers that fail: every call gives up within its bound and says why.
struct FailingServer : ::testing::Test {
    // The first bound, 1 second, is the one the tests find again in the message about no answer.
    // The bounds belong to the class and not to one object, so TearDown has to reset them or later
    // tests would run with these short ones.
    void SetUp() override { rt::CupsPrinterConfig::setBounds({1, 2}); }
    void TearDown() override { rt::CupsPrinterConfig::setBounds({}); }
    QTemporaryDir home;
};

TEST_F(FailingServer, ASilentServerHoldsEachCommandForItsBoundOnly)
{
    rt::test::SilentServer silent;
    ASSERT_FALSE(silent.path().isEmpty());
    // Declared after the server it points to, and therefore destroyed before it.
    rt::test::ServerSwitch to(silent.path());
    rt::CupsPrinterConfig config(home.filePath(".cups/lpoptions"));
    rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    QStringList names;
    EXPECT_FALSE(config.printers(names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(config.status(), rt::PrinterStatus::NoAnswer);
    EXPECT_EQ(config.problem(), "打印服务器在1秒内没有应答");
    // Silence counts as no reachable printer, just like a missing server, so the caller can offer
    // printing to a file.
    EXPECT_TRUE(config.noPrinterReachable());
    // What follows at once does not wait again: any one call that did would
    // take the whole bound.
    clock.restart();
    // The delay's window starts again together with the clock; otherwise waits for a core during
    // the first, slow call would widen the limit for the calls below.
    delay.restart();
    EXPECT_EQ(config.defaultPrinter(), "");
    EXPECT_EQ(config.driver("varn-pdf"), "");
    EXPECT_EQ(config.port("varn-pdf"), "");
    QString reason;
    EXPECT_FALSE(config.exists("varn-pdf", reason));
    // The server never said that the printer is missing, so the reason stays the lack of an answer
    // and not the text for an unknown printer.
    EXPECT_EQ(reason, "打印服务器在1秒内没有应答");
    EXPECT_FALSE(config.sendPdf("varn-pdf", "t", QByteArray("%PDF-1.4\n"), QPageSize(QPageSize::A4), reason));
    EXPECT_EQ(reason, "打印服务器在1秒内没有应答");
    // All the calls since the restart share this one limit: 1000 ms on an idle machine, growing
    // with the time the threads waited for a core to 2000 ms at most.
    EXPECT_LT(clock.elapsed(), delay.allow(1000)) << delay;
}

TEST_F(FailingServer, OneCallWaitsNoLongerThanItsBoundInAll)
{
    // The bound is the whole call's: connecting, sending and each read share
    // it, so a silent server costs the bound once, not once a step (a
    // second step's wait would make it twice the bound: the margin up to
    // that is one a busy machine cannot eat).
    rt::CupsPrinterConfig::setBounds({2, 2});
    rt::test::SilentServer silent;
    ASSERT_FALSE(silent.path().isEmpty());
    rt::test::ServerSwitch to(silent.path());
    rt::CupsPrinterConfig config(home.filePath(".cups/lpoptions"));
    const rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    QStringList names;
    EXPECT_FALSE(config.printers(names));
    EXPECT_EQ(config.status(), rt::PrinterStatus::NoAnswer);
    // Shows that the server really was waited for; a call that gave up at once would pass the
    // upper limit as well.
    EXPECT_GE(clock.elapsed(), 1900);
    // On an idle machine the limit is 2000 + 2000 = 4000 ms, which a second wait of 2 seconds
    // would reach. Waits for a core can raise the margin to 4000, and so the limit to 6000.
    EXPECT_LT(clock.elapsed(), 2000 + delay.allow(2000)) << delay;
}

TEST_F(FailingServer, WithoutAServerTheListIsEmptyAndSaysWhy)
{
    rt::test::NoServer none;
    rt::test::ServerSwitch to(none.path());
    rt::CupsPrinterConfig config(home.filePath(".cups/lpoptions"));
    QStringList names;
    EXPECT_FALSE(config.printers(names));
    // With nobody to connect to, the status differs from that of a silent server and the text
    // names no number of seconds, as nothing was waited out.
    EXPECT_EQ(config.status(), rt::PrinterStatus::NoServer);
    EXPECT_EQ(config.problem(), "没有打印服务器应答");
    EXPECT_EQ(config.defaultPrinter(), "");
    QString reason;
    EXPECT_FALSE(config.exists("varn-pdf", reason));
    EXPECT_EQ(reason, "没有打印服务器应答");
}

// The files of the tests answer "no printer is set up" for an empty store.
TEST_F(FileStore, NoPrinterIsSetUp)
{
    QStringList names;
    EXPECT_FALSE(config->printers(names));
    EXPECT_EQ(config->status(), rt::PrinterStatus::NoPrinter);
    EXPECT_EQ(config->problem(), "没有设置打印机");
    QString reason;
    // An empty store is still an answer, so the reason names the printer asked for and does not
    // repeat that none is set up.
    EXPECT_FALSE(config->exists("HP", reason));
    EXPECT_EQ(reason, "打印机 HP 不存在");
}

} // namespace

TEST(PrinterReasons, TheLibrarysWordsFollowInBracketsButNeverAWordOfSuccess)
{
    // "Success" and "OK" are dropped whatever their case, and so is a status that begins with
    // "successful-ok", however it goes on. The pattern must match from the first letter to the
    // last, so "client-error-not-possible" is kept and put in brackets.
    struct Case {
        const char *detail;
        const char *said;
    } cases[] = {
        {"Broken pipe", "连接中断了（Broken pipe）"},
        {"client-error-not-possible", "连接中断了（client-error-not-possible）"},
        {"successful-ok", "连接中断了"},
        {"successful-ok-ignored-or-substituted-attributes", "连接中断了"},
        {"Success", "连接中断了"},
        {"OK", "连接中断了"},
        {"", "连接中断了"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rt::PrinterConfig::withDetail(QStringLiteral("连接中断了"), QString::fromLatin1(c.detail)), QString::fromUtf8(c.said))
            << c.detail;
}
