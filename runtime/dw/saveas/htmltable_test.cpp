// HTML tables as an HTML parser reads them.
#include "runtime/dw/saveas/saveas_test_support.h"

using namespace saveas_test;

// The saved file is read by two outside programs: xmllint checks it and turns it into XHTML, then
// a Python script prints the table as JSON, which is compared with the expected cells.
TEST(SaveAsHtml, AnHtmlParserReadsEveryCellEscapedAndTheTableSettings)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.html"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::HTMLTable, true), 1);
    // the document parses without a complaint
    const rt::test::ProgramRun lint = rt::test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path}, {}, 30000);
    // Checked before the exit code, so a program that could not be run shows up as that and not as
    // a lint result.
    ASSERT_TRUE(lint.started && lint.error.isEmpty()) << lint.error.toStdString();
    EXPECT_EQ(lint.exitCode, 0);
    EXPECT_EQ(lint.errorOutput, QByteArray());
    // xmllint's reading, as XHTML, read by Python's XML parser
    const QString xhtml = dir.filePath(QStringLiteral("list.xhtml"));
    {
        // The inner block closes the file at its end, so the bytes are on disk before Python opens
        // it.
        QFile out(xhtml);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(run(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--xmlout"), path}).toUtf8());
    }
    // The script prints one flat array: the three table settings first, then one array of cell
    // texts for each tr.
    const QString cells = python(QStringLiteral("import sys, json, xml.etree.ElementTree as ET\n"
                                                "t = ET.parse(sys.argv[1]).getroot().find('.//table')\n"
                                                "print(json.dumps([t.get('border'), t.get('cellpadding'), t.get('cellspacing')]"
                                                " + [[''.join(c.itertext()) for c in r] for r in t.iter('tr')], ensure_ascii=False))\n"),
                                 xhtml);
    const QJsonArray a = QJsonDocument::fromJson(cells.toUtf8()).array();
    // Three settings, one heading row and three data rows.
    ASSERT_EQ(a.size(), 3 + 1 + 3) << cells.toStdString();
    EXPECT_EQ(a[0].toString(), QStringLiteral("1"));
    EXPECT_EQ(a[1].toString(), QStringLiteral("2"));
    EXPECT_EQ(a[2].toString(), QStringLiteral("0"));
    QList<QStringList> expected = kCells;
    expected.prepend(kHeadings);
    // The settings are skipped, so rowsOf gets nothing but the row arrays.
    QJsonArray rows;
    for (int i = 3; i < a.size(); ++i)
        rows.append(a[i]);
    EXPECT_EQ(rowsOf(QString::fromUtf8(QJsonDocument(rows).toJson())), expected);
    const QByteArray bytes = bytesOf(path);
    // The raw bytes are searched because a parser gives the same cell text for a bare quote and
    // for &quot;, so the comparison above cannot tell them apart.
    EXPECT_TRUE(bytes.contains("&quot;好&quot;;再见 &amp; &lt;b&gt;")) << "every text escaped";
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\">"));
}
