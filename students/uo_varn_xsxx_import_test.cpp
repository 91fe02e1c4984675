// Importing students: tab-separated text and dBASE files in the column
// order of the student list, the count or the reason reported to the user,
// nothing added when a file is refused, and the imported students stored
// with the next save.
#include "students/students_test_support.h"

#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/testing/class_list_files.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/messagebox.h"

#include <QDate>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace students::test;

namespace {

const QString kDialogTitle = QStringLiteral("选择要导入的文件");
const QString kDialogFilter = QStringLiteral("文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF");
const QString kRefused = QStringLiteral("数据导入失败，没有导入任何学生!!!\n");

// The 24 fields of one student in the list's column order.
QStringList fields(const QString &ksh, const QString &name, const QString &sex, const QString &zcj, const QStringList &cj,
                   const QStringList &tj, const QString &byxx, const QString &bz, const QString &bh)
{
    QStringList f{ksh, name, sex, zcj};
    f << cj << tj << byxx << QStringLiteral("江城路1号") << QStringLiteral("12345678") << QStringLiteral("王父") << bz
      << QStringLiteral("2024001") << bh << QString() << QString() << QString();
    return f;
}

// One dBASE III field: name, type ('C' or 'N'), width, decimals.
struct DbfField {
    const char *name;
    char type;
    int width;
    int decimals;
};

// The student fields as a dBASE III file keeps them.
const DbfField kStudentFields[] = {
    {"KSH", 'N', 10, 0},    {"NAME", 'C', 30, 0},   {"SEX", 'N', 1, 0},     {"ZCJ", 'N', 8, 2},     {"CJ1", 'N', 6, 2},
    {"CJ2", 'N', 6, 2},     {"CJ3", 'N', 6, 2},     {"CJ4", 'N', 6, 2},     {"CJ5", 'N', 6, 2},     {"TJ1", 'N', 4, 0},
    {"TJ2", 'N', 4, 0},     {"TJ3", 'N', 4, 0},     {"TJ4", 'N', 4, 0},     {"TJ5", 'N', 4, 0},     {"BYXX", 'C', 100, 0},
    {"LXDZ", 'C', 100, 0},  {"LXDH", 'C', 30, 0},   {"LXR", 'C', 30, 0},    {"BZ", 'C', 200, 0},    {"XUEHAO", 'N', 10, 0},
    {"BH", 'N', 10, 0},     {"ZDBJ", 'N', 4, 0},    {"FZBH", 'N', 4, 0},    {"CLASS", 'N', 4, 0},
};

// A dBASE III file in the GBK code page (language byte 0x4D): records are
// the field texts; a record whose first text is "*" is marked deleted.
QByteArray dbaseFile(const std::vector<QStringList> &records,
                     const std::vector<DbfField> &defs = std::vector<DbfField>(std::begin(kStudentFields), std::end(kStudentFields)))
{
    const int nFields = int(std::size(defs));
    int recordSize = 1;
    for (const DbfField &f : defs)
        recordSize += f.width;
    const int headerSize = 32 + 32 * nFields + 1;
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = char(124);   // 2024
    out[2] = 5;
    out[3] = 17;
    const quint32 count = quint32(records.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((count >> (8 * i)) & 0xff);
    out[8] = char(headerSize & 0xff);
    out[9] = char(headerSize >> 8);
    out[10] = char(recordSize & 0xff);
    out[11] = char(recordSize >> 8);
    out[29] = 0x4D;
    for (const DbfField &f : defs) {
        QByteArray d(32, '\0');
        const QByteArray name(f.name);
        for (int i = 0; i < name.size(); ++i)
            d[i] = name[i];
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        out += d;
    }
    out += char(0x0D);
    for (QStringList rec : records) {
        const bool deleted = !rec.isEmpty() && rec.first() == QLatin1String("*");
        if (deleted)
            rec.removeFirst();
        out += deleted ? '*' : ' ';
        for (int i = 0; i < nFields; ++i) {
            const DbfField &f = defs[i];
            QByteArray v = rt::toAnsi(rec.value(i));
            v.truncate(f.width);
            const QByteArray pad(f.width - v.size(), ' ');
            out += f.type == 'N' ? pad + v : v + pad;
        }
    }
    out += char(0x1A);
    return out;
}

class StudentImport : public StudentsTest {
protected:
    void SetUp() override
    {
        StudentsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        setSubjects({"语文", "数学", "英语", "物理", "化学"});
        setConditions({"户口", "<自定义>", "<自定义>", "<自定义>", "<自定义>"});
        addCode(1, QStringLiteral("户口"), 1, QStringLiteral("城镇"));
        addCode(2, QStringLiteral("户口"), 2, QStringLiteral("农村"));
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Tab-separated lines in the ANSI code page, CRLF line ends.
    QString writeText(const QString &name, const std::vector<QStringList> &lines)
    {
        QString text;
        for (const QStringList &l : lines)
            text += l.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
        return write(name, rt::toAnsi(text));
    }
    // Imports a file as a person does: the file tool, 导入数据, the file in
    // the dialog. Answers the message shown.
    QString importByMenu(const QString &path)
    {
        rt::test::choosePopupItem(QStringLiteral("m_import"));
        rt::test::answerFileDialog(path);
        rt::test::answerMessageBox(1);
        const size_t before = rt::test::messageBoxes().size();
        rt::test::clickAt(list->p_files, QPoint(100, 40));
        return rt::test::messageBoxes().size() > before ? rt::test::messageBoxes().back().text : QString();
    }
    // One stored student as the sqlite3 client shows it.
    QString storedRow(long bh) const
    {
        return client(QStringLiteral("SELECT ksh, name, sex, zcj, cj1, cj2, cj5, tj1, byxx, lxdh, bz, xuehao, zdbj FROM fb_xsxx "
                                     "WHERE bh = %1")
                          .arg(bh));
    }

    QTemporaryDir dir;
};

TEST_F(StudentImport, TextFilesAppendStudentsInTheListsColumnOrder)
{
    addStudents(2);
    openList();
    // bh values of the file collide with the stored ones; the save numbers anew.
    const QString path = writeText(QStringLiteral("新生.TXT"),
                                   {fields("2001", "张三", "1", "285.5", {"80", "75", "", "60.5", "70"}, {"2", "", "", "", ""},
                                           "第一中学", "", "1"),
                                    fields("2002", "李四", "0", "", {"90.25", "", "", "", "88"}, {"1", "", "", "", ""}, "实验学校",
                                           "转学", "2")});
    EXPECT_EQ(importByMenu(path), QStringLiteral("成功导入 2 名学生!!!"));
    ASSERT_EQ(rt::test::fileDialogs().size(), 1u);
    const rt::test::FileDialogRecord &dlg = rt::test::fileDialogs().front();
    EXPECT_FALSE(dlg.save);
    EXPECT_EQ(dlg.title, kDialogTitle);
    EXPECT_EQ(dlg.ext, QStringLiteral("TXT"));
    EXPECT_EQ(dlg.filter, kDialogFilter);

    ASSERT_EQ(list->dw_1->rowCount(), 4);
    EXPECT_EQ(names(), (QStringList{"学生1", "学生2", "张三", "李四"}));
    EXPECT_EQ(list->dw_1->getItemNumber(3, "cj4"), 60.5);
    EXPECT_TRUE(rt::isNull(list->dw_1->getItem(3, "cj3")));
    EXPECT_EQ(list->dw_1->getItem(4, "sex").toLongLong(), 0);
    EXPECT_TRUE(rt::isNull(list->dw_1->getItem(4, "zcj"))) << "the total is not recalculated";
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2")) << "nothing is stored before the save";

    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_save"));
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:张三 4:李四"));
    EXPECT_EQ(storedRow(3), QStringLiteral("2001|张三|1|285.5|80|75|70|2|第一中学|12345678||2024001|<null>"));
    EXPECT_EQ(storedRow(4), QStringLiteral("2002|李四|0|<null>|90.25|<null>|88|1|实验学校|12345678|转学|2024001|<null>"));
}

TEST_F(StudentImport, DbaseFilesAppendTheirRecordsInFieldOrder)
{
    openList();
    const QByteArray bytes = dbaseFile({
        fields("3001", "王五", "1", "150", {"50", "50", "50", "", ""}, {"1", "", "", "", ""}, "第二中学", "", "7"),
        QStringList{QStringLiteral("*")} + fields("3002", "已删", "0", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "8"),
        fields("3003", "赵六", "0", "99.5", {"99.5", "", "", "", ""}, {"2", "", "", "", ""}, "第三中学", "住校", "9"),
    });
    const QString path = write(QStringLiteral("students.dbf"), bytes);

    // The fixture as a reader that nobody here wrote sees it.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, dbfread\n"
                             "for r in dbfread.DBF(sys.argv[1]):\n"
                             "    print('|'.join('<null>' if v is None else str(v) for v in list(r.values())[:4] + [r['BYXX'], r['BH']]))\n"),
              path});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
              QStringLiteral("3001|王五|1|150|第二中学|7\n3003|赵六|0|99.5|第三中学|9"));

    EXPECT_EQ(importByMenu(path), QStringLiteral("成功导入 2 名学生!!!"));
    EXPECT_EQ(names(), (QStringList{"王五", "赵六"}));
    EXPECT_EQ(list->dw_1->getItemNumber(2, "zcj"), 99.5);
    EXPECT_EQ(list->dw_1->getItemString(2, "bz"), QStringLiteral("住校"));
    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_save"));
    EXPECT_EQ(stored(), QStringLiteral("1:王五 2:赵六"));
    EXPECT_EQ(storedRow(2), QStringLiteral("3003|赵六|0|99.5|99.5|<null>|<null>|2|第三中学|12345678|住校|2024001|<null>"));
}

TEST_F(StudentImport, ARefusedFileAddsNobodyAndSaysWhy)
{
    addStudents(2);
    openList();
    const QStringList good = fields("1", "甲", "1", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "1");
    QStringList letters = good;
    letters[5] = QStringLiteral("八十");   // cj2
    QStringList longName = good;
    longName[1] = QString(16, QChar(0x5F20));   // 32 bytes in a 30-byte column
    // A workbook of the spreadsheet program: a compound document.
    QByteArray workbook("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    workbook += QByteArray(600, '\0') + good.join(u'\t').toUtf8();
    struct Case {
        const char *name;
        QString path;
        QString why;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("none.txt")), QStringLiteral("文件不存在：") + dir.filePath(QStringLiteral("none.txt"))},
        {"not a number", writeText(QStringLiteral("a.txt"), {good, letters}), QStringLiteral("第 2 条记录的第 6 个字段（数学）不是数字。")},
        {"too long", writeText(QStringLiteral("b.txt"), {longName}), QStringLiteral("第 1 条记录的第 2 个字段（姓名）太长，最多 30 个字节。")},
        {"empty", write(QStringLiteral("c.txt"), QByteArray()), QStringLiteral("文件中没有学生记录。")},
        {"not dBASE", write(QStringLiteral("d.dbf"), QByteArray("this is no table")), QStringLiteral("文件格式无法识别或文件无法读取。")},
        {"workbook", write(QStringLiteral("e.xls"), workbook),
         QStringLiteral("不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(importByMenu(c.path), kRefused + c.why);
        EXPECT_EQ(rt::test::messageBoxes().back().title, kTitle);
        EXPECT_EQ(rt::test::messageBoxes().back().icon, int(rt::Exclamation));
        EXPECT_EQ(names(), (QStringList{"学生1", "学生2"}));
        EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    }
}

// Each field is checked before anyone is added: a line of the wrong width,
// a sex other than 0 or 1, a score beyond its column, an examination number
// too large for its column.
TEST_F(StudentImport, EveryFieldIsCheckedBeforeAnyoneIsAdded)
{
    addStudents(2);
    openList();
    const QStringList good = fields("1", "甲", "1", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "1");
    QStringList short23 = good;
    short23.removeLast();
    QStringList long25 = good;
    long25 << QStringLiteral("多");
    QStringList sex2 = good;
    sex2[2] = QStringLiteral("2");
    QStringList hugeScore = good;
    hugeScore[4] = QStringLiteral("12345678901");
    QStringList hugeKsh = good;
    hugeKsh[0] = QStringLiteral("99999999999");
    struct Case {
        const char *name;
        std::vector<QStringList> lines;
        QString why;
    } cases[] = {
        {"23 fields", {good, short23}, QStringLiteral("第 2 行有 23 个字段，应为 24 个")},
        {"25 fields after a blank line", {good, QStringList{QString()}, long25}, QStringLiteral("第 3 行有 25 个字段，应为 24 个")},
        {"sex 2", {sex2}, QStringLiteral("第 1 条记录的第 3 个字段（性别）只能是 0 或 1。")},
        {"score beyond the column", {good, good, hugeScore}, QStringLiteral("第 3 条记录的第 5 个字段（语文）超出范围。")},
        {"examination number too large", {hugeKsh}, QStringLiteral("第 1 条记录的第 1 个字段（考试号）太大。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(importByMenu(writeText(QStringLiteral("x.txt"), c.lines)), kRefused + c.why);
        EXPECT_EQ(names(), (QStringList{"学生1", "学生2"}));
        EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    }
    // A quoted field comes without its quotes.
    QStringList quoted = good;
    quoted[1] = QStringLiteral("\"王 \"\"小\"\"\"");
    EXPECT_EQ(importByMenu(writeText(QStringLiteral("q.txt"), {quoted})), QStringLiteral("成功导入 1 名学生!!!"));
    EXPECT_EQ(names().value(2), QStringLiteral("王 \"小\""));
    // Numbers in any form a number is read in: blanks around, an exponent, a sign.
    QStringList forms = good;
    forms[4] = QStringLiteral(" 7.5 ");
    forms[5] = QStringLiteral("1e1");
    forms[6] = QStringLiteral("+0.25");
    forms[9] = QStringLiteral("3.0");
    EXPECT_EQ(importByMenu(writeText(QStringLiteral("n.txt"), {forms})), QStringLiteral("成功导入 1 名学生!!!"));
    EXPECT_EQ(list->dw_1->getItemNumber(4, "cj1"), 7.5);
    EXPECT_EQ(list->dw_1->getItemNumber(4, "cj2"), 10.0);
    EXPECT_EQ(list->dw_1->getItemNumber(4, "cj3"), 0.25);
    EXPECT_EQ(list->dw_1->getItemNumber(4, "tj1"), 3.0);
}

// A text in UTF-16 with its byte-order mark and blank lines imports as the
// code page's does; a comma-separated file is held to the same width; a file
// larger than the memory can take is refused unread.
TEST_F(StudentImport, Utf16TextCommaSeparatedWidthAndAFileTooLargeForMemory)
{
    openList();
    const QStringList one = fields("5001", "周八", "1", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "1");
    const QStringList two = fields("5002", "吴九", "0", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "2");
    const QString text = one.join(u'\t') + QStringLiteral("\r\n\r\n") + two.join(u'\t') + QStringLiteral("\r\n");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(importByMenu(write(QStringLiteral("u16.txt"), utf16)), QStringLiteral("成功导入 2 名学生!!!"));
    EXPECT_EQ(names(), (QStringList{"周八", "吴九"}));
    // without a mark: the same text, never "no text" for its NUL bytes; cut
    // short: refused, its line named
    EXPECT_EQ(importByMenu(write(QStringLiteral("u16bare.txt"), utf16.sliced(2))), QStringLiteral("成功导入 2 名学生!!!"));
    EXPECT_EQ(names(), (QStringList{"周八", "吴九", "周八", "吴九"}));
    EXPECT_EQ(importByMenu(write(QStringLiteral("u16cut.txt"), utf16.chopped(5))),
              kRefused + QStringLiteral("文件第 3 行不是有效的 UTF-16 文本，文件不完整或已损坏。"));
    EXPECT_EQ(names(), (QStringList{"周八", "吴九", "周八", "吴九"}));

    QStringList short23 = two;
    short23.removeLast();
    const QString csv = write(QStringLiteral("w.csv"), (one.join(u',') + QStringLiteral("\r\n") + short23.join(u',') + QStringLiteral("\r\n")).toUtf8());
    EXPECT_EQ(importByMenu(csv), kRefused + QStringLiteral("第 2 行有 23 个字段，应为 24 个"));

    rt::test::setAvailableMemory(24 * 100);   // room for a file of 100 bytes
    const QString why = importByMenu(write(QStringLiteral("big.txt"), utf16));
    rt::test::resetSysHooks();
    EXPECT_TRUE(why.startsWith(kRefused + QStringLiteral("文件格式无法识别或文件无法读取。\n文件太大"))) << why.toStdString();
    EXPECT_EQ(names(), (QStringList{"周八", "吴九", "周八", "吴九"}));
}

// A dBASE file whose field names are the list's columns goes by name,
// whatever their order; fields of other names are left out.
TEST_F(StudentImport, DbaseFieldsNamedAsColumnsGoByName)
{
    openList();
    const std::vector<DbfField> defs = {{"NAME", 'C', 30, 0}, {"OTHER", 'C', 10, 0}, {"bz", 'C', 200, 0}, {"KSH", 'N', 10, 0}, {"SEX", 'N', 1, 0}};
    const QString path = write(QStringLiteral("named.dbf"), dbaseFile({QStringList{"孙七", "x", "走读", "4001", "0"}}, defs));
    EXPECT_EQ(importByMenu(path), QStringLiteral("成功导入 1 名学生!!!"));
    EXPECT_EQ(names(), QStringList{"孙七"});
    EXPECT_EQ(column(QStringLiteral("ksh")), QStringLiteral("4001"));
    EXPECT_EQ(column(QStringLiteral("bz")), QStringLiteral("走读"));
    EXPECT_EQ(column(QStringLiteral("sex")), QStringLiteral("0"));
}

TEST_F(StudentImport, ACancelledDialogChangesNothing)
{
    addStudents(1);
    openList();
    rt::test::cancelFileDialog();
    rt::test::choosePopupItem(QStringLiteral("m_import"));
    rt::test::clickAt(list->p_files, QPoint(100, 40));
    EXPECT_EQ(rt::test::fileDialogs().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_EQ(list->dw_1->rowCount(), 1);
}

TEST_F(StudentImport, ImportedStudentsGoAgainWhenTheListIsReadBeforeSaving)
{
    addStudents(1);
    openList();
    const QString path = writeText(QStringLiteral("x.txt"), {fields("9", "临时", "1", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "1")});
    EXPECT_EQ(importByMenu(path), QStringLiteral("成功导入 1 名学生!!!"));
    EXPECT_EQ(list->dw_1->rowCount(), 2);
    // Read again: the question comes first; Cancel keeps them, No drops them.
    rt::test::answerMessageBox(3);
    list->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_EQ(names(), (QStringList{"学生1", "临时"}));
    rt::test::answerMessageBox(2);
    list->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_EQ(names(), QStringList{"学生1"});
    EXPECT_EQ(boxTexts().count(QStringLiteral("数据已修改，是否保存???")), 2);
}

} // namespace

// ---- the import's cases on both engines ---------------------------------------------------------------

namespace {

// The import's cases as a table, on the embedded database and on
// PostgreSQL, the students saved and read back with the database's own
// client: names whose GBK bytes happen to be valid UTF-8 (郑伟 is "֣ΰ" in
// UTF-8) in GBK and in UTF-8, tab-separated and comma-separated; a file that
// reads as Chinese alike in both, or of one character, too short to tell,
// where the user is shown both readings, the one that reads better the
// default, and picks one; a fractional key refused with its record and
// field.
class StudentImportStored : public EngineStudentsTest {};

TEST_P(StudentImportStored, NamesAreStoredAsWrittenInEitherEncoding)
{
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1);
    ASSERT_EQ(tr().commit(), 0);
    const QStringList names = {QStringLiteral("郑伟"), QStringLiteral("谢强"), QStringLiteral("窄")};
    auto file = [&](const QStringList &who, QChar separator, long firstBh) {
        QString text;
        for (qsizetype i = 0; i < who.size(); ++i) {
            QStringList f = fields(QString::number(100 + firstBh + i), who[i], QStringLiteral("1"), QString(), {"", "", "", "", ""},
                                   {"", "", "", "", ""}, QString(), QString(), QString::number(firstBh + i));
            f[15] = f[17] = QString();   // only the name in Chinese
            text += f.join(separator) + QStringLiteral("\r\n");
        }
        return text;
    };
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QStringList fractional = fields("9", "王五", "1", "", {"", "", "", "", ""}, {"", "", "", "", ""}, "", "", "9.5");
    struct Case {
        const char *name;
        QString path;
        int answer;         // to the question on the encoding, 0 none asked
        QString message;
        QString stored;     // the names of the students from this file, in order
        long firstBh;
        // asked: the reading taken (the default answer), the name in it and in the other
        const char *first = "UTF-8";
        QString shown = QStringLiteral("赵丽"), otherShown = QStringLiteral("璧典附");
    };
    const std::vector<Case> cases = {
        {"GBK text", write(QStringLiteral("a.txt"), rt::toAnsi(file(names, u'\t', 1))), 0, QStringLiteral("成功导入 3 名学生!!!"),
         QStringLiteral("郑伟\n谢强\n窄"), 1},
        {"UTF-8 text", write(QStringLiteral("b.txt"), file(names, u'\t', 11).toUtf8()), 0, QStringLiteral("成功导入 3 名学生!!!"),
         QStringLiteral("郑伟\n谢强\n窄"), 11},
        {"GBK comma-separated", write(QStringLiteral("c.csv"), rt::toAnsi(file(names, u',', 21))), 0,
         QStringLiteral("成功导入 3 名学生!!!"), QStringLiteral("郑伟\n谢强\n窄"), 21},
        {"UTF-8 comma-separated", write(QStringLiteral("d.csv"), file(names, u',', 31).toUtf8()), 0,
         QStringLiteral("成功导入 3 名学生!!!"), QStringLiteral("郑伟\n谢强\n窄"), 31},
        {"alike in both, UTF-8 kept", write(QStringLiteral("e.txt"), file({QStringLiteral("赵丽")}, u'\t', 41).toUtf8()), 1,
         QStringLiteral("成功导入 1 名学生!!!"), QStringLiteral("赵丽"), 41},
        {"alike in both, GBK chosen", write(QStringLiteral("f.txt"), file({QStringLiteral("赵丽")}, u'\t', 51).toUtf8()), 2,
         QStringLiteral("成功导入 1 名学生!!!"), QStringLiteral("璧典附"), 51},
        {"a fractional key", write(QStringLiteral("g.txt"), rt::toAnsi(fractional.join(u'\t') + QStringLiteral("\r\n"))), 0,
         QStringLiteral("数据导入失败，没有导入任何学生!!!\n第 1 条记录的第 21 个字段（编号）不是整数。"), QString(), 61},
        // one character of the code page ("Ī" in UTF-8): too short to
        // tell, asked, the code page's reading the default
        {"one character, the reading that reads better by default", write(QStringLiteral("h.txt"), rt::toAnsi(file({QStringLiteral("莫")}, u'\t', 71))),
         1, QStringLiteral("成功导入 1 名学生!!!"), QStringLiteral("莫"), 71, "GBK", QStringLiteral("莫"), QStringLiteral("Ī")},
    };
    uo_varn_xsxx *l = openList();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = l->dw_1->rowCount();
        rt::test::clearMessageBoxes();
        rt::test::answerFileDialog(c.path);
        if (c.answer)
            rt::test::answerMessageBox(c.answer);
        rt::test::answerMessageBox(1);
        l->triggerEvent(QStringLiteral("ue_import"));
        const std::vector<rt::test::MessageBoxRecord> boxes = rt::test::messageBoxes();
        ASSERT_EQ(boxes.size(), size_t(c.answer ? 2 : 1));
        if (c.answer) {
            const QString bh = QString::number(100 + c.firstBh), other = QLatin1String(QByteArray(c.first) == "GBK" ? "UTF-8" : "GBK");
            EXPECT_TRUE(boxes.front().text.startsWith(
                QStringLiteral("无法确定文件的编码，第 1 行两种读法不同：\n按 %1 读：%2\t%3\t").arg(QLatin1String(c.first), bh, c.shown)))
                << boxes.front().text.toStdString();
            EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("\n按 %1 读：%2\t%3\t").arg(other, bh, c.otherShown)))
                << boxes.front().text.toStdString();
            EXPECT_EQ(boxes.front().defaultButton, 1);   // the reading taken, that reads better
        }
        EXPECT_EQ(boxes.back().text, c.message);
        rt::test::answerMessageBox(1);
        ASSERT_EQ(l->ue_save(), 1) << rt::test::messageBoxes().back().text.toStdString();
        // (the save numbers the students anew, after those stored before)
        const QStringList stored = rt::test::clientQuery(*db, QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh")).split(u'\n');
        EXPECT_EQ(stored.mid(before).join(u'\n'), c.stored);
    }
}

// Generated class lists in every encoding a school's programs write, and
// joined two by two in different encodings, with one row or byte of another
// encoding, accents and pinyin, CR line ends, a NUL past 64 KiB, marks at
// line starts: each is stored exactly as written (read back with the
// database's own client), or the user is asked with the lines in question
// named (and cancels: nobody is added), or it is refused with the reason.
TEST_P(StudentImportStored, ClassListsAreStoredAsWrittenOrAskedAboutOrRefused)
{
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1);
    ASSERT_EQ(tr().commit(), 0);
    auto line = [](const rt::test::ClassStudent &s) {
        QStringList f{QString::number(5000 + s.number), s.name, QString::number(s.sex)};
        for (int k = 0; k < 11; ++k)
            f << QString();   // zcj, cj1..cj5, tj1..tj5
        f << QString() << s.address << QString() << QString() << s.remark << QString() << QString::number(s.number) << QString()
          << QString() << QString();
        return f.join(u'\t');
    };
    QTemporaryDir dir;
    uo_varn_xsxx *l = openList();
    int n = 0;
    for (const rt::test::ClassListFile &c : rt::test::classListFiles(line)) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("list%1.txt").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const long before = l->dw_1->rowCount();
        rt::test::clearMessageBoxes();
        rt::test::answerFileDialog(path);
        rt::test::answerMessageBox(c.outcome == rt::test::ClassListFile::Asked ? 3 : 1);
        l->triggerEvent(QStringLiteral("ue_import"));
        const std::vector<rt::test::MessageBoxRecord> boxes = rt::test::messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        switch (c.outcome) {
        case rt::test::ClassListFile::Asked:
            EXPECT_EQ(boxes.front().icon, int(rt::Question));
            EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("可能有乱码")) || boxes.front().text.startsWith(QStringLiteral("无法确定文件的编码")))
                << boxes.front().text.toStdString();
            EXPECT_TRUE(boxes.front().text.endsWith(QStringLiteral("选“取消”不导入）")));
            // (the row of another encoding comes after the list's 200)
            if (QByteArray(c.name).contains(" one ")) {
                EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("第 201 行"))) << boxes.front().text.toStdString();
            }
            // the row of the code page valid as UTF-8 shown in both readings
            if (QByteArray(c.name).contains("valid as UTF-8")) {
                EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("第 201 行按 UTF-8 读：5201\t"))) << boxes.front().text.toStdString();
                EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("\n按 GBK 读：5201\t魏志\t"))) << boxes.front().text.toStdString();
            }
            EXPECT_EQ(l->dw_1->rowCount(), before);
            continue;
        case rt::test::ClassListFile::Refused:
            EXPECT_TRUE(boxes.front().text.startsWith(kRefused + QStringLiteral("文件"))) << boxes.front().text.toStdString();
            EXPECT_TRUE(boxes.front().text.contains(QString::fromUtf8(c.refusal))) << boxes.front().text.toStdString();
            EXPECT_EQ(l->dw_1->rowCount(), before);
            continue;
        case rt::test::ClassListFile::Stored:
            break;
        }
        EXPECT_EQ(boxes.front().text, QStringLiteral("成功导入 %1 名学生!!!").arg(c.students.size()));
        rt::test::answerMessageBox(1);
        ASSERT_EQ(l->ue_save(), 1) << rt::test::messageBoxes().back().text.toStdString();
        QStringList expected;
        for (const rt::test::ClassStudent &st : c.students)
            expected << QStringLiteral("%1|%2|%3|%4|%5").arg(5000 + st.number).arg(st.name).arg(st.sex).arg(st.address, st.remark);
        const QStringList stored =
            rt::test::clientQuery(*db, QStringLiteral("SELECT ksh, name, sex, lxdz, coalesce(bz, '') FROM fb_xsxx ORDER BY bh")).split(u'\n');
        ASSERT_EQ(stored.size(), before + qsizetype(c.students.size()));
        EXPECT_EQ(stored.mid(before), expected);
    }
}

// A file of the code page that may be Big5 (its code page reading holds
// names, but a character beyond GB2312's Chinese characters, and its Big5
// reading holds names too) is asked about before anything else, both
// readings of its first such line shown: 否, the default, adds nobody and
// says nothing more; 是 reads it as the code page, as the user chose. A
// Big5 file whose every name reads as a name in the code page is one; so is
// a rare name of the code page that is valid Big5 (李玥 is 燠則); a list of
// the common characters, one whose rare character reads as no letter in
// Big5 (王喆), or one where another name is no Big5 (任强), is not asked
// about.
TEST_P(StudentImportStored, ACodePageFileThatMayBeBig5IsAskedAboutFirst)
{
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1);
    ASSERT_EQ(tr().commit(), 0);
    auto file = [](const QStringList &names) {
        QString text;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QStringList f{QString::number(7001 + i), names[i], QString::number(i % 2)};
            for (int k = 0; k < 11; ++k)
                f << QString();
            f << QString() << QString() << QString() << QString() << QString() << QString() << QString::number(i + 1) << QString() << QString()
              << QString();
            text += f.join(u'\t') + QStringLiteral("\r\n");
        }
        return text;
    };
    QStringEncoder toBig5("Big5"), toGbk("GB18030");
    const QStringList taiwan = {QStringLiteral("許瑋甯"), QStringLiteral("張家豪"), QStringLiteral("劉德華")};
    const QByteArray big5 = toBig5.encode(file(taiwan));
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        int answer;       // to the question, 0 when none is asked
        long line;        // the line shown
        QString shown;    // its name read as the code page, then as Big5
        QString big5Shown;
        QString stored;   // the names stored, empty when nobody is added
    };
    const std::vector<Case> cases = {
        {"Big5, 否", big5, 2, 1, QStringLiteral("砛蕹诂"), QStringLiteral("許瑋甯"), QString()},
        {"Big5, 是: the code page's reading", big5, 1, 1, QStringLiteral("砛蕹诂"), QStringLiteral("許瑋甯"),
         QStringLiteral("砛蕹诂\n眎產花\n糂紈地")},
        {"a rare name of the code page, 是", toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("李玥")})), 1, 2,
         QStringLiteral("李玥"), QStringLiteral("燠則"), QStringLiteral("张伟\n李玥")},
        {"a rare name of no letter in Big5", toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("王喆")})), 0, 0, {}, {},
         QStringLiteral("张伟\n王喆")},
        {"a rare name among names that are no Big5", toGbk.encode(file({QStringLiteral("李玥"), QStringLiteral("任强")})), 0, 0, {}, {},
         QStringLiteral("李玥\n任强")},
        {"common names of the code page", toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("王芳")})), 0, 0, {}, {},
         QStringLiteral("张伟\n王芳")},
    };
    uo_varn_xsxx *l = openList();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("big5-%1.txt").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QString before = rt::test::clientQuery(*db, QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh"));
        const long rows = l->dw_1->rowCount();
        rt::test::clearMessageBoxes();
        rt::test::answerFileDialog(path);
        if (c.answer)
            rt::test::answerMessageBox(c.answer);
        if (!c.stored.isEmpty())
            rt::test::answerMessageBox(1);   // (the count added)
        l->triggerEvent(QStringLiteral("ue_import"));
        const std::vector<rt::test::MessageBoxRecord> boxes = rt::test::messageBoxes();
        ASSERT_EQ(boxes.size(), size_t(c.answer == 1 ? 2 : 1));
        ASSERT_EQ(rt::test::pendingMessageBoxAnswers(), 0);
        if (c.answer) {
            const QString shown = QStringLiteral("%1\t%2\t%3").arg(7000 + c.line).arg(c.shown).arg((c.line - 1) % 2);
            const QString big5Shown = QStringLiteral("%1\t%2\t%3").arg(7000 + c.line).arg(c.big5Shown).arg((c.line - 1) % 2);
            EXPECT_TRUE(boxes.front().text.startsWith(
                QStringLiteral("文件可能是 Big5（繁体中文）编码：第 %1 行按 GBK 读是“%2").arg(c.line).arg(shown)))
                << boxes.front().text.toStdString();
            EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("”，按 Big5 读是“%1").arg(big5Shown))) << boxes.front().text.toStdString();
            EXPECT_TRUE(boxes.front().text.endsWith(
                QStringLiteral("本程序不能读取 Big5 编码；如果文件是 Big5 编码，请选“否”，用文本编辑器把文件另存为 UTF-8 或 GBK 编码后再导入。\n\n是否按 GBK 读取？")))
                << boxes.front().text.toStdString();
            EXPECT_EQ(boxes.front().icon, int(rt::Question));
            EXPECT_EQ(boxes.front().buttons, int(rt::YesNo));
            EXPECT_EQ(boxes.front().defaultButton, 2);
        }
        if (c.stored.isEmpty())
            EXPECT_EQ(l->dw_1->rowCount(), rows);
        else
            EXPECT_EQ(boxes.back().text, QStringLiteral("成功导入 %1 名学生!!!").arg(c.stored.count(u'\n') + 1));
        rt::test::answerMessageBox(1);
        ASSERT_EQ(l->ue_save(), 1) << rt::test::messageBoxes().back().text.toStdString();
        const QString after = rt::test::clientQuery(*db, QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh"));
        EXPECT_EQ(after, c.stored.isEmpty() ? before : before.isEmpty() ? c.stored : before + u'\n' + c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StudentImportStored,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace
