// SQL statements run by the sqlite3 client into the program's own schema.
#include "runtime/dw/saveas/saveas_test_support.h"

#include <QDir>
#include <QJsonObject>

using namespace saveas_test;

TEST(SaveAsSqlInsert, TheDatabaseClientRunsTheStatementsIntoTheStudentTable)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.sql"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::SQLInsert, false), 1);
    const QByteArray bytes = bytesOf(path);
    EXPECT_TRUE(bytes.startsWith("INSERT INTO fb_xsxx (bh,name,sex,zcj,bz,chr1) VALUES (1,'张三',1,90.5,"))
        << bytes.left(120).toStdString();
    EXPECT_TRUE(bytes.contains("'O''Brien \"Bob\"'"));
    EXPECT_TRUE(bytes.contains("(3,NULL,NULL,NULL,'','2010-12-31');"));

    // SQLite runs the schema and the file; its shell would drop a CR at a
    // line end inside a text, so the library runs the file as it stands
    const QString schema = qEnvironmentVariable("VARN_SOURCE_DIR") + QStringLiteral("/db/schema.sql");
    const QString out = python(QStringLiteral("import sys, json, sqlite3\n"
                                              "db = sqlite3.connect(':memory:')\n"
                                              "db.executescript(open(sys.argv[2], encoding='utf-8').read())\n"
                                              "db.executescript(open(sys.argv[1], encoding='utf-8', newline='').read())\n"
                                              "rows = db.execute('SELECT bh, name, sex, zcj, bz, chr1, typeof(name) FROM fb_xsxx ORDER BY bh').fetchall()\n"
                                              "print(json.dumps([['' if v is None else str(v) for v in r] for r in rows], ensure_ascii=False))\n"),
                               path, {schema});
    const QList<QStringList> rows = rowsOf(out);
    ASSERT_EQ(rows.size(), 3) << out.toStdString();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(rows[r].mid(0, 6), kCells[r]) << r;
    EXPECT_EQ(rows[2][6], QStringLiteral("null")) << "null stays null";
}
