// The registry stand-in's file text: what is written reads back the same,
// at the edges of its escapes.
#include "runtime/sys/registryfile.h"

#include <gtest/gtest.h>

namespace {

// Names that end in an escape (past Latin-1 it is %UXXXX, the last six
// bytes of the name), and values whose control character is written as an
// escape just before a character that would be read into it (a hex digit
// after \xNN, an octal digit after \0).
TEST(RegistryFile, EscapesAtTheEndOfANameAndBeforeADigitReadBackTheSame)
{
    const QMap<QString, QString> values{
        {QStringLiteral("打印/项目"), QStringLiteral("末尾是汉字的名字")},
        {QStringLiteral("HKEY_CURRENT_USER/设置/名"), QStringLiteral("x")},
        {QStringLiteral("a/café"), QStringLiteral("Latin-1 at the end")},
        {QStringLiteral("a/百分号%"), QStringLiteral("y")},
        {QStringLiteral("b/控制1"), QStringLiteral("\x01") + QStringLiteral("A")},
        {QStringLiteral("b/控制2"), QStringLiteral("\x1f") + QStringLiteral("f0")},
        {QStringLiteral("b/控制3"), QStringLiteral("\x01\x02") + QStringLiteral("9")},
        {QStringLiteral("b/零1"), QString(QChar(0)) + QStringLiteral("7")},
        {QStringLiteral("b/零2"), QString(QChar(0)) + QStringLiteral("a")},
        {QStringLiteral("b/零3"), QStringLiteral("尾") + QString(QChar(0))},
        {QStringLiteral("b/制表"), QStringLiteral("\tA\x7f") + QStringLiteral("B")},
    };
    const QByteArray text = rt::RegistryFile::text(values);
    const QMap<QString, QString> back = rt::RegistryFile::parse(text);
    EXPECT_EQ(back.keys(), values.keys()) << text.toStdString();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(back.value(it.key()), it.value()) << text.toStdString();
    }
}

} // namespace
