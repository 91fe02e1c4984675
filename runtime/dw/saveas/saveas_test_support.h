#pragma once
// What the SaveAs tests share: a small student list with the values that
// trouble file formats (Chinese text, quotes, semicolons, tabs, line
// breaks, nulls, decimals, dates, a hidden column), and the outside
// programs that read the files back.

#include "runtime/dw/datastore.h"
#include "runtime/dw/saveas/saveas.h"
#include "runtime/sql/program_run_test_support.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace saveas_test {

// update="fb_xsxx": the columns are the student table's, the date goes to
// chr1; lxdh is on the layout but hidden.
inline const char *const kList = R"(release 8;
datawindow(units=0 processing=1 )
header(height=72 )
detail(height=76 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=bh dbname="fb_xsxx.bh" )
 column=(type=char(30) update=yes updatewhereclause=yes name=name dbname="fb_xsxx.name" )
 column=(type=long update=yes updatewhereclause=yes name=sex dbname="fb_xsxx.sex" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=zcj dbname="fb_xsxx.zcj" )
 column=(type=char(200) update=yes updatewhereclause=yes name=bz dbname="fb_xsxx.bz" )
 column=(type=date update=yes updatewhereclause=yes name=born dbname="fb_xsxx.chr1" )
 column=(type=char(30) update=yes updatewhereclause=yes name=lxdh dbname="fb_xsxx.lxdh" )
 update="fb_xsxx" )
text(band=header text="编号" name=bh_t x="5" y="4" height="64" width="150" )
text(band=header text="姓名" name=name_t x="160" y="4" height="64" width="300" )
text(band=header text="性别" name=sex_t x="465" y="4" height="64" width="120" )
text(band=header text="总分" name=zcj_t x="590" y="4" height="64" width="200" )
text(band=header text="备注" name=bz_t x="795" y="4" height="64" width="600" )
text(band=header text="出生" name=born_t x="1400" y="4" height="64" width="300" )
text(band=header text="电话" name=lxdh_t x="1705" y="4" height="64" width="300" visible="0" )
column(band=detail id=1 name=bh x="5" y="4" height="64" width="150" )
column(band=detail id=2 name=name x="160" y="4" height="64" width="300" )
column(band=detail id=3 name=sex x="465" y="4" height="64" width="120" )
column(band=detail id=4 name=zcj x="590" y="4" height="64" width="200" )
column(band=detail id=5 name=bz x="795" y="4" height="64" width="600" )
column(band=detail id=6 name=born x="1400" y="4" height="64" width="300" )
column(band=detail id=7 name=lxdh x="1705" y="4" height="64" width="300" visible="0" )
htmltable(border="1" cellpadding="2" cellspacing="0" generatecss="no" nowrap="yes" )
)";

// The headings of the written columns and the cells of the three rows as
// text (null = empty), in column order; the hidden lxdh is never written.
inline const QStringList kHeadings{"编号", "姓名", "性别", "总分", "备注", "出生"};
inline const QList<QStringList> kCells{
    {"1", "张三", "1", "90.5", "他说\"好\";再见 & <b>", "2008-01-02"},
    {"2", "O'Brien \"Bob\"", "0", "-12.25", "a\tb\r\nc", ""},
    {"3", "", "", "", "", "2010-12-31"},
};
inline const QStringList kSecrets{"secret-1", "secret-2", "secret-3"};

struct List {
    rt::DataStore ds;
    List()
    {
        QString err;
        EXPECT_EQ(ds.create(QString::fromUtf8(kList), &err), 1) << err.toStdString();
        const QVariant null;
        const QVariant rows[3][7] = {
            {1, QStringLiteral("张三"), 1, 90.5, QStringLiteral("他说\"好\";再见 & <b>"), QDate(2008, 1, 2), kSecrets[0]},
            {2, QStringLiteral("O'Brien \"Bob\""), 0, -12.25, QStringLiteral("a\tb\r\nc"), null, kSecrets[1]},
            {3, null, null, null, QStringLiteral(""), QDate(2010, 12, 31), kSecrets[2]},
        };
        for (const auto &row : rows) {
            const long r = ds.insertRow(0);
            for (int c = 0; c < 7; ++c)
                if (!row[c].isNull())
                    ds.setItem(r, c + 1, row[c]);
        }
        ds.resetUpdate();
    }
};

// Runs an outside program; its standard output as UTF-8 text.
inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    const rt::test::ProgramRun p = rt::test::runProgram(program, args, {}, 60000);
    if (!p.started || !p.error.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " did not finish: " << p.error.toStdString();
        return QString();
    }
    if (exitCode)
        *exitCode = p.exitCode;
    else
        EXPECT_EQ(p.exitCode, 0) << program.toStdString() << ": " << p.errorOutput.toStdString();
    return QString::fromUtf8(p.output);
}

// A Python script over the file; the script prints one JSON document.
inline QString python(const QString &script, const QString &path, const QStringList &more = {})
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, path} + more);
}

// A JSON list of lists of strings, as the scripts print it.
inline QList<QStringList> rowsOf(const QString &json)
{
    QList<QStringList> rows;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    EXPECT_TRUE(doc.isArray()) << json.toStdString();
    for (const QJsonValue &r : doc.array()) {
        QStringList cells;
        for (const QJsonValue &c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

// Python's csv module reading a text file: rows of cells.
inline QList<QStringList> csvCells(const QString &path, const QString &delimiter)
{
    return rowsOf(python(QStringLiteral("import sys, csv, json\n"
                                        "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2])), ensure_ascii=False))\n"),
                         path, {delimiter}));
}

// The spreadsheet program's reading of a file: ssconvert turns it into
// CSV, which Python's csv module reads. The program takes the file's text
// bytes for `bytesAs` (it knows no GBK there), so each text is turned back
// into those bytes and read as GBK.
inline QList<QStringList> spreadsheetCells(const QString &path, const QString &bytesAs)
{
    const QString csv = path + QStringLiteral(".csv");
    QFile::remove(csv);
    run(QStringLiteral("ssconvert"), {path, csv});
    return rowsOf(python(QStringLiteral("import sys, csv, json\n"
                                        "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                                        "    rows = [[c.encode('%1').decode('gbk') for c in r] for r in csv.reader(f)]\n"
                                        "print(json.dumps(rows, ensure_ascii=False))\n")
                             .arg(bytesAs),
                         csv));
}

// The cells of the fixture with line breaks as one blank, as the line-based
// formats write them.
inline QList<QStringList> oneLineCells()
{
    QList<QStringList> rows = kCells;
    for (QStringList &r : rows)
        for (QString &c : r)
            c = rt::dw::oneLine(c);
    return rows;
}

// The bytes of a file.
inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace saveas_test
