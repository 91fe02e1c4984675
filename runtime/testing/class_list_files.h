#pragma once
// Class lists as schools hand them to an import: generated students (a
// name, the sex, an address with digits and Latin letters, a remark now and
// then) written in every encoding a school's programs write, and the same
// lists joined two by two in different encodings, with one row or byte of
// another encoding (also one whose bytes are valid in both), with accents
// and pinyin, with CR line ends, a NUL past the first 64 KiB, a byte-order
// mark at a line start, a UTF-16 file joined with a UTF-8 one, one row of
// one character, Chinese names joined to Latin ones (莫Lily, whose code page
// bytes are "ĪLily" in UTF-8), a Big5 file. Each file says what
// an import must do with it: store exactly what it holds, show the rows in
// question and ask, or refuse it.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <functional>
#include <vector>

namespace rt::test {

struct ClassStudent {
    int number = 0;
    QString name;
    int sex = 0;
    QString address;
    QString remark;   // mostly empty
};

// `rows` students numbered from `first`; `flavour` 0 plain names, 1 names
// with characters beyond the BMP and rare ideographs (four bytes in
// GB18030), 2 pinyin with tone marks and accented Latin letters in the
// remark and the address.
inline std::vector<ClassStudent> classStudents(int first, int rows, int flavour = 0)
{
    static const QStringList family = {QStringLiteral("梁"), QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"),
                                       QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"),
                                       QStringLiteral("黄"), QStringLiteral("周"), QStringLiteral("吴"), QStringLiteral("欧阳")};
    static const QStringList given = {QStringLiteral("娜"), QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("强"),
                                      QStringLiteral("洋"), QStringLiteral("静"), QStringLiteral("敏"), QStringLiteral("丽"),
                                      QStringLiteral("磊"), QStringLiteral("杰"), QStringLiteral("霞"), QStringLiteral("晓明")};
    static const QStringList rare = {QStringLiteral("𠮷"), QStringLiteral("䶮"), QStringLiteral("𡈼"), QStringLiteral("㛃")};
    static const QStringList pinyin = {QStringLiteral("Zhào Lì"), QStringLiteral("Lǚ Wěi"), QStringLiteral("Ōuyáng Nà"),
                                       QStringLiteral("José Müller"), QStringLiteral("Chén Jìng")};
    std::vector<ClassStudent> out;
    for (int i = first; i < first + rows; ++i) {
        ClassStudent s;
        s.number = i;
        s.name = family[i % family.size()] + given[(i / 3) % given.size()];
        if (flavour == 1 && i % 5 == 0)
            s.name += rare[(i / 5) % rare.size()];
        s.sex = i % 2;
        s.address = QStringLiteral("城关镇幸福路%1号%2栋%3室").arg(i % 97 + 1).arg(QChar(u'A' + i % 6)).arg(1300 + i % 40);
        if (i % 9 == 0)
            s.remark = QStringLiteral("转学");
        if (flavour == 2 && i % 4 == 0) {
            s.remark = pinyin[(i / 4) % pinyin.size()];
            s.address += QStringLiteral(" Café");
        }
        out.push_back(s);
    }
    return out;
}

enum class ListEncoding { Gbk, Utf8, Utf8Marked, Utf16LE, Utf16BE };

inline QByteArray encodedList(const QString &text, ListEncoding e)
{
    switch (e) {
    case ListEncoding::Gbk: {
        QStringEncoder enc("GB18030");
        return enc.encode(text);
    }
    case ListEncoding::Utf8: return text.toUtf8();
    case ListEncoding::Utf8Marked: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case ListEncoding::Utf16LE: {
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
    }
    case ListEncoding::Utf16BE: {
        QStringEncoder enc(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(enc.encode(text));
    }
    }
    return {};
}

struct ClassListFile {
    enum Outcome { Stored, Asked, Refused };
    const char *name;
    QByteArray bytes;
    Outcome outcome;
    std::vector<ClassStudent> students;   // what is stored, for Stored
    const char *refusal = "空字符（NUL），不是文本文件。";   // what a refusal says, for Refused
};

// The files, each line made by `line` from a student (fields joined by
// TABs, without its line end).
inline std::vector<ClassListFile> classListFiles(const std::function<QString(const ClassStudent &)> &line, int rows = 200)
{
    auto text = [&](const std::vector<ClassStudent> &students, const QString &end = QStringLiteral("\r\n")) {
        QString t;
        for (const ClassStudent &s : students)
            t += line(s) + end;
        return t;
    };
    auto join = [](std::vector<ClassStudent> a, const std::vector<ClassStudent> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // (a part joined to UTF-16 of an even length, so that it is no broken UTF-16: a blank at its end)
    auto even = [](QByteArray part) { return part.size() % 2 ? part.insert(part.size() - 2, ' ') : part; };
    const std::vector<ClassStudent> plain = classStudents(1, rows), second = classStudents(rows + 1, rows / 2);
    const std::vector<ClassStudent> rare = classStudents(1, rows, 1), accented = classStudents(1, rows, 2);
    const std::vector<ClassStudent> one = classStudents(rows + 1, 1);
    const std::vector<ClassStudent> many = classStudents(1, 2000);
    // a row whose code page bytes are valid UTF-8 too ("魏志 … 住校" is "κ־ … סУ")
    std::vector<ClassStudent> utf8Looking = one;
    utf8Looking.front().name = QStringLiteral("魏志");
    utf8Looking.front().address = QStringLiteral("住校");
    utf8Looking.front().remark.clear();
    // one row, its only Chinese one character whose code page bytes are one
    // letter in UTF-8: both readings names (莫 is "Ī")
    std::vector<ClassStudent> narrow = classStudents(1, 1);
    narrow.front().name = QStringLiteral("莫");
    narrow.front().address = QStringLiteral("2010-01-10");
    narrow.front().remark.clear();
    // Chinese names joined to Latin ones, whose code page bytes are valid
    // UTF-8 too: "莫Lily" is "ĪLily", "钱Tony" "ǮTony" (the addresses in
    // Latin letters, so that the name alone tells)
    auto joinedToLatin = [](std::vector<ClassStudent> s) {
        static const QStringList names = {QStringLiteral("莫Lily"), QStringLiteral("钱Tony"), QStringLiteral("冉Amy")};
        for (size_t i = 0; i < s.size(); ++i) {
            s[i].name = names[qsizetype(i) % names.size()];
            s[i].address = QStringLiteral("Rm %1").arg(100 + s[i].number);
            s[i].remark.clear();
        }
        return s;
    };
    const std::vector<ClassStudent> joined = joinedToLatin(classStudents(1, 3)), joinedRow = joinedToLatin(one);
    // a Latin name ending in a character whose code page bytes are a
    // phonetic letter or mark in UTF-8: "Mary偏" is "Maryƫ", "Jack坛" "Jack̳"
    std::vector<ClassStudent> phoneticRow = joinedToLatin(one);
    phoneticRow.front().name = QStringLiteral("Mary偏 Jack坛");
    std::vector<ClassStudent> latin = plain;
    static const QStringList latinNames = {QStringLiteral("Łukasz Dubois"), QStringLiteral("Žofia Nowak"), QStringLiteral("José García"),
                                           QStringLiteral("Ōta Šimek")};
    for (size_t i = 0; i < latin.size(); ++i)
        latin[i].name = latinNames[qsizetype(i) % latinNames.size()];
    // a Big5 file: its code page reading garbled (王小明 is three characters of private use)
    QStringEncoder toBig5("Big5");
    std::vector<ClassStudent> taiwan = classStudents(1, 3);
    static const QStringList big5Names = {QStringLiteral("黃婷雅"), QStringLiteral("王小明"), QStringLiteral("陳怡君")};
    for (size_t i = 0; i < taiwan.size(); ++i) {
        taiwan[i].name = big5Names[qsizetype(i)];
        taiwan[i].address = QStringLiteral("臺北市中正區%1號").arg(i + 1);
    }
    const QByteArray big5 = toBig5.encode(text(taiwan));
    QByteArray nul = encodedList(text(many), ListEncoding::Gbk);
    nul.insert(nul.indexOf('\n', 70000) - 3, '\0');
    using E = ListEncoding;
    using F = ClassListFile;
    return {
        {"GBK", encodedList(text(plain), E::Gbk), F::Stored, plain},
        {"GB18030 with four-byte characters", encodedList(text(rare), E::Gbk), F::Stored, rare},
        {"UTF-8", encodedList(text(plain), E::Utf8), F::Stored, plain},
        {"UTF-8 with four-byte characters", encodedList(text(rare), E::Utf8), F::Stored, rare},
        {"UTF-8 with a mark", encodedList(text(plain), E::Utf8Marked), F::Stored, plain},
        {"UTF-16LE with a mark", encodedList(text(rare), E::Utf16LE), F::Stored, rare},
        {"UTF-16BE with a mark", encodedList(text(plain), E::Utf16BE), F::Stored, plain},
        {"UTF-8 with accents and pinyin", encodedList(text(accented), E::Utf8), F::Stored, accented},
        {"GBK with CR line ends", encodedList(text(plain, QStringLiteral("\r")), E::Gbk), F::Stored, plain},
        {"UTF-8 with CR line ends", encodedList(text(plain, QStringLiteral("\r")), E::Utf8), F::Stored, plain},
        {"UTF-16LE with LF line ends", encodedList(text(plain, QStringLiteral("\n")), E::Utf16LE), F::Stored, plain},
        {"UTF-8 files joined, each with its mark", encodedList(text(plain), E::Utf8Marked) + encodedList(text(second), E::Utf8Marked),
         F::Stored, join(plain, second)},
        {"UTF-16 files joined, each with its mark", encodedList(text(plain), E::Utf16LE) + encodedList(text(second), E::Utf16LE),
         F::Stored, join(plain, second)},
        {"UTF-8 and GBK joined", encodedList(text(plain), E::Utf8) + encodedList(text(second), E::Gbk), F::Asked, {}},
        {"GBK and UTF-8 joined", encodedList(text(plain), E::Gbk) + encodedList(text(second), E::Utf8), F::Asked, {}},
        {"UTF-8 with one GBK row", encodedList(text(plain), E::Utf8) + encodedList(text(one), E::Gbk), F::Asked, {}},
        {"GBK with one UTF-8 row", encodedList(text(plain), E::Gbk) + encodedList(text(one), E::Utf8), F::Asked, {}},
        {"marked UTF-8 with one GBK row", encodedList(text(plain), E::Utf8Marked) + encodedList(text(one), E::Gbk), F::Asked, {}},
        {"marked UTF-8 with one GBK row valid as UTF-8", encodedList(text(plain), E::Utf8Marked) + encodedList(text(utf8Looking), E::Gbk),
         F::Asked, {}},
        {"UTF-8 with one GBK row valid as UTF-8", encodedList(text(plain), E::Utf8) + encodedList(text(utf8Looking), E::Gbk), F::Asked, {}},
        {"a marked UTF-16 file and a UTF-8 file joined", encodedList(text(plain), E::Utf16LE) + even(encodedList(text(second), E::Utf8)),
         F::Asked, {}},
        {"a UTF-8 file and a marked UTF-16 file joined", even(encodedList(text(one), E::Utf8)) + encodedList(text(plain), E::Utf16BE), F::Asked,
         {}},
        {"a one-character GBK row", encodedList(text(narrow), E::Gbk), F::Asked, {}},
        {"UTF-8 with one byte of Latin-1", encodedList(text(plain), E::Utf8) + QByteArray("999\tCaf\xE9\t1\r\n"), F::Asked, {}},
        {"GBK with a NUL past 64 KiB", nul, F::Refused, {}},
        {"GBK names joined to Latin ones", encodedList(text(joined), E::Gbk), F::Stored, joined},
        {"UTF-8 with one GBK row of a name joined to a Latin one", encodedList(text(plain), E::Utf8) + encodedList(text(joinedRow), E::Gbk),
         F::Asked, {}},
        {"UTF-8 Latin names with one GBK row of a name joined to a Latin one",
         encodedList(text(latin), E::Utf8) + encodedList(text(joinedRow), E::Gbk), F::Asked, {}},
        {"UTF-8 Latin names with one GBK row of a Latin name ending in a character",
         encodedList(text(latin), E::Utf8) + encodedList(text(phoneticRow), E::Gbk), F::Asked, {}},
        {"Big5", big5, F::Refused, {}, "文件可能是 Big5（繁体中文）编码"},
    };
}

} // namespace rt::test
