/*
 * Checks the column types of a DataWindow from the type text to the stored value, its printed form
 * and its sort order. The tests are mostly tables: a row holds an input and the answer wanted, and
 * a loop runs the rows through the function under test, so a new case is usually one more row.
 * Number reading and code page length are instead measured against Qt's own conversions. No test
 * leaves state behind for another, so their order does not matter.
 */
#include "runtime/dw/data/coltype.h"

#include "runtime/core/value.h"

#include <QRandomGenerator>
#include <QStringEncoder>

#include <cstring>

#include <gtest/gtest.h>

using namespace rt::dw;

namespace {

// One assignment to a column. The expected value counts only in rows whose result is Ok, which is
// why refused rows leave it as {}.
struct ConvCase {
    // Read with ColType::fromText(), which takes an unknown text for char(0); a misspelt type here
    // would quietly test a text column without a limit.
    const char *type;
    // The C++ type of the literal matters as much as its value: 2.5 arrives as a double, 40000 as
    // an int, true as a bool, and a string literal as text to be parsed.
    QVariant in;
    Conv result;
    QVariant out;   // expected value when Ok (invalid = expect null)
};

} // namespace

// Sends each text through parse() and, where it is accepted, back through text(). The way back
// gives lower case, so "CHAR(255)" returns as "char(255)". The refused rows cover a size on a type
// that takes none, a size that is no number, an unknown name and a missing bracket.
TEST(ColumnType, ParsesTypeTextsAndWritesThemBack)
{
    const struct {
        const char *text;
        bool ok;
        ColKind kind;
        int size;
        const char *back;
    } cases[] = {
        {"char(30)", true, ColKind::Char, 30, "char(30)"},
        {"CHAR(255)", true, ColKind::Char, 255, "char(255)"},
        {"long", true, ColKind::Long, 0, "long"},
        {"ulong", true, ColKind::ULong, 0, "ulong"},
        {"int", true, ColKind::Int, 0, "int"},
        {"decimal(2)", true, ColKind::Decimal, 2, "decimal(2)"},
        {"number", true, ColKind::Number, 0, "number"},
        {"real", true, ColKind::Real, 0, "real"},
        {"date", true, ColKind::Date, 0, "date"},
        {"datetime", true, ColKind::DateTime, 0, "datetime"},
        {"time", true, ColKind::Time, 0, "time"},
        {"timestamp", true, ColKind::Timestamp, 0, "timestamp"},
        {"long(3)", false, ColKind::Char, 0, ""},
        {"char(x)", false, ColKind::Char, 0, ""},
        {"varchar(3)", false, ColKind::Char, 0, ""},
        {"char(3", false, ColKind::Char, 0, ""},
    };
    for (const auto &c : cases) {
        ColType t;
        EXPECT_EQ(ColType::parse(QString::fromUtf8(c.text), t), c.ok) << c.text;
        // The columns after `ok` are only fillers in a refused row, so they are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.size, c.size) << c.text;
        EXPECT_EQ(t.text(), QString::fromLatin1(c.back));
    }
}

// The two ways of asking cover different texts: isIntegerType() also knows "uint" and "integer",
// which parse() does not list as column types. The kind is therefore compared only where parse()
// accepts the text, and there both must agree.
TEST(ColumnType, IntegerTypesByTextAndByKind)
{
    const struct {
        const char *text;
        bool integer;
    } cases[] = {
        {"long", true},      {"ULONG", true},    {"int", true},       {" uint ", true},    {"Integer", true},
        {"decimal(0)", false}, {"number", false}, {"real", false},    {"char(10)", false}, {"longtext", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isIntegerType(QString::fromUtf8(c.text)), c.integer);
        ColType t;
        if (ColType::parse(QString::fromUtf8(c.text), t)) {
            EXPECT_EQ(isIntegerKind(t.kind), c.integer);
            EXPECT_EQ(t.isInteger(), c.integer);
        }
    }
}

// Each row is one assignment through the three-argument convertValue(). An Ok row without an
// expected value wants null, as for an empty text in a long column; Bad and TooLong rows check the
// answer alone.
TEST(ColumnType, ConvertsAssignedValuesOrRefusesThem)
{
    // Whole-number ranges differ by type: 40000 is too much for int while long takes 100000, and
    // 3000000000 is too much for long while ulong takes 4294967295. Halves round away from zero,
    // so 2.5 gives 3 and -2.5 gives -3. The row from 1.005 to 1.01 needs care in the rounding,
    // because the nearest double lies a little below 1.005 and times 100 gives 100.49999999999999.
    const ConvCase cases[] = {
        // char(n) counts bytes of the code page: a Chinese character is two
        {"char(4)", QString::fromUtf8("张三"), Conv::Ok, QString::fromUtf8("张三")},
        {"char(3)", QString::fromUtf8("张三"), Conv::TooLong, {}},
        {"char(3)", QStringLiteral("abcd"), Conv::TooLong, {}},
        {"char(0)", QString(500, u'x'), Conv::Ok, QString(500, u'x')},
        {"char(10)", 158.5, Conv::Ok, QStringLiteral("158.5")},
        {"char(10)", QDate(2024, 3, 1), Conv::Ok, QStringLiteral("2024-03-01")},
        // whole numbers: texts must be numbers, ranges are checked
        {"long", QStringLiteral("42"), Conv::Ok, QVariant::fromValue<qlonglong>(42)},
        {"long", QStringLiteral(" -7 "), Conv::Ok, QVariant::fromValue<qlonglong>(-7)},
        {"long", QStringLiteral("12a"), Conv::Bad, {}},
        {"long", QStringLiteral("!"), Conv::Bad, {}},
        {"long", QStringLiteral(""), Conv::Ok, {}},
        {"long", 2.5, Conv::Ok, QVariant::fromValue<qlonglong>(3)},
        {"long", 3000000000.0, Conv::Bad, {}},
        {"int", 40000, Conv::Bad, {}},
        {"ulong", -1, Conv::Bad, {}},
        {"ulong", 4294967295.0, Conv::Ok, QVariant::fromValue<qlonglong>(4294967295LL)},
        {"long", true, Conv::Ok, QVariant::fromValue<qlonglong>(1)},
        // decimals round to their scale on every assignment
        {"decimal(2)", 1.005, Conv::Ok, 1.01},
        {"decimal(2)", QStringLiteral("89.456"), Conv::Ok, 89.46},
        {"decimal(0)", -2.5, Conv::Ok, -3.0},
        {"number", QStringLiteral("1e3"), Conv::Ok, 1000.0},
        {"number", QStringLiteral("1e"), Conv::Bad, {}},
        {"number", QDate(2024, 1, 1), Conv::Bad, {}},
        // dates and times from text
        {"date", QStringLiteral("2024-02-29"), Conv::Ok, QDate(2024, 2, 29)},
        {"date", QStringLiteral("2024/3/5"), Conv::Ok, QDate(2024, 3, 5)},
        {"date", QStringLiteral("20240305"), Conv::Ok, QDate(2024, 3, 5)},
        {"date", QStringLiteral("2023-02-29"), Conv::Bad, {}},
        {"date", QStringLiteral("yesterday"), Conv::Bad, {}},
        {"datetime", QStringLiteral("2024-03-05 08:09:10"), Conv::Ok, QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))},
        {"datetime", QDate(2024, 3, 5), Conv::Ok, QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"time", QStringLiteral("23:59"), Conv::Ok, QTime(23, 59)},
        {"time", QStringLiteral("24:00:00"), Conv::Bad, {}},
        // as an input method types them: full-width digits and separators
        {"date", QString::fromUtf8("１９９０－０１－０２"), Conv::Ok, QDate(1990, 1, 2)},
        {"date", QString::fromUtf8("１９９０／１／２"), Conv::Ok, QDate(1990, 1, 2)},
        {"date", QString::fromUtf8("１９９００１０２"), Conv::Ok, QDate(1990, 1, 2)},
        {"date", QString::fromUtf8("１９９０－０２－３０"), Conv::Bad, {}},
        {"datetime", QString::fromUtf8("１９９０－０１－０２　０８：０９"), Conv::Ok, QDateTime(QDate(1990, 1, 2), QTime(8, 9))},
        {"time", QString::fromUtf8("２３：５９"), Conv::Ok, QTime(23, 59)},
        // numbers typed the other ways a person types them: refused, never
        // wrapped or cut
        {"long", QStringLiteral("99999999999"), Conv::Bad, {}},
        {"long", QStringLiteral("+5"), Conv::Ok, QVariant::fromValue<qlonglong>(5)},
        {"long", QStringLiteral("1e5"), Conv::Ok, QVariant::fromValue<qlonglong>(100000)},
        {"long", QString::fromUtf8("８５％"), Conv::Bad, {}},
        {"long", QString::fromUtf8("１，０００"), Conv::Bad, {}},
        {"long", QString::fromUtf8("８Ａ"), Conv::Bad, {}},
        {"long", QString::fromUtf8("　８５　"), Conv::Ok, QVariant::fromValue<qlonglong>(85)},
        {"decimal(2)", QString::fromUtf8("－０"), Conv::Ok, 0.0},
        {"decimal(2)", QString::fromUtf8("８５．５"), Conv::Ok, 85.5},
        {"decimal(2)", QString::fromUtf8("85。5"), Conv::Bad, {}},
        // null stays null, typed
        {"long", QVariant(), Conv::Ok, {}},
        {"char(5)", rt::nullString(), Conv::Ok, {}},
    };
    for (const auto &c : cases) {
        const ColType t = ColType::fromText(QString::fromUtf8(c.type));
        // A non-null text as the starting value shows up a conversion that answers Ok without
        // writing its result: the null rows would find a value, the others a wrong one.
        QVariant out = QStringLiteral("untouched");
        const Conv r = convertValue(t, c.in, out);
        const std::string what = std::string(c.type) + " <- " + c.in.toString().toStdString();
        // Compared as int so that a failure prints 0, 1 or 2 for Ok, Bad or TooLong.
        EXPECT_EQ(int(r), int(c.result)) << what;
        if (r != Conv::Ok)
            continue;
        // The type needs its own check because QVariant compares numbers across types: a long
        // column left holding the double 42.0 would still equal the expected qlonglong 42.
        EXPECT_EQ(out.metaType(), t.storageType()) << what;
        if (!c.out.isValid())
            EXPECT_TRUE(rt::isNull(out)) << what;
        else
            EXPECT_EQ(out, c.out) << what << " gave " << out.toString().toStdString();
    }
}

// A number read from text is the double the whole text denotes, rounded
// once, sign of zero included: the same bits as the locale-free reading of
// the text, for texts as typed and for many decimals of every length.
TEST(ColumnType, ReadsNumbersToTheNearestDouble)
{
    // Forms picked by hand for their edges. 9999999999999999 lies above 2^53, where doubles are
    // two apart, so it must read as 10000000000000000; 1e400 is beyond the range of a double; the
    // last few are no numbers at all.
    QStringList texts = {QStringLiteral("0"), QStringLiteral("-0"), QStringLiteral("0.000"), QStringLiteral("-0.0"),
                         QStringLiteral("+5"), QStringLiteral("5."), QStringLiteral(".5"), QStringLiteral("-.25"),
                         QStringLiteral("0.1"), QStringLiteral("0.3"), QStringLiteral("89.99"), QStringLiteral("100.00"),
                         QStringLiteral("20240001"), QStringLiteral("999999999999999"), QStringLiteral("9999999999999999"),
                         QStringLiteral("0.000000000000001"), QStringLiteral("0.0000000000000001"), QStringLiteral("1234567.891011"),
                         QStringLiteral("12345678901234567890"), QStringLiteral("00000000000000000012.5"), QStringLiteral("1e3"),
                         QStringLiteral("-2.5E-3"), QStringLiteral("1e400"), QStringLiteral("1e-400"), QStringLiteral(" 7.25 "),
                         QStringLiteral("1.2.3"), QStringLiteral("--1"), QStringLiteral("."), QStringLiteral("")};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator rnd(42);
    for (int k = 0; k < 20000; ++k) {
        QString s = rnd.bounded(4) == 0 ? QStringLiteral("-") : QString();
        // Up to 11 digits before the point and, when there is a point, 1 to 10 after it, because
        // the loop below runs to `fraction` inclusive. The longest text has 21 digits, more than a
        // double can hold exactly.
        const int whole = int(rnd.bounded(12)), fraction = int(rnd.bounded(10));
        for (int i = 0; i < whole; ++i)
            s += QChar(u'0' + rnd.bounded(10));
        // Without whole digits a fraction is forced, so a text is never empty or a lone minus
        // sign.
        if (fraction > 0 || whole == 0) {
            s += u'.';
            for (int i = 0; i <= fraction; ++i)
                s += QChar(u'0' + rnd.bounded(10));
        }
        texts << s;
    }
    for (const QString &text : texts) {
        bool ok = false;
        const double expected = text.trimmed().toDouble(&ok);
        double got = 12345;
        const bool read = parseNumber(text, got);
        // What Qt refuses, or reads as infinity, parseNumber() must refuse too.
        if (!ok || !std::isfinite(expected)) {
            EXPECT_FALSE(read) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << text.toStdString();
        // Compared bit by bit, since == takes 0.0 and -0.0 for equal and would miss a lost sign in
        // "-0".
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text.toStdString() << ": " << got << " for " << expected;
    }
    // typed with an input method: full-width digits, signs, point and blanks
    // read as their plain forms
    for (const QString &wide : {QStringLiteral("１２．５"), QStringLiteral("－０"), QStringLiteral("\u3000７\u3000"), QStringLiteral("＋３"),
                                QStringLiteral("１２a"), QStringLiteral("０．０００")}) {
        // Builds the plain twin by code point, so "１２．５" becomes "12.5". Characters outside the
        // mapping, such as the letter in "１２a", stay as they are.
        QString plain = wide;
        for (QChar &c : plain) {
            const char16_t u = c.unicode();
            c = u >= 0xFF10 && u <= 0xFF19 ? QChar(char16_t(u'0' + (u - 0xFF10)))
                : u == 0xFF0B            ? QChar(u'+')
                : u == 0xFF0D            ? QChar(u'-')
                : u == 0xFF0E            ? QChar(u'.')
                : u == 0x3000            ? QChar(u' ')
                                         : c;
        }
        // Two different starting values, so that answering true without writing a result cannot
        // pass for agreement.
        double fromWide = 12345, fromPlain = 54321;
        const bool read = parseNumber(wide, fromWide);
        EXPECT_EQ(read, parseNumber(plain, fromPlain)) << wide.toStdString();
        if (read)
            EXPECT_EQ(std::memcmp(&fromWide, &fromPlain, sizeof fromWide), 0) << wide.toStdString();
    }
}

// The byte length of char(n) checks is the length of the text in the code
// page: every character of the basic plane, pairs and lone surrogates.
TEST(ColumnType, CodePageLengthIsTheEncodedLength)
{
    QStringEncoder enc("GB18030");
    for (int u = 0; u < 0x10000; ++u) {
        // Surrogates are no characters on their own; a pair and a lone one are tried further down.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        // The letter in front takes one byte, so the wanted length is one more than the
        // character's own: 3 for "a张".
        const QString s = QStringLiteral("a") + QChar(char16_t(u));
        // Stops at the first mismatch; otherwise one mistake in the length rule could report tens
        // of thousands of characters.
        ASSERT_EQ(codePageLength(s), int(QByteArray(enc.encode(s)).size())) << "U+" << std::hex << u;
    }
    // The emoji is a surrogate pair of four bytes in GB18030, so the first text has 2 + 2 + 4 + 2
    // = 10 bytes though it holds five UTF-16 units.
    for (const QString &s : {QString::fromUtf8("张三\xF0\x9F\x98\x80李"), QString(QChar(0xD800)) + QStringLiteral("x"), QString(),
                             QStringLiteral("第一中学 No.1")})
        EXPECT_EQ(codePageLength(s), int(QByteArray(enc.encode(s)).size())) << s.toStdString();
}

// The scale of a decimal column does not pad the text: 158.5 stays "158.5" under decimal(2), and
// 90.0 loses its point altogether.
TEST(ColumnType, PlainTextOfValues)
{
    EXPECT_EQ(plainText(ColType::fromText("decimal(2)"), 158.5), QStringLiteral("158.5"));
    EXPECT_EQ(plainText(ColType::fromText("decimal(2)"), 90.0), QStringLiteral("90"));
    EXPECT_EQ(plainText(ColType::fromText("long"), QVariant::fromValue<qlonglong>(-12)), QStringLiteral("-12"));
    EXPECT_EQ(plainText(ColType::fromText("date"), QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(plainText(ColType::fromText("datetime"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
              QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(plainText(ColType::fromText("time"), QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    // isNull() and not isEmpty(): a null value must stay distinguishable from an empty text.
    EXPECT_TRUE(plainText(ColType::fromText("long"), rt::null<qlonglong>()).isNull());
}

TEST(ColumnType, OrdersNullFirstAndTextInCodePageOrder)
{
    const ColType text = ColType::fromText("char(10)");
    // 张 (zhang) sorts after 李 (li) in the code page, although its code
    // point is lower
    EXPECT_LT(compareValues(text, QString::fromUtf8("李"), QString::fromUtf8("张")), 0);
    // Shows that the plain QString order is the opposite one, so the expectation above cannot be
    // met by comparing code points.
    EXPECT_LT(QString::fromUtf8("张").compare(QString::fromUtf8("李")), 0);
    EXPECT_LT(compareValues(text, rt::nullString(), QStringLiteral("a")), 0);
    EXPECT_EQ(compareValues(text, rt::nullString(), rt::nullString()), 0);
    const ColType num = ColType::fromText("decimal(1)");
    // As texts "10" would come before "9.5"; the order has to follow the numbers.
    EXPECT_GT(compareValues(num, 10.0, 9.5), 0);
    // Null sorts below a negative number too, so it is not being treated as zero.
    EXPECT_LT(compareValues(num, rt::null<double>(), -100.0), 0);
}
