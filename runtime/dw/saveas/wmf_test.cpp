// Metafiles of the first page, as a metafile reader draws them.
#include "runtime/dw/saveas/saveas_test_support.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace saveas_test;

namespace {

// The texts wmf2svg draws: the bytes of its <text> elements, read as GBK
// (the reader hands the metafile's bytes through), entities resolved.
QStringList drawnTexts(const QString &path, QByteArray *svg = nullptr)
{
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("wmf2svg"), {path}, {}, 30000);
    EXPECT_TRUE(p.started && p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.exitCode, 0) << p.errorOutput.toStdString();
    const QByteArray out = p.output;
    if (svg)
        *svg = out;
    QStringList texts;
    // Matches only elements whose content has no nested tag; the captured text still has its
    // entities.
    static const QRegularExpression element(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    QStringDecoder gbk("GB18030");
    const QString all = gbk.decode(out);
    for (auto it = element.globalMatch(all); it.hasNext();) {
        QString t = it.next().captured(1).trimmed();
        // The ampersand is resolved last. Done first, a drawn "&lt;", which stands in the SVG as
        // "&amp;lt;", would end up as "<".
        t.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"));
        t.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        texts << t;
    }
    return texts;
}

} // namespace

TEST(SaveAsWmf, TheMetafileReaderDrawsTheTextsAndLinesOfTheFirstPage)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.wmf"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::WMF, false), 1);
    const QByteArray bytes = bytesOf(path);
    // The placeable header takes 22 bytes and the metafile header 18, so a longer file has at
    // least some record bytes, and the fixed offsets read below lie inside it.
    ASSERT_GT(bytes.size(), 40);
    EXPECT_EQ(bytes.left(4), QByteArray("\xD7\xCD\xC6\x9A", 4)) << "placeable metafile";
    quint16 sum = 0;
    // Recomputes the XOR of the first ten words and compares it with the eleventh, at bytes 20 and
    // 21.
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8));
    EXPECT_EQ(sum, quint16(uchar(bytes[20]) | (uchar(bytes[21]) << 8))) << "header checksum";

    QByteArray svg;
    const QStringList texts = drawnTexts(path, &svg);
    for (const QString &h : kHeadings)
        EXPECT_TRUE(texts.contains(h)) << h.toStdString();
    for (const char *v : {"张三", "90.5", "-12.25", "O'Brien \"Bob\""})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(v))) << v;
    EXPECT_FALSE(texts.contains(QStringLiteral("电话"))) << "the hidden column's header";
    // Searches the whole SVG rather than the extracted texts, so a hidden value would be noticed
    // outside a text element too.
    EXPECT_FALSE(svg.contains("secret")) << "the hidden column's values";
    EXPECT_TRUE(svg.contains("<line")) << "the grid's lines";
}

TEST(SaveAsWmf, OnlyTheFirstPageIsDrawn)
{
    List l;
    // The new rows follow the three of the fixture and are numbered 1000 to 1299, so 1000 is the
    // fourth row and belongs on the first page, while 1299 is the last of 303.
    for (int i = 0; i < 300; ++i) {
        const long r = l.ds.insertRow(0);
        l.ds.setItem(r, "bh", 1000 + i);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wmf"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::WMF, false), 1);
    const QStringList texts = drawnTexts(path);
    EXPECT_TRUE(texts.contains(QStringLiteral("1000")));
    EXPECT_FALSE(texts.contains(QStringLiteral("1299"))) << "the last row lies on a later page";
}
