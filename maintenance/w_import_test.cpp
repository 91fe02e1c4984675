// The import window: tab-separated and dBASE files land as rows of the
// target's table (checked with the database's own client, on the embedded
// database and on PostgreSQL); the overwrite question and what each answer
// changes; a value that does not convert and a refused update change
// nothing; a name still composed by an input method is committed before a
// command of the window takes it; the mapping list (filling, clicks, all on
// and off, dragging before and after, the preview's headers); the preview's
// own rows; files that give no rows, a missing target or path, and who may
// import.
#include "maintenance/import_test_support.h"

#include "runtime/testing/keys.h"
#include "runtime/ui/composition.h"

#include <functional>

namespace {

using namespace maintenancetest::import;

// An item of the preview's popup, chosen by a right click on it.
void choosePreviewItem(w_import *w, const char *item)
{
    rt::test::choosePopupItem(QString::fromLatin1(item));
    rt::test::rightClick(w->dw_1->control());
}

// ---- files into the table, on both engines ------------------------------------------------------------

using ImportFiles = ImportOnEngine;

TEST_P(ImportFiles, TabSeparatedAndDbaseFilesLandAsRows)
{
    const QString text = writeText(QStringLiteral("新生.txt"), {QStringLiteral("3\t王五\t1"), QStringLiteral(" 4 \t赵六 \t0")});
    const QString answer = import(text, [&](w_import *w) {
        EXPECT_EQ(w->dw_1->rowCount(), 2);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("34"));
        EXPECT_EQ(w->dw_2->rowCount(), 24) << "the columns with a header";
        keepOnly(w, {1, 7, 8});
        // Columns after the last paired one keep what they had.
        EXPECT_EQ(headers(w, 4), QStringLiteral("编号 姓名 性别 班级"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c2.DBName")), QStringLiteral("name"));
        if (!isPg())
            maintenancetest::shoot(w, "import.png");
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    EXPECT_EQ(students(), QStringLiteral("1|张三|1|300\n2|李四|0|200\n3|王五|1|<null>\n4|赵六|0|<null>")
                              .replace(QStringLiteral("300"), isPg() ? QStringLiteral("300.00") : QStringLiteral("300"))
                              .replace(QStringLiteral("200"), isPg() ? QStringLiteral("200.00") : QStringLiteral("200")));
    EXPECT_EQ(list->rowCount(), 4) << "the list is retrieved again";
    EXPECT_FALSE(sqlca.inTransaction());

    const QString dbf = write(QStringLiteral("more.DBF"), dbaseFile({{QStringLiteral("5"), QStringLiteral("孙七"), QStringLiteral("1")},
                                                                      {QStringLiteral("6"), QStringLiteral("周八"), QStringLiteral("0")}}));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(import(dbf, [&](w_import *w) {
                  EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c2")).trimmed(), QStringLiteral("孙七"));
                  keepOnly(w, {1, 7, 8});
                  rt::test::answerMessageBox(1);
                  rt::test::click(w->pb_ok);
              }),
              QStringLiteral("success"));
    EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex FROM fb_xsxx WHERE bh > 4 ORDER BY bh")), QStringLiteral("5|孙七|1\n6|周八|0"));
}

TEST_P(ImportFiles, AFailingRowOrARefusedUpdateLeavesTheTableUnchanged)
{
    const QString before = students();
    const QString bad = writeText(QStringLiteral("bad.txt"), {QStringLiteral("3\t王五\t1"), QStringLiteral("4\t赵六\t男")});
    import(bad, [&](w_import *w) {
        keepOnly(w, {1, 7, 8});
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
    });
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(boxTexts()[0], QStringLiteral("提示：数据导入失败!!!\n第2行“性别”列的数据“男”不是数字。"));
    EXPECT_EQ(students(), before);

    rt::test::clearMessageBoxes();
    const QString good = writeText(QStringLiteral("good.txt"), {QStringLiteral("3\t王五\t1"), QStringLiteral("4\t赵六\t0")});
    const QString answer = import(good, [&](w_import *w) {
        keepOnly(w, {1, 7, 8});
        rt::test::failNextSql(QStringLiteral("INSERT INTO"), 23505, QStringLiteral("duplicate key value"));
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen()) << "the user may try again";
        EXPECT_EQ(w->dw_1->rowCount(), 2);
    });
    EXPECT_EQ(answer, QString());
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("提示：数据导入失败!!!")));
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("duplicate key value")));
    EXPECT_EQ(students(), before);
    EXPECT_FALSE(sqlca.inTransaction());
}

// A row without a value for a key column of the table (编号 left empty, or
// not imported at all) is refused on both engines alike, naming the line
// and the column, before anything is written.
TEST_P(ImportFiles, ARowWithoutItsKeyIsRefusedBeforeAnythingIsWritten)
{
    const QString before = students();
    struct Case {
        QString file;
        QList<long> ticked;
        QString text;
    };
    const std::vector<Case> cases = {
        {writeText(QStringLiteral("empty.txt"), {QStringLiteral("3\t王五\t1"), QStringLiteral("\t赵六\t0")}), {1, 7, 8},
         QStringLiteral("提示：数据导入失败!!!\n第2行“编号”列没有数据。")},
        {writeText(QStringLiteral("none.txt"), {QStringLiteral("王五\t1")}), {7, 8}, QStringLiteral("提示：数据导入失败!!!\n第1行“编号”列没有数据。")},
    };
    for (const Case &c : cases) {
        rt::test::clearMessageBoxes();
        import(c.file, [&](w_import *w) {
            keepOnly(w, c.ticked);
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_TRUE(w->isOpen());
        });
        EXPECT_EQ(boxTexts(), QStringList{c.text});
        EXPECT_EQ(students(), before);
        EXPECT_FALSE(sqlca.inTransaction());
    }
}

// A line whose key is stored already is asked about first, in the order
// of the lines, also past the first block of lines read together (line
// 4,096), and only a line to be written is refused: answered 否, the line
// is passed over with the value its column does not take and the rest is
// stored; 是 refuses it naming its line; 取消 writes and refuses nothing.
// An answer for all (given at line 2) passes it over, or refuses it,
// without a question.
TEST_P(ImportFiles, AnExistingKeyIsAskedAboutBeforeItsLineIsRefused)
{
    constexpr int kLines = 4200;
    QStringList lines;
    for (int i = 1; i <= kLines; ++i)
        lines << QStringLiteral("%1\t新%2\t%3").arg(i + 10).arg(i).arg(i % 2);
    lines[1] = QStringLiteral("2\t李四新\t1");    // key 2 stored, every value taken
    lines[4095] = QStringLiteral("1\t新一\tabc");   // key 1 stored, a sex that is no number
    const QString file = writeText(QStringLiteral("keys.txt"), lines);
    const QString before = students();
    const QString refused = QStringLiteral("提示：数据导入失败!!!\n第4096行“性别”列的数据“abc”不是数字。");
    const QString asked2 = QStringLiteral("编号为'2'的记录已经存在，是否覆盖???"), asked1 = QStringLiteral("编号为'1'的记录已经存在，是否覆盖???");
    struct Case {
        QStringList answers;
        QStringList questions;
        QString box;      // the one message: the success, the refusal, or none
        QString stored;   // bh|name|sex of keys 1 and 2; empty: nothing written
    };
    const std::vector<Case> cases = {
        {{"yes", "no"}, {asked2, asked1}, kSuccess, "1|张三|1\n2|李四新|1"},
        {{"no", "yes"}, {asked2, asked1}, refused, {}},
        {{"yes", "cancel"}, {asked2, asked1}, {}, {}},
        {{"noall"}, {asked2}, kSuccess, "1|张三|1\n2|李四|0"},
        {{"yesall"}, {asked2}, refused, {}},
    };
    for (const Case &c : cases) {
        const std::string what = c.answers.join(QLatin1Char(',')).toStdString();
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(startOver(c.answers));
        const QString answer = import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            if (!c.box.isEmpty())
                rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(w->isOpen(), c.stored.isEmpty());
        });
        rt::test::clearOnOpen(QStringLiteral("w_confirm"));
        EXPECT_EQ(answer, c.stored.isEmpty() ? QString() : QStringLiteral("success"));
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        if (c.stored.isEmpty()) {
            EXPECT_EQ(students(), before);
        } else {
            EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex FROM fb_xsxx WHERE bh < 10 ORDER BY bh")), c.stored);
            // every other line stored as a new row
            EXPECT_EQ(query(QStringLiteral("SELECT count(*), min(bh), max(bh) FROM fb_xsxx WHERE bh > 10")),
                      QStringLiteral("%1|11|%2").arg(kLines - 2).arg(kLines + 10));
            EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE bh = %1").arg(4096 + 10)), QStringLiteral("0"));
        }
        EXPECT_FALSE(sqlca.inTransaction());
    }
}

// The import's cases as a table, on both engines, each file imported into
// 编号, 姓名 and one more column and what is stored read with the
// database's own client: names whose GBK bytes happen to be valid UTF-8 in
// GBK and in UTF-8, a fractional whole number (the key or another), a value
// longer than its column, 指定班级 (a column the list itself does not
// update), and an empty field from each format (stored as '').
TEST_P(ImportFiles, EachFileIsStoredAsWrittenOrRefusedSayingWhy)
{
    const QByteArray names = QStringLiteral("3\t郑伟\t1\r\n4\t谢强\t0\r\n5\t窄\t1\r\n").toUtf8();
    // Ten students without a name, in each format.
    QList<QStringList> emptyRecords;
    QStringList emptyLines;
    for (int bh = 3; bh <= 12; ++bh) {
        emptyRecords << QStringList{QString::number(bh), QString(), QStringLiteral("1")};
        emptyLines << QStringLiteral("%1||1").arg(bh);
    }
    const QString emptyStored = emptyLines.join(u'\n');
    auto emptyNames = [&](QChar separator, const QString &empty = QString()) {
        QStringList lines;
        for (const QStringList &r : emptyRecords)
            lines << QStringList{r[0], empty, r[2]}.join(separator);
        return lines;
    };
    struct Case {
        const char *name;
        QString file;
        const char *third;   // the third imported column
        QString text;        // the message; empty for success
        QString stored;      // bh|name|third of the rows from bh 3 on
    };
    const std::vector<Case> cases = {
        {"names in GBK", write(QStringLiteral("gbk.txt"), rt::toAnsi(QString::fromUtf8(names))), "sex", kSuccess,
         QStringLiteral("3|郑伟|1\n4|谢强|0\n5|窄|1")},
        {"names in UTF-8", write(QStringLiteral("utf8.txt"), names), "sex", kSuccess, QStringLiteral("3|郑伟|1\n4|谢强|0\n5|窄|1")},
        {"a fractional key", writeText(QStringLiteral("key.txt"), {QStringLiteral("6\t王五\t1"), QStringLiteral("9.5\t赵六\t0")}), "sex",
         QStringLiteral("提示：数据导入失败!!!\n第2行“编号”列的数据“9.5”不是整数。"), QString()},
        {"a fractional sex", writeText(QStringLiteral("sex.txt"), {QStringLiteral("6\t王五\t0.5")}), "sex",
         QStringLiteral("提示：数据导入失败!!!\n第1行“性别”列的数据“0.5”不是整数。"), QString()},
        {"too long", writeText(QStringLiteral("long.txt"), {QStringLiteral("6\t") + QString(16, QChar(0x5F20)) + QStringLiteral("\t1")}), "sex",
         QStringLiteral("提示：数据导入失败!!!\n第1行“姓名”列的数据“%1”太长，最多 30 个字节。").arg(QString(16, QChar(0x5F20))), QString()},
        // (指定班级 stands before 姓名 in the list)
        {"指定班级", writeText(QStringLiteral("zdbj.txt"), {QStringLiteral("3\t2\t王五"), QStringLiteral("4\t7\t赵六")}), "zdbj", kSuccess,
         QStringLiteral("3|王五|2\n4|赵六|7")},
        // (eight rows or more go together: by COPY on PostgreSQL)
        {"empty in text", writeText(QStringLiteral("empty.txt"), emptyNames(u'\t')), "sex", kSuccess, emptyStored},
        {"empty in CSV", writeText(QStringLiteral("empty.csv"), emptyNames(u',')), "sex", kSuccess, emptyStored},
        {"empty quoted in CSV", writeText(QStringLiteral("quoted.csv"), emptyNames(u',', QStringLiteral("\"\""))), "sex", kSuccess,
         emptyStored},
        {"empty in dBASE", write(QStringLiteral("empty.dbf"), dbaseFile(emptyRecords)), "sex", kSuccess, emptyStored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = students();
        const QString select = QStringLiteral("SELECT bh, name, %1 FROM fb_xsxx WHERE bh > 2 ORDER BY bh").arg(QLatin1String(c.third));
        rt::test::clearMessageBoxes();
        import(c.file, [&](w_import *w) {
            QList<long> ticked;
            for (const char *column : {"bh", "name", c.third})
                for (long r = 1; r <= w->dw_2->rowCount(); ++r)
                    if (w->dw_2->getItemString(r, QStringLiteral("fielden")) == QLatin1String(column))
                        ticked << r;
            ASSERT_EQ(ticked.size(), 3);
            std::sort(ticked.begin(), ticked.end());
            keepOnly(w, ticked);
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.text});
        if (c.text == kSuccess) {
            EXPECT_EQ(query(select), c.stored);
            // the rows go again, for the next case
            ASSERT_EQ(list->rowCount(), 2 + int(c.stored.count(u'\n')) + 1);
            for (long r = list->rowCount(); r >= 1; --r)
                if (list->getItemNumber(r, QStringLiteral("bh")) > 2)
                    list->deleteRow(r);
            ASSERT_EQ(list->update(), 1);
            ASSERT_EQ(sqlca.commit(), 0);
        }
        EXPECT_EQ(students(), before);
        EXPECT_FALSE(sqlca.inTransaction());
    }
}

// Generated class lists in every encoding a school's programs write, and
// joined two by two in different encodings, with one row or byte of another
// encoding, accents and pinyin, CR line ends, a NUL past 64 KiB, marks at
// line starts: each is stored exactly as written (read back with the
// database's own client); or its rows in question are marked in the
// preview, the other reading offered, and 确定 asks first ("否" stores
// nothing); or it is refused with the reason.
TEST_P(ImportFiles, ClassListsAreStoredAsWrittenOrMarkedAndAskedOrRefused)
{
    auto line = [](const rt::test::ClassStudent &s) {
        return QStringList{QString::number(100 + s.number), s.name, QString::number(s.sex), s.address, s.remark}.join(u'\t');
    };
    const QString select = QStringLiteral("SELECT bh, name, sex, lxdz, coalesce(bz, '') FROM fb_xsxx WHERE bh > 100 ORDER BY bh");
    int n = 0;
    for (const rt::test::ClassListFile &c : rt::test::classListFiles(line)) {
        SCOPED_TRACE(c.name);
        const QString before = students();
        const QString path = write(QStringLiteral("list%1.txt").arg(++n), c.bytes);
        rt::test::clearMessageBoxes();
        // (a file of another encoding joined to UTF-16 is one line of it:
        // too long for the preview, refused saying how it was read)
        const bool oneLine = QByteArray(c.name).startsWith("a marked UTF-16 file and ");
        if (c.outcome == rt::test::ClassListFile::Refused || oneLine)
            rt::test::answerMessageBox(1);
        import(path, [&](w_import *w) {
            QList<long> ticked;
            for (const char *column : {"bh", "name", "sex", "lxdz", "bz"})
                for (long r = 1; r <= w->dw_2->rowCount(); ++r)
                    if (w->dw_2->getItemString(r, QStringLiteral("fielden")) == QLatin1String(column))
                        ticked << r;
            ASSERT_EQ(ticked.size(), 5);
            ASSERT_TRUE(std::is_sorted(ticked.begin(), ticked.end()));
            if (c.outcome == rt::test::ClassListFile::Refused || oneLine) {
                EXPECT_EQ(w->dw_1->rowCount(), 0);
                EXPECT_EQ(w->pb_code->isVisible(), oneLine);   // the other reading offered
                return;
            }
            // (the address and the remark stand below the list's first
            // page: ticked as a click there would tick them)
            keepOnly(w, ticked.mid(0, 3));
            for (long r : ticked.mid(3))
                w->dw_2->setItem(r, QStringLiteral("checked"), QStringLiteral("T"));
            w->wf_settext();
            ASSERT_EQ(headers(w, 5), QStringLiteral("编号 姓名 性别 联系地址 备注"));
            if (c.outcome == rt::test::ClassListFile::Stored) {
                EXPECT_TRUE(w->garbledRows().empty());
                EXPECT_EQ(w->dw_1->rowCount(), long(c.students.size()));
                rt::test::answerMessageBox(1);
                rt::test::click(w->pb_ok);
                return;
            }
            // marked, the other reading offered, asked about before writing
            const std::vector<long> garbled = w->garbledRows();
            ASSERT_FALSE(garbled.empty());
            EXPECT_TRUE(w->pb_code->isVisible());
            EXPECT_TRUE(w->st_code->text().contains(QStringLiteral("%1 行可能有乱码（标红）").arg(garbled.size())))
                << w->st_code->text().toStdString();
            EXPECT_TRUE(w->dw_1->describe(QStringLiteral("c2.Background.Color")).contains(QString::number(garbled.front())));
            rt::test::answerMessageBox(2);
            rt::test::click(w->pb_ok);
            EXPECT_TRUE(w->isOpen());
        });
        const QStringList texts = boxTexts();
        switch (c.outcome) {
        case rt::test::ClassListFile::Refused:
            ASSERT_EQ(texts.size(), 1);
            EXPECT_TRUE(texts.front().contains(QString::fromUtf8(c.refusal))) << texts.front().toStdString();
            break;
        case rt::test::ClassListFile::Asked:
            ASSERT_EQ(texts.size(), 1);
            if (oneLine) {
                EXPECT_TRUE(texts.front().contains(QStringLiteral("文件按 UTF-16 读取时，第 "))) << texts.front().toStdString();
                EXPECT_TRUE(texts.front().contains(QStringLiteral("行可能有乱码，可以改按 UTF-8 读取。"))) << texts.front().toStdString();
                break;
            }
            EXPECT_TRUE(texts.front().startsWith(QStringLiteral("数据栏中标红的 "))) << texts.front().toStdString();
            EXPECT_TRUE(texts.front().endsWith(QStringLiteral("是否仍然导入？")));
            break;
        case rt::test::ClassListFile::Stored: {
            EXPECT_EQ(texts, QStringList{kSuccess});
            QStringList expected;
            for (const rt::test::ClassStudent &st : c.students)
                expected << QStringLiteral("%1|%2|%3|%4|%5").arg(100 + st.number).arg(st.name).arg(st.sex).arg(st.address, st.remark);
            EXPECT_EQ(query(select), expected.join(u'\n'));
            // the rows go again, for the next file
            for (long r = list->rowCount(); r >= 1; --r)
                if (list->getItemNumber(r, QStringLiteral("bh")) > 100)
                    list->deleteRow(r);
            ASSERT_EQ(list->update(), 1);
            ASSERT_EQ(sqlca.commit(), 0);
            break;
        }
        }
        EXPECT_EQ(students(), before);
        EXPECT_FALSE(sqlca.inTransaction());
    }
}

// A name still composed by an input method in the preview (a pre-edit
// over the record's name selected, nothing committed) when a command of the
// window comes: 确定 by a click and by its access key, the preview's row
// commands, the close box. The command commits it as the input method
// commits it on a change of focus, so the record is imported with the
// committed name, never with an empty one; a record the command deletes
// goes with its name; closing imports nothing.
TEST_P(ImportFiles, ACommandCommitsTheComposedNameAndTheRecordIsImportedWithIt)
{
    const QString file = writeText(QStringLiteral("three.txt"), {QStringLiteral("3\t王五"), QStringLiteral("4\t赵六"), QStringLiteral("5\t钱七")});
    struct Case {
        const char *command;
        std::function<void(w_import *)> run;
        bool thenOk;          // 确定 clicked after it
        const char *stored;   // bh|name of the rows from bh 3 on
    };
    const Case cases[] = {
        {"确定 (click)", [](w_import *w) { rt::test::click(w->pb_ok); }, false, "3|王五\n4|zhaoliu\n5|钱七"},
        {"确定 (Alt+O)", [](w_import *w) { rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier); }, false, "3|王五\n4|zhaoliu\n5|钱七"},
        {"插入行 (popup)", [](w_import *w) { choosePreviewItem(w, "m_insertrow"); }, true, "3|王五\n4|zhaoliu\n5|钱七"},
        {"添加行 (popup)", [](w_import *w) { choosePreviewItem(w, "m_addrow"); }, true, "3|王五\n4|zhaoliu\n5|钱七"},
        {"删除行 (popup)", [](w_import *w) { choosePreviewItem(w, "m_delrow"); }, true, "3|王五\n5|钱七"},
        {"close box", [](w_import *w) { rt::test::closeBox(w); }, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > 2")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::clearMessageBoxes();
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7});
            clickCell(w, QStringLiteral("c2"), 2);
            rt::test::compose(w->dw_1->control(), QStringLiteral("zhaoliu"), true);
            ASSERT_TRUE(rt::composing());
            rt::test::answerMessageBox(1);   // the import's success
            c.run(w);
            EXPECT_FALSE(rt::composing()) << "the command committed the composition";
            if (c.thenOk && w->isOpen()) {
                // The rows a command added stay empty: they are not imported.
                for (long r = w->dw_1->rowCount(); r >= 1; --r)
                    if (w->dw_1->getItemString(r, QStringLiteral("c1")).trimmed().isEmpty())
                        w->dw_1->deleteRow(r);
                rt::test::click(w->pb_ok);
            }
        });
        int left = 0;
        while (rt::test::takeMessageBoxAnswer(left)) {
        }
        for (const QString &b : boxTexts())
            EXPECT_FALSE(b.contains(QStringLiteral("有效性"))) << b.toStdString();
        EXPECT_EQ(query(QStringLiteral("SELECT bh, name FROM fb_xsxx WHERE bh > 2 ORDER BY bh")), QString::fromUtf8(c.stored));
        EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name IS NULL OR name = ''")), QStringLiteral("0"));
    }
}

// A file of the code page that may be Big5 (its code page reading holds
// names, but a character beyond GB2312's Chinese characters, and its Big5
// reading holds names too) is asked about as the window opens, before
// anything else, both readings of its first such line shown: 否, the
// default, closes the window, nothing imported and nothing more said; 是
// reads it as the code page, as the user chose. A Big5 file whose every
// name reads as a name in the code page is one; so is a rare name of the
// code page that is valid Big5 (李玥 is 燠則); a list of the common
// characters, one whose rare character reads as no letter in Big5 (王喆),
// or one where another name is no Big5 (任强), is not asked about.
TEST_P(ImportFiles, ACodePageFileThatMayBeBig5IsAskedAboutFirst)
{
    auto file = [](const QStringList &names) {
        QString text;
        for (qsizetype i = 0; i < names.size(); ++i)
            text += QStringLiteral("%1\t%2\t%3\r\n").arg(201 + i).arg(names[i]).arg(i % 2);
        return text;
    };
    QStringEncoder toBig5("Big5"), toGbk("GB18030");
    const QByteArray big5 = toBig5.encode(file({QStringLiteral("許瑋甯"), QStringLiteral("張家豪"), QStringLiteral("劉德華")}));
    struct Case {
        const char *name;
        QString path;
        int answer;      // to the question, 0 when none is asked
        QString shown;   // the line shown, read as the code page, then as Big5
        QString big5Shown;
        long line;
        QString stored;   // bh|name|sex of the rows stored, empty when none
    };
    const std::vector<Case> cases = {
        {"Big5, 否", write(QStringLiteral("big5-no.txt"), big5), 2, QStringLiteral("201\t砛蕹诂\t0"), QStringLiteral("201\t許瑋甯\t0"), 1,
         QString()},
        {"Big5, 是: the code page's reading", write(QStringLiteral("big5-yes.txt"), big5), 1, QStringLiteral("201\t砛蕹诂\t0"),
         QStringLiteral("201\t許瑋甯\t0"), 1, QStringLiteral("201|砛蕹诂|0\n202|眎產花|1\n203|糂紈地|0")},
        {"a rare name of the code page, 是", write(QStringLiteral("rare.txt"), toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("李玥")}))),
         1, QStringLiteral("202\t李玥\t1"), QStringLiteral("202\t燠則\t1"), 2, QStringLiteral("201|张伟|0\n202|李玥|1")},
        {"a rare name of no letter in Big5", write(QStringLiteral("zhe.txt"), toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("王喆")}))),
         0, {}, {}, 0, QStringLiteral("201|张伟|0\n202|王喆|1")},
        {"a rare name among names that are no Big5",
         write(QStringLiteral("rare-among.txt"), toGbk.encode(file({QStringLiteral("李玥"), QStringLiteral("任强")}))), 0, {}, {}, 0,
         QStringLiteral("201|李玥|0\n202|任强|1")},
        {"common names of the code page", write(QStringLiteral("common.txt"), toGbk.encode(file({QStringLiteral("张伟"), QStringLiteral("王芳")}))),
         0, {}, {}, 0, QStringLiteral("201|张伟|0\n202|王芳|1")},
    };
    const QString select = QStringLiteral("SELECT bh, name, sex FROM fb_xsxx WHERE bh > 200 ORDER BY bh");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = students();
        rt::test::clearMessageBoxes();
        if (c.answer)
            rt::test::answerMessageBox(c.answer);
        bool opened = false;
        const QString answer = import(c.path, [&](w_import *w) {
            opened = true;
            EXPECT_EQ(w->dw_1->rowCount(), long(c.stored.count(u'\n') + 1));
            keepOnly(w, {1, 7, 8});   // 编号 姓名 性别
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
        });
        const QStringList texts = boxTexts();
        if (c.answer) {
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_EQ(texts.front(), QStringLiteral("文件可能是 Big5（繁体中文）编码：第 %1 行按 GBK 读是“%2”，按 Big5 读是“%3”。本程序不能读取 Big5 编码；"
                                                    "如果文件是 Big5 编码，请选“否”，用文本编辑器把文件另存为 UTF-8 或 GBK 编码后再导入。\n\n是否按 GBK 读取？")
                                         .arg(c.line)
                                         .arg(c.shown, c.big5Shown));
            EXPECT_EQ(rt::test::messageBoxes().front().buttons, int(rt::YesNo));
            EXPECT_EQ(rt::test::messageBoxes().front().defaultButton, 2);
        }
        EXPECT_EQ(rt::test::pendingMessageBoxAnswers(), 0);
        if (c.stored.isEmpty()) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(texts.size(), 1);
            EXPECT_EQ(answer, QString());
            EXPECT_EQ(students(), before);
            EXPECT_EQ(query(select), QString());
            continue;
        }
        EXPECT_TRUE(opened);
        EXPECT_EQ(texts.back(), kSuccess);
        EXPECT_EQ(texts.size(), c.answer ? 2 : 1);
        EXPECT_EQ(query(select), c.stored);
        // the rows go again, for the next case
        for (long r = list->rowCount(); r >= 1; --r)
            if (list->getItemNumber(r, QStringLiteral("bh")) > 200)
                list->deleteRow(r);
        ASSERT_EQ(list->update(), 1);
        ASSERT_EQ(sqlca.commit(), 0);
        EXPECT_EQ(students(), before);
        EXPECT_FALSE(sqlca.inTransaction());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportFiles, ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);


// ---- the overwrite question --------------------------------------------------------------------------------

// 确定 sends a few statements for a whole file, not one a line: the new
// rows go in statements of many rows each and the keys are read once, so
// that a round trip a line fails here at any load (its time is measured in
// bench/import_window_bench).
TEST_P(ImportFiles, TheStatementsOfAnImportDoNotGrowWithItsLines)
{
    // the statements 确定 sends for `lines` new students from `first` on
    auto statementsFor = [&](int first, int lines) {
        QStringList rows;
        for (int i = 0; i < lines; ++i)
            rows << QStringLiteral("%1\t学生%1\t%2").arg(first + i).arg(i % 2);
        const QString path = writeText(QStringLiteral("lines%1.txt").arg(lines), rows);
        QStringList sent;
        rt::test::clearMessageBoxes();
        const QString answer = import(path, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            rt::test::answerMessageBox(1);
            rt::test::setSqlLogging(true);
            rt::test::click(w->pb_ok);
            sent = rt::test::sqlLogTexts();
            rt::test::setSqlLogging(false);
        });
        EXPECT_EQ(answer, QStringLiteral("success")) << boxTexts().join(u'\n').toStdString();
        return sent;
    };
    const QStringList few = statementsFor(100, 40);
    const QStringList many = statementsFor(1000, 4000);
    // (each of the 4,000 new rows once: a hundred rows a statement at the
    // least)
    EXPECT_LE(many.size(), few.size() + 40) << "40 lines: " << few.size() << " statements, 4,000 lines: " << many.size() << "\n"
                                            << many.mid(0, 20).join(u'\n').toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("4042"));
}

class ImportOverwrite : public ImportTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare(Engine::SQLite, kStudents));
        ASSERT_TRUE(dir.isValid());
        openList();
    }
};

TEST_F(ImportOverwrite, EachAnswerChangesExactlyTheExpectedRows)
{
    // Keys 1 and 2 exist, 9 is new, and 1 comes twice (once written 1.0).
    const QString file = writeText(QStringLiteral("keys.txt"), {QStringLiteral("1.0\tA"), QStringLiteral("2\tB"),
                                                                QStringLiteral("9\tC"), QStringLiteral("1\tD")});
    struct Case {
        QStringList answers;
        int questions;
        QString stored;   // bh|name|zcj
        bool written;
    };
    const std::vector<Case> cases = {
        {{"yes", "no", "yes"}, 3, "1|D|300\n2|李四|200\n9|C|<null>", true},
        {{"yesall"}, 1, "1|D|300\n2|B|200\n9|C|<null>", true},
        {{"noall"}, 1, "1|张三|300\n2|李四|200\n9|C|<null>", true},
        {{"no", "yes", "no"}, 3, "1|张三|300\n2|B|200\n9|C|<null>", true},
        {{"yes", "cancel"}, 2, "1|张三|300\n2|李四|200", false},
        {{"yes", ""}, 2, "1|张三|300\n2|李四|200", false},
        {{"YES ", "Maybe"}, 2, "1|张三|300\n2|李四|200", false},
    };
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(startOver(c.answers));
        const QString answer = import(file, [&](w_import *w) {
            keepOnly(w, {1, 7});
            if (c.written)
                rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(w->isOpen(), !c.written);
        });
        const std::string what = c.answers.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(answer, c.written ? QStringLiteral("success") : QString()) << what;
        EXPECT_EQ(questions.size(), c.questions) << what;
        EXPECT_EQ(boxTexts(), c.written ? QStringList{kSuccess} : QStringList()) << what;
        EXPECT_EQ(query(QStringLiteral("SELECT bh, name, zcj FROM fb_xsxx ORDER BY bh")), c.stored) << what;
        if (!questions.isEmpty()) {
            EXPECT_EQ(questions.first(), QStringLiteral("编号为'1.0'的记录已经存在，是否覆盖???"));
        }
        rt::test::clearOnOpen(QStringLiteral("w_confirm"));
    }
}

// A long file is read in parts side by side; its rows are still asked about
// and refused in their order: the question of line 20,000 (an existing key)
// comes before the refusal of line 30,000 (a key that is no number), and
// nothing is written until every line has passed.
TEST_F(ImportOverwrite, ALongFileIsAskedAboutAndRefusedInTheOrderOfItsLines)
{
    constexpr int kLines = 40000;
    QStringList lines;
    for (int i = 1; i <= kLines; ++i)
        lines << QStringLiteral("%1\t新%2").arg(i + 10).arg(i);
    lines[19999] = QStringLiteral("1\t覆盖");
    lines[29999] = QStringLiteral("x9\t坏");
    const QString before = query(QStringLiteral("SELECT bh, name, zcj FROM fb_xsxx ORDER BY bh"));
    answerQuestions({QStringLiteral("yes")});
    QString answer = import(writeText(QStringLiteral("long.txt"), lines), [&](w_import *w) {
        keepOnly(w, {1, 7});
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
    });
    EXPECT_EQ(answer, QString());
    EXPECT_EQ(questions, QStringList{QStringLiteral("编号为'1'的记录已经存在，是否覆盖???")});
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("提示：数据导入失败!!!\n第30000行“编号”列的数据“x9”不是数字。")});
    EXPECT_EQ(query(QStringLiteral("SELECT bh, name, zcj FROM fb_xsxx ORDER BY bh")), before);

    // and a line far on repeats the key of a line thousands before it,
    // a row appended by then: the later line overwrites it
    lines[29999] = QStringLiteral("30010\t新30000");
    lines[34999] = QStringLiteral("15\t又15");
    rt::test::clearMessageBoxes();
    answerQuestions({QStringLiteral("yes"), QStringLiteral("yes")});
    answer = import(writeText(QStringLiteral("long2.txt"), lines), [&](w_import *w) {
        keepOnly(w, {1, 7});
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_EQ(questions, QStringList({QStringLiteral("编号为'1'的记录已经存在，是否覆盖???"),
                                      QStringLiteral("编号为'15'的记录已经存在，是否覆盖???")}));
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), count(DISTINCT bh), min(bh), max(bh) FROM fb_xsxx")),
              QStringLiteral("40000|40000|1|40010"));
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh IN (1, 2, 11, 15, 30010) ORDER BY bh")),
              QStringLiteral("覆盖\n李四\n新1\n又15\n新30000"));
    rt::test::clearOnOpen(QStringLiteral("w_confirm"));
}

// ---- the mapping list ----------------------------------------------------------------------------------

// A list of four columns: a (visible, 甲, the key), b (hidden, 乙), c
// (visible, no header), d (visible, 丁).
QString mappingTarget()
{
    return QStringLiteral(
        "release 8; datawindow(units=0 processing=1 ) header(height=72 ) detail(height=76 ) "
        "table(column=(type=char(10) key=yes name=a dbname=\"t.a\" ) column=(type=char(10) name=b dbname=\"t.b\" ) "
        "column=(type=char(10) name=c dbname=\"t.c\" ) column=(type=char(10) name=d dbname=\"t.d\" ) ) "
        "text(band=header text=\"甲\" x=\"5\" y=\"4\" height=\"64\" width=\"300\" name=a_t ) "
        "text(band=header text=\"乙\" x=\"315\" y=\"4\" height=\"64\" width=\"300\" name=b_t ) "
        "text(band=header text=\"丁\" x=\"935\" y=\"4\" height=\"64\" width=\"300\" name=d_t ) "
        "column(band=detail id=1 x=\"5\" y=\"4\" height=\"68\" width=\"300\" name=a ) "
        "column(band=detail id=2 x=\"315\" y=\"4\" height=\"68\" width=\"300\" name=b visible=\"0\" ) "
        "column(band=detail id=3 x=\"625\" y=\"4\" height=\"68\" width=\"300\" name=c ) "
        "column(band=detail id=4 x=\"935\" y=\"4\" height=\"68\" width=\"300\" name=d ) ");
}

class ImportMapping : public ImportTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        ASSERT_TRUE(dir.isValid());
        host = new sessiontest::w_test_dialog;
        target = rt::create<rt::DataWindowControl>(host, QStringLiteral("dw_1"));
        QString error;
        ASSERT_EQ(target->create(mappingTarget(), &error), 1) << error.toStdString();
        file = writeText(QStringLiteral("t.txt"), {QStringLiteral("1\t2\t3\t4")});
    }
    rt::DataWindowControl *target = nullptr;
    QString file;
};

TEST_F(ImportMapping, TheListAndThePreviewHeadersFollowClicks)
{
    import(file, [&](w_import *w) {
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("4"));
        EXPECT_EQ(listColumn(w, "fielden"), QStringLiteral("a b d"));
        EXPECT_EQ(listColumn(w, "xh"), QStringLiteral("1 2 3"));
        EXPECT_EQ(listColumn(w, "checked"), QStringLiteral("T F T"));
        EXPECT_EQ(listColumn(w, "key"), QStringLiteral("yes no no"));
        EXPECT_EQ(listColumn(w, "collabel"), QStringLiteral("a_t b_t d_t"));
        EXPECT_EQ(w->dw_2->describe(QStringLiteral("fieldcn.Width")), QStringLiteral("400"));
        EXPECT_EQ(headers(w, 4), QStringLiteral("甲 丁 C3 C4"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c1.DBName")) + w->dw_1->describe(QStringLiteral("c2.DBName"))
                      + w->dw_1->describe(QStringLiteral("c3.DBName")),
                  QStringLiteral("adc3"));

        // A click on b's tick pairs a, b, d.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked"), 2));
        EXPECT_EQ(listColumn(w, "checked"), QStringLiteral("T T T"));
        EXPECT_EQ(headers(w, 4), QStringLiteral("甲 乙 丁 C4"));
        // The header clears all (row 1 ticked) and the headers stay; again ticks all.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked_t"), 0));
        EXPECT_EQ(listColumn(w, "checked"), QStringLiteral("F F F"));
        EXPECT_EQ(headers(w, 4), QStringLiteral("甲 乙 丁 C4"));
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked_t"), 0));
        EXPECT_EQ(listColumn(w, "checked"), QStringLiteral("T T T"));
        // A click on a caption makes the row current and changes no tick.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 3));
        EXPECT_EQ(w->dw_2->getRow(), 3);
        EXPECT_EQ(listColumn(w, "checked"), QStringLiteral("T T T"));
        rt::test::click(w->pb_cancel);
    }, target);
}

TEST_F(ImportMapping, DraggingACaptionMovesItsRowBeforeTheDropRow)
{
    import(file, [&](w_import *w) {
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked"), 2));
        // Row 3 (丁) dropped on row 1 goes first; its number stays 3.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 3));
        EXPECT_EQ(w->il_selectedrow, 3);
        EXPECT_TRUE(w->dw_2->dragAuto());
        rt::test::dragDrop(w->dw_2->control(), w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 1));
        EXPECT_EQ(listColumn(w, "fielden"), QStringLiteral("d a b"));
        EXPECT_EQ(listColumn(w, "xh"), QStringLiteral("3 1 2"));
        EXPECT_EQ(headers(w, 3), QStringLiteral("丁 甲 乙"));
        EXPECT_FALSE(w->dw_2->dragAuto());
        EXPECT_FALSE(w->dw_2->isSelected(1) || w->dw_2->isSelected(2) || w->dw_2->isSelected(3));
        // Row 1 dropped below the last row goes last.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 1));
        rt::test::dragDrop(w->dw_2->control(), w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 6));
        EXPECT_EQ(listColumn(w, "fielden"), QStringLiteral("a b d"));
        EXPECT_EQ(headers(w, 3), QStringLiteral("甲 乙 丁"));
        // Row 1 dropped on row 3 stands before it.
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 1));
        rt::test::dragDrop(w->dw_2->control(), w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 3));
        EXPECT_EQ(listColumn(w, "fielden"), QStringLiteral("b a d"));
        EXPECT_EQ(headers(w, 3), QStringLiteral("乙 甲 丁"));
        // A drop from elsewhere changes nothing.
        w->dw_1->drag(rt::DragMode::Begin);
        rt::test::dragDrop(w->dw_1->control(), w->dw_2->control(), at(w->dw_2, QStringLiteral("fieldcn"), 1));
        EXPECT_EQ(listColumn(w, "fielden"), QStringLiteral("b a d"));
        rt::test::click(w->pb_cancel);
    }, target);
}

// ---- the preview's rows and files without rows ------------------------------------------------------------

class ImportPreview : public ImportTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare(Engine::SQLite, kStudents));
        ASSERT_TRUE(dir.isValid());
        openList();
    }
};

TEST_F(ImportPreview, RowsAreAddedInsertedAndDeletedFromThePopup)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("%1\t学生%1").arg(i);
    const QString file = writeText(QStringLiteral("ten.txt"), lines);
    import(file, [&](w_import *w) {
        EXPECT_TRUE(w->pb_ok->isEnabled());
        w->dw_1->scrollToRow(3);
        EXPECT_TRUE(w->dw_1->isSelected(3));
        rt::test::choosePopupItem(QStringLiteral("m_insertrow"));
        rt::test::rightClick(w->dw_1->control());
        EXPECT_EQ(w->dw_1->rowCount(), 11);
        EXPECT_EQ(w->dw_1->getRow(), 3);
        EXPECT_TRUE(w->dw_1->getItemString(3, QStringLiteral("c1")).isEmpty());
        EXPECT_EQ(w->dw_1->getItemString(4, QStringLiteral("c1")), QStringLiteral("3"));
        rt::test::choosePopupItem(QStringLiteral("m_addrow"));
        rt::test::rightClick(w->dw_1->control());
        EXPECT_EQ(w->dw_1->rowCount(), 12);
        EXPECT_EQ(w->dw_1->getRow(), 12);
        rt::test::choosePopupItem(QStringLiteral("m_delrow"));
        rt::test::rightClick(w->dw_1->control());
        EXPECT_EQ(w->dw_1->rowCount(), 11);
        const auto &menus = rt::test::popMenus();
        ASSERT_FALSE(menus.empty());
        EXPECT_EQ(menus.back().entries, (QStringList{QStringLiteral("添加行(&A)"), QStringLiteral("插入行(&R)"), QStringLiteral("删除行(&D)"),
                                                    QStringLiteral("全部删除"), QStringLiteral("-"), QStringLiteral("设置内容")}));
        rt::test::choosePopupItem(QStringLiteral("m_delall"));
        rt::test::rightClick(w->dw_1->control());
        EXPECT_EQ(w->dw_1->rowCount(), 0);
        EXPECT_FALSE(w->pb_ok->isEnabled());
        rt::test::choosePopupItem(QString());
        rt::test::rightClick(w->dw_1->control());
        EXPECT_EQ(rt::test::popMenus().back().entries,
                  (QStringList{QStringLiteral("添加行(&A)"), QStringLiteral("插入行(&R)"), QStringLiteral("删除行(&D) (disabled)"),
                               QStringLiteral("全部删除 (disabled)"), QStringLiteral("-"), QStringLiteral("设置内容")}));
        // 设置内容 opens the fill dialog on the preview.
        rt::test::onOpen(QStringLiteral("w_import_settxt"), [&](rt::Window *s) {
            EXPECT_EQ(rt::test::opens().back().objectParm.data(), w->dw_1);
            rt::closeWindow(s);
        });
        rt::test::choosePopupItem(QStringLiteral("m_settxt"));
        rt::test::rightClick(w->dw_1->control());
        rt::test::clearOnOpen(QStringLiteral("w_import_settxt"));
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(students(), QStringLiteral("1|张三|1|300\n2|李四|0|200"));
}

// A name retyped in the preview (no Tab) stays with its record whatever
// row command comes next: 删除行 deletes the record typed into (the text
// never moves into the next one), 插入行 and 添加行 keep the text in its
// record; the table holds exactly that after 确定.
TEST_F(ImportPreview, TextTypedIntoTheRecordStaysWithItWhateverRowCommandComes)
{
    const QString file = writeText(QStringLiteral("three.txt"), {QStringLiteral("3\t王五"), QStringLiteral("4\t赵六"), QStringLiteral("5\t钱七")});
    struct Case {
        const char *item;
        long rows;            // in the preview after the command
        const char *stored;   // bh|name of the rows from bh 3 on
    };
    const Case cases[] = {
        {"m_delrow", 2, "3|王五\n5|钱七"},
        {"m_insertrow", 4, "3|王五\n4|赵六改\n5|钱七"},
        {"m_addrow", 4, "3|王五\n4|赵六改\n5|钱七"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > 2")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::clearMessageBoxes();
        import(file, [&](w_import *w) {
            keepOnly(w, {1, 7});
            clickCell(w, QStringLiteral("c2"), 2);
            rt::test::type(w->dw_1->control(), QStringLiteral("赵六改"));
            rt::test::choosePopupItem(QString::fromLatin1(c.item));
            rt::test::rightClick(w->dw_1->control());
            EXPECT_EQ(w->dw_1->rowCount(), c.rows);
            // The rows a command added stay empty: they are not imported.
            for (long r = w->dw_1->rowCount(); r >= 1; --r)
                if (w->dw_1->getItemString(r, QStringLiteral("c1")).trimmed().isEmpty())
                    w->dw_1->deleteRow(r);
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
        });
        EXPECT_EQ(boxTexts(), QStringList{kSuccess});
        EXPECT_EQ(query(QStringLiteral("SELECT bh, name FROM fb_xsxx WHERE bh > 2 ORDER BY bh")), QString::fromUtf8(c.stored));
    }
}

TEST_F(ImportPreview, ScrollingTheMappingListMovesItsCurrentRow)
{
    const QString file = writeText(QStringLiteral("one.txt"), {QStringLiteral("1\t张三")});
    import(file, [&](w_import *w) {
        const long detail = w->dw_2->describe(QStringLiteral("DataWindow.Detail.Height")).toLong();
        ASSERT_GT(detail, 0);
        w->dw_2->triggerEvent(QStringLiteral("scrollvertical"), {QVariant::fromValue<qlonglong>(10 * detail)});
        EXPECT_EQ(w->dw_2->getRow(), 11);
        w->dw_2->triggerEvent(QStringLiteral("scrollvertical"), {QVariant::fromValue<qlonglong>(detail / 2)});
        EXPECT_EQ(w->dw_2->getRow(), 1);
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(rt::message().StringParm, QString());
}

TEST_F(ImportPreview, FilesWithoutRowsAreReportedAndTheWindowStays)
{
    struct Case {
        QString path;
        QString text;
    };
    const std::vector<Case> cases = {
        {dir.filePath(QStringLiteral("none.txt")), QStringLiteral("不存在")},
        {write(QStringLiteral("empty.txt"), QByteArray()), QStringLiteral("中没有数据")},
        {write(QStringLiteral("broken.dbf"), QByteArray("this is no table")), QStringLiteral("")},
    };
    for (const Case &c : cases) {
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        import(c.path, [&](w_import *w) {
            EXPECT_EQ(w->dw_1->rowCount(), 0);
            EXPECT_EQ(w->dw_2->rowCount(), 24);
            // 确定 on an empty preview says so and stays.
            rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_TRUE(w->isOpen());
        });
        ASSERT_EQ(boxTexts().size(), 2) << c.path.toStdString();
        EXPECT_TRUE(boxTexts()[0].contains(c.text)) << boxTexts()[0].toStdString();
        EXPECT_EQ(boxTexts()[1], QStringLiteral("没有要导入的数据!!!"));
    }
    EXPECT_EQ(students(), QStringLiteral("1|张三|1|300\n2|李四|0|200"));
}

// A file that cannot be taken says why in Chinese: too large for the
// memory, a workbook instead of text, a field longer than its column (the
// line and the column it would feed).
TEST_F(ImportPreview, ARefusedFileSaysWhy)
{
    QByteArray workbook("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    workbook += QByteArray(600, '\0') + QByteArray(600, 'x');
    QStringList lines;
    for (int i = 1; i <= 4; ++i)
        lines << QStringLiteral("%1\t学生%1").arg(i);
    lines << QString(300, QLatin1Char('9')) + QStringLiteral("\t学生5");
    struct Case {
        const char *name;
        QString path;
        qint64 memory;
        QString text;
    };
    const std::vector<Case> cases = {
        {"too large", writeText(QStringLiteral("big.txt"), lines), 24 * 100,
         QStringLiteral("不能读取文件“big.txt”!!!\n文件太大（1 MB），可用内存只能导入 0 MB 以内的文件。")},
        {"workbook", write(QStringLiteral("book.xls"), workbook), 0,
         QStringLiteral("不支持文件“book.xls”的格式!!!\n不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。")},
        {"too long", writeText(QStringLiteral("long.txt"), lines), 0,
         QStringLiteral("文件“long.txt”第5行第1个字段（编号）太长，最多 255 个字节，文件没有导入!!!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        if (c.memory > 0)
            rt::test::setAvailableMemory(c.memory);
        import(c.path, [&](w_import *w) { EXPECT_EQ(w->dw_1->rowCount(), 0); });
        rt::test::resetSysHooks();
        EXPECT_EQ(boxTexts(), QStringList{c.text + QStringLiteral("\n可以在数据栏中按右键添加数据。")});
    }
}

// A file that reads as Chinese alike in UTF-8 and in the code page (赵丽
// in UTF-8 is 璧典附 in GBK) is read as UTF-8, and the preview says so and
// offers the other reading, which reads the file again; a file whose
// reading is clear shows nothing of this.
TEST_F(ImportPreview, AnUnclearEncodingIsShownAndMayBeSwitched)
{
    const QString unclear = write(QStringLiteral("unclear.txt"), QStringLiteral("3\t赵丽\t1\r\n").toUtf8());
    import(unclear, [&](w_import *w) {
        // too short to tell: read as it reads better, its row marked and asked about
        EXPECT_TRUE(w->st_code->isVisible());
        EXPECT_EQ(w->st_code->text(), QStringLiteral("按 UTF-8 读取，1 行可能有乱码（标红），可"));
        EXPECT_EQ(w->pb_code->text(), QStringLiteral("改按 GBK 读取"));
        EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c2")), QStringLiteral("赵丽"));
        EXPECT_EQ(w->garbledRows(), std::vector<long>{1});
        keepOnly(w, {1, 7, 8});
        rt::test::answerMessageBox(2);
        rt::test::click(w->pb_ok);
        EXPECT_EQ(rt::test::messageBoxes().back().text,
                  QStringLiteral("数据栏中标红的 1 行（第 1 行）按 UTF-8 读取可能有乱码，可以改按 GBK 读取或先改正它们。\n是否仍然导入？"));
        EXPECT_TRUE(w->isOpen());
        // the other reading chosen: its row marked, as UTF-8 reads it clearly better
        rt::test::click(w->pb_code);
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c2")), QStringLiteral("璧典附"));
        EXPECT_EQ(w->st_code->text(), QStringLiteral("按 GBK 读取，1 行可能有乱码（标红），可"));
        EXPECT_EQ(w->pb_code->text(), QStringLiteral("改按 UTF-8 读取"));
        // UTF-8 chosen: nothing in question, nothing asked
        rt::test::click(w->pb_code);
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c2")), QStringLiteral("赵丽"));
        EXPECT_EQ(w->st_code->text(), QStringLiteral("文件按 UTF-8 读取，如有乱码可"));
        EXPECT_TRUE(w->garbledRows().empty());
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(boxTexts().back(), kSuccess);
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("赵丽"));

    const QString clear = write(QStringLiteral("clear.txt"), rt::toAnsi(QStringLiteral("4\t谢强\t1\r\n")));
    import(clear, [&](w_import *w) {
        EXPECT_FALSE(w->st_code->isVisible());
        EXPECT_FALSE(w->pb_code->isVisible());
        EXPECT_EQ(w->dw_1->getItemString(1, QStringLiteral("c2")), QStringLiteral("谢强"));
    });
}

// A UTF-8 file with one row in GBK: that row is marked in the preview and
// named over it, as is a row that is a name in GBK too ("Ī" is "莫");
// 确定 names the row the reading most likely got wrong first (the one
// UTF-8 cannot read), and not a row UTF-8 reads clearly better (赵丽 in
// UTF-8 is 璧典附 in GBK); the marks follow the rows when a row is
// inserted before them and go with a row deleted; while one stands, 确定
// asks first ("否" writes nothing). The other reading reads the GBK row as
// written.
TEST_F(ImportPreview, RowsReadWronglyAreMarkedAndAskedAbout)
{
    const QString path = write(QStringLiteral("mixed.txt"), QStringLiteral("3\t赵丽\t1\r\n4\tĪ\t0\r\n").toUtf8() +
                                                             rt::toAnsi(QStringLiteral("5\t梁娜\t1\r\n")) +
                                                             QStringLiteral("6\t李强\t0\r\n").toUtf8());
    import(path, [&](w_import *w) {
        ASSERT_EQ(w->dw_1->rowCount(), 4);
        EXPECT_EQ(w->garbledRows(), (std::vector<long>{2, 3}));
        EXPECT_EQ(w->garbledRows(true), (std::vector<long>{3, 2}));
        EXPECT_EQ(w->st_code->text(), QStringLiteral("按 UTF-8 读取，2 行可能有乱码（标红），可"));
        EXPECT_EQ(w->pb_code->text(), QStringLiteral("改按 GBK 读取"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c2.Background.Color")),
                  QStringLiteral("536870912\tcase(getrow() when 2 to 3 then 12632319 else 536870912)"));
        keepOnly(w, {1, 7, 8});
        rt::test::answerMessageBox(2);
        rt::test::click(w->pb_ok);
        EXPECT_EQ(rt::test::messageBoxes().back().text,
                  QStringLiteral("数据栏中标红的 2 行（第 3、2 行）按 UTF-8 读取可能有乱码，可以改按 GBK 读取或先改正它们。\n是否仍然导入？"));
        EXPECT_TRUE(w->isOpen());
        // a row inserted before them moves the marks
        w->dw_1->scrollToRow(1);
        w->triggerEvent(QStringLiteral("ue_insertrow"));
        EXPECT_EQ(w->garbledRows(), (std::vector<long>{3, 4}));
        EXPECT_EQ(w->garbledRows(true), (std::vector<long>{4, 3}));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c1.Background.Color")),
                  QStringLiteral("536870912\tcase(getrow() when 3 to 4 then 12632319 else 536870912)"));
        // the other reading reads the GBK row as written
        rt::test::click(w->pb_code);
        ASSERT_EQ(w->dw_1->rowCount(), 4);
        EXPECT_EQ(w->dw_1->getItemString(3, QStringLiteral("c2")), QStringLiteral("梁娜"));
        const std::vector<long> inGbk = w->garbledRows();
        EXPECT_EQ(std::count(inGbk.begin(), inGbk.end(), 3), 0);
        // UTF-8 chosen again: the row it cannot read is marked (one that
        // merely reads as well in GBK no longer, the user having chosen)
        rt::test::click(w->pb_code);
        EXPECT_EQ(w->garbledRows(), std::vector<long>{3});
        // that row deleted, nothing is in question and nothing asked
        w->dw_1->scrollToRow(3);
        w->dw_1->setRow(3);
        w->triggerEvent(QStringLiteral("ue_delrow"));
        ASSERT_EQ(w->dw_1->rowCount(), 3);
        EXPECT_TRUE(w->garbledRows().empty());
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c2.Background.Color")), QStringLiteral("536870912"));
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(boxTexts().back(), kSuccess);
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh >= 3 ORDER BY bh")), QStringLiteral("赵丽\nĪ\n李强"));
}

// Records with more fields than the preview has columns lose the fields
// beyond them, and records with fewer fields than the imported columns
// leave those columns empty: 确定 names their lines and asks first; "否"
// writes nothing and leaves the window open.
TEST_F(ImportPreview, RecordsOfAnotherWidthAreNamedBeforeWriting)
{
    QStringList wide{QStringLiteral("4"), QStringLiteral("钱七"), QStringLiteral("1")};
    for (int i = 4; i <= 40; ++i)
        wide << QStringLiteral("f%1").arg(i);
    const QString file = writeText(QStringLiteral("width.txt"), {QStringLiteral("3\t王五\t1"), wide.join(u'\t'), QStringLiteral("5\t孙八"),
                                                                 QStringLiteral("6\t周九\t0"), QStringLiteral("7")});
    const QString question = QStringLiteral("文件中有些行的字段数与导入的列不符：\n"
                                            "第 2 行的字段多于数据栏的 34 列，第 35 个以后的字段不会导入；\n"
                                            "第 3、5 行的字段少于导入的 3 列，缺少的列将为空。\n"
                                            "是否继续导入？");
    for (const int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        rt::test::clearMessageBoxes();
        const QString result = import(file, [&](w_import *w) {
            keepOnly(w, {1, 7, 8});
            rt::test::answerMessageBox(answer);
            if (answer == 1)
                rt::test::answerMessageBox(1);
            rt::test::click(w->pb_ok);
            EXPECT_EQ(w->isOpen(), answer == 2);
        });
        ASSERT_GE(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes().front().text, question);
        EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Question));
        EXPECT_EQ(rt::test::messageBoxes().front().buttons, int(rt::YesNo));
        if (answer == 2) {
            EXPECT_EQ(boxTexts().size(), 1);
            EXPECT_EQ(result, QString());
            EXPECT_EQ(students(), QStringLiteral("1|张三|1|300\n2|李四|0|200"));
        } else {
            EXPECT_EQ(boxTexts(), (QStringList{question, kSuccess}));
            EXPECT_EQ(result, QStringLiteral("success"));
            EXPECT_EQ(query(QStringLiteral("SELECT bh, name, sex FROM fb_xsxx WHERE bh > 2 ORDER BY bh")),
                      QStringLiteral("3|王五|1\n4|钱七|1\n5|孙八|<null>\n6|周九|0\n7|<null>|<null>"));
        }
    }
}

TEST_F(ImportPreview, NoTargetNoPathOrAnotherRoleClosesTheWindow)
{
    const QString file = writeText(QStringLiteral("a.txt"), {QStringLiteral("1")});
    struct Case {
        QString path;
        bool target;
        QString role;
        QString text;
    };
    const std::vector<Case> cases = {
        {file, false, QStringLiteral("超级用户"), QStringLiteral("没有指定要导入数据的列表!!!")},
        {QString(), true, QStringLiteral("超级用户"), QStringLiteral("没有指定要导入的文件!!!")},
        {file, true, QStringLiteral("系统管理员"), QStringLiteral("对不起，您没有导入数据的权限!!!")},
    };
    for (const Case &c : cases) {
        gs_userstatus = c.role;
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        bool reached = false;
        gs_parm = c.path;
        rt::test::onOpen(QStringLiteral("w_import"), [&](rt::Window *) { reached = true; });
        if (c.target)
            rt::openWithParm(QStringLiteral("w_import"), list);
        else
            rt::open(QStringLiteral("w_import"));
        rt::test::clearOnOpen();
        EXPECT_FALSE(reached) << c.text.toStdString();
        EXPECT_EQ(boxTexts(), QStringList{c.text});
        EXPECT_EQ(rt::message().StringParm, QString());
    }
}

} // namespace
