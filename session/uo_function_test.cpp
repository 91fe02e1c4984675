/*
 * Checks uo_function through its public methods, comparing the results with values worked out by
 * hand or by Qt's own Base64 encoder. Tests that replace the clock, the program directory, the SQL
 * hooks or the server-date query put these back at their end, because later tests share the same
 * process. The window tests use a fixture that swaps the window hooks for lambdas over a map of
 * geometries, so no real window is needed.
 */
#include "session/uo_function.h"

#include "runtime/core/error.h"
#include "runtime/core/strings.h"
#include "runtime/core/window_hooks.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "session/session.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs f and answers the number of the rt::RuntimeError it throws, or 0 when it returns normally;
// an exception of another type passes through to the test.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const rt::RuntimeError &e) {
        return e.number();
    }
    return 0;
}

TEST(uo_function, ReplaceEveryOccurrence)
{
    uo_function fun;
    struct Case { QString s, find, with; bool exact; QString want; } cases[] = {
        {"aXbxc", "x", "y", false, "aybyc"},
        {"aXbxc", "x", "y", true, "aXbyc"},
        {"aa", "a", "aa", true, "aaaa"},              // inserted text is not searched again
        {"abab", "ab", "abab", false, "abababab"},
        {"Hello HELLO hello", "hello", "bye", false, "bye bye bye"},
        {"ABCabc", "b", "xx", false, "AxxCaxxc"},      // case outside the spans is kept
        {"中文abc中文", "文", "X", true, "中Xabc中X"},
        {"中文", "文", "", true, "中"},
        {"abc", "z", "y", false, "abc"},
        {"abc", "", "y", false, "abc"},                // empty search text: unchanged
        {"", "a", "b", true, ""},
        {"a.b.c", ".", "..", true, "a..b..c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.s + " / " + c.find + " -> " + c.with).toStdString());
        EXPECT_EQ(fun.f_replace(c.s, c.find, c.with, c.exact), c.want);
    }
    EXPECT_EQ(fun.f_replace("aXbxc", "x", "y"), QStringLiteral("aybyc"));   // absent flag: case-insensitive
}

TEST(uo_function, EncodeIsStandardBase64WithoutPadding)
{
    uo_function fun;
    const QString texts[] = {"", "a", "ab", "abc", "abcd", "admin", "中文", "密码123", "~!@#$%^&*()_+{}|:<>?",
                             QString::fromUtf8("\xC3\xBF\xC3\xBE"), "一二三四五六七八九十"};
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        const QByteArray bytes = rt::toAnsi(t);
        const QString encoded = fun.f_encode(t);
        // Qt's encoder is the reference, applied to the same ANSI bytes that f_encode works on.
        EXPECT_EQ(encoded, QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals)));
        EXPECT_FALSE(encoded.endsWith('='));
        // A remainder of one byte adds two characters and two bytes add three: "abcd" has 4 bytes,
        // so 1 * 4 + 2 = 6 characters.
        EXPECT_EQ(encoded.size(), bytes.size() / 3 * 4 + (bytes.size() % 3 ? bytes.size() % 3 + 1 : 0));
        EXPECT_EQ(fun.f_decode(encoded), t);
        EXPECT_EQ(fun.f_decode(QString::fromLatin1(bytes.toBase64())), t);   // with its "="
    }
}

TEST(uo_function, DecodeEdges)
{
    uo_function fun;
    EXPECT_EQ(fun.f_decode(""), QString());
    // Only padding: the length falls to 0 after stripping, so no group is decoded.
    EXPECT_EQ(fun.f_decode("===="), QString());
    EXPECT_EQ(fun.f_decode("YWJj=="), QStringLiteral("abc"));
    EXPECT_EQ(fun.f_decode("AAAA"), QString());                 // zero bytes are never produced
    // The values 0, 4, 5 and 2 give the bytes 0, 65 and 66.
    EXPECT_EQ(fun.f_decode("AEFC"), QStringLiteral("AB"));       // 0x00 'A' 'B': the zero is skipped
    // A line break counts as a value 0 and shifts the groups after it.
    EXPECT_EQ(fun.f_decode("YWJj"), QStringLiteral("abc"));
    // The line break has no decmap entry, so the values are 24, 22, 0 and 9 and the bytes come out
    // as 97, 96 and 9.
    EXPECT_EQ(fun.f_decode("YW\nJ"), QStringLiteral("a`\t"));
    // A character outside ASCII: the table index error, which takes the
    // system-error path.
    EXPECT_EQ(errorOf([&] { fun.f_decode(QStringLiteral("中文")); }), rt::ErrArrayBounds);
    EXPECT_EQ(errorOf([&] { fun.f_decode(QStringLiteral("YWJj\u00e9")); }), rt::ErrArrayBounds);
}

TEST(uo_function, EncryptIsTheDigitTransform)
{
    uo_function fun;
    // Each result is the shifted byte codes, the byte count in at least two digits, then one digit
    // per code for its length: "a" gives 98, 01 and 2.
    struct Case { QString s, want; } cases[] = {
        {"", ""},
        {"abc", "10010110203333"},
        {"中", "2162100233"},                // bytes 0xD6 0xD0, each plus 2
        {"a", "98012"},
        {"0123456789", "58596061626364656667" "10" "2222222222"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s.toStdString());
        EXPECT_EQ(fun.f_encrypt(c.s), c.want);
    }
    // 100 bytes: every code + 100 has three digits; the count takes three.
    const QString hundred(100, 'a');
    const QString e = fun.f_encrypt(hundred);
    // 'a' is 97, and 97 + 100 = 197, so each of the hundred codes has the length digit 3.
    EXPECT_EQ(e, QString("197").repeated(100) + "100" + QString("3").repeated(100));
    EXPECT_EQ(fun.f_encrypt(hundred), e);   // the same on every call
}

TEST(uo_function, ReadImagesReadsTheWholeFileInBlocks)
{
    uo_function fun;
    QTemporaryDir dir;
    // The sizes sit on and just past the block limit of 32765 bytes: 65530 is exactly two blocks,
    // 65531 needs a third.
    for (int size : {0, 1, 32765, 32766, 65530, 65531, 100000}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        // Adding i / 32765 moves the pattern on by one in each block, so a block read twice or in
        // the wrong order would show.
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 31 + i / 32765) & 0xFF);
        const QString file = dir.filePath(QString::number(size) + ".gif");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        EXPECT_EQ(fun.f_read_images(file), data);
    }
    EXPECT_TRUE(fun.f_read_images(dir.filePath("missing.gif")).isEmpty());
}

// Keeps a geometry per object address in place of real windows; move writes x and y, resize writes
// w and h, so a test reads back exactly what the methods asked for.
struct WindowFake : ::testing::Test {
    struct Geometry { long x = -1, y = -1, w = 0, h = 0; };
    std::map<const rt::Object *, Geometry> windows;
    rt::WindowHooks saved;
    void SetUp() override
    {
        saved = rt::windowHooks();
        rt::test::setScreenSize(QSize(1024, 768));
        auto &h = rt::windowHooks();
        h.width = [this](const rt::Object *o) { return windows[o].w; };
        h.height = [this](const rt::Object *o) { return windows[o].h; };
        h.move = [this](rt::Object *o, long x, long y) { windows[o].x = x, windows[o].y = y; };
        h.resize = [this](rt::Object *o, long w, long hh) { windows[o].w = w, windows[o].h = hh; };
        h.pixelsToUnitsX = [](long px) { return px * 32 / 7; };   // 1024 px: 4681 units
        h.pixelsToUnitsY = [](long px) { return px * 4; };        // 768 px: 3072 units
    }
    void TearDown() override
    {
        // The installed lambdas hold this, so they must be gone before the fixture is destroyed.
        rt::windowHooks() = saved;
        rt::test::resetSysHooks();
    }
};

TEST_F(WindowFake, MoveToCenterDropsTheHalfTowardZero)
{
    uo_function fun;
    rt::Object small, large;
    windows[&small] = {0, 0, 2194, 1436};
    // Larger than the screen in both directions, so the offsets turn negative, where dropping the
    // half differs from rounding down (-117 for x).
    windows[&large] = {0, 0, 4914, 3100};
    fun.f_movetocenter(&small);
    EXPECT_EQ(windows[&small].x, (4681 - 2194) / 2);   // 1243.5 -> 1243
    EXPECT_EQ(windows[&small].y, (3072 - 1436) / 2);
    fun.f_movetocenter(&large);
    EXPECT_EQ(windows[&large].x, -116);   // -116.5 -> -116
    EXPECT_EQ(windows[&large].y, -14);
    EXPECT_EQ(errorOf([&] { fun.f_movetocenter(nullptr); }), rt::ErrNullObject);
}

TEST_F(WindowFake, MaxWindowTakesTheScreenFromOneOne)
{
    uo_function fun;
    rt::Object w;
    // The start values differ from the expected ones in all four fields, so a call that did
    // nothing would fail.
    windows[&w] = {100, 100, 500, 400};
    fun.f_maxwindow(&w);
    EXPECT_EQ(windows[&w].x, 1);
    EXPECT_EQ(windows[&w].y, 1);
    EXPECT_EQ(windows[&w].w, 4681);
    EXPECT_EQ(windows[&w].h, 3072);
    EXPECT_EQ(errorOf([&] { fun.f_maxwindow(nullptr); }), rt::ErrNullObject);
}

TEST(uo_function, PathHasNoTrailingSeparator)
{
    uo_function fun;
    rt::test::setProgramDir("/opt/Varn/");
    EXPECT_EQ(fun.f_path(), QStringLiteral("/opt/Varn"));
    rt::test::resetSysHooks();
    EXPECT_FALSE(fun.f_path().endsWith('/'));
    EXPECT_FALSE(fun.f_path().isEmpty());
}

TEST(uo_function, ServerDateAsksTheDatabaseWhenOneIsSet)
{
    uo_function fun;
    const QDateTime local(QDate(2024, 9, 1), QTime(8, 0));
    // With the clock pinned, no query set and sqlca not connected, f_getserverdate falls back to
    // the local time.
    rt::test::setNow(local);
    EXPECT_EQ(fun.f_getserverdate(), local);
    // Three seconds later than the pinned clock, so the answer shows which source was used.
    const QDateTime server(QDate(2024, 9, 1), QTime(8, 0, 3));
    uo_function::setServerDateQuery([&] { return server; });
    EXPECT_EQ(fun.f_getserverdate(), server);
    uo_function::setServerDateQuery([] { return QDateTime(); });   // the statement failed
    EXPECT_FALSE(fun.f_getserverdate().isValid());
    // A null function empties the shared query; left in place, it would answer for every
    // uo_function created later in the process.
    uo_function::setServerDateQuery(nullptr);
    rt::test::releaseClock();
}

TEST(uo_function, ServerDateComesFromTheConnectedDatabase)
{
    uo_function fun;
    rt::test::setSqlInMemory(true);
    sqlca.DBMS = QStringLiteral("ODBC");
    sqlca.DBParm = QStringLiteral("ConnectString='DSN=varn;UID=dba;PWD=sql'");
    ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
    const QDateTime server = fun.f_getserverdate();
    ASSERT_TRUE(server.isValid());
    // The engine's clock, in local time: a zone apart would be a quarter of
    // an hour at least; a minute is a margin a busy machine cannot eat.
    EXPECT_LE(qAbs(server.secsTo(QDateTime::currentDateTime())), 60);
    // Makes the statement fail while sqlca stays connected, which must give the null answer and
    // not the local-time fallback.
    rt::test::failNextSql(QStringLiteral("CURRENT_TIMESTAMP"), 1, QStringLiteral("no"));
    EXPECT_FALSE(fun.f_getserverdate().isValid());
    sqlca.disconnect();
    rt::test::resetSqlHooks();
}

TEST(uo_function, CopyFileHonoursTheFlag)
{
    uo_function fun;
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &b) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    // Answers a marker text for a file that cannot be opened, which keeps a missing file apart
    // from an empty one.
    auto read = [&](const QString &name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    write("from.txt", "new");
    write("to.txt", "old");
    EXPECT_FALSE(fun.f_copyfile(dir.filePath("from.txt"), dir.filePath("to.txt"), true));
    EXPECT_EQ(read("to.txt"), QByteArray("old"));
    EXPECT_TRUE(fun.f_copyfile(dir.filePath("from.txt"), dir.filePath("to.txt"), false));
    EXPECT_EQ(read("to.txt"), QByteArray("new"));
    // The flag refuses only an existing target; a fresh one is copied.
    EXPECT_TRUE(fun.f_copyfile(dir.filePath("from.txt"), dir.filePath("fresh.txt"), true));
    EXPECT_EQ(read("fresh.txt"), QByteArray("new"));
    EXPECT_FALSE(fun.f_copyfile(dir.filePath("missing.txt"), dir.filePath("x.txt"), false));
    // A failed copy must not leave an empty target behind.
    EXPECT_EQ(read("x.txt"), QByteArray("<none>"));
}

TEST(uo_function, SystemHelpersAnswerSomething)
{
    uo_function fun;
    EXPECT_FALSE(fun.f_computername().isEmpty());
    const QString sys = fun.f_getsystemdirectory();
    EXPECT_FALSE(sys.isEmpty());
    // f_getsystemdirectory answers null for a longer path, so 255 is the upper limit.
    EXPECT_LE(rt::len(sys), 255);
    fun.f_playsound("ding.wav");   // no sound, no error
}

} // namespace
