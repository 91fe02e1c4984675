#pragma once
// Generated tables of class lists whose encodings a reader may take for one
// another, a thousand files and more each, from fixed seeds (the same files
// on every run): UTF-8 lists, with or without a byte-order mark, holding
// rows of the code page whose bytes happen to be valid UTF-8 too ("魏志 …
// 住校" is "κ־ … סУ" in UTF-8); a UTF-16 file joined with a UTF-8 or a
// code page file; files of one row whose only Chinese is one character;
// lists with pinyin in tone marks or accented Latin names; plain lists of
// common and rare names in either encoding; UTF-8 lists of Latin names
// whose letters with marks begin a word too (Łukasz Dubois, Dubois Ángel),
// alone or with rows of the code page. Each file keeps what it holds
// as written and which of its lines were written in another encoding than
// the rest, so that a test can tell whether a reading stores it as written
// and which lines the reading gets wrong.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace rt::test {

enum class EncodingTable {
    MarkedUtf8WithGbkRows,     // a marked UTF-8 list with 1 to 5 code page rows valid as UTF-8
    Utf8WithGbkRows,           // the same without the mark
    MarkedUtf8ThenGbk,         // a marked UTF-8 list joined with a code page list of such rows
    JoinedUtf16,               // a marked UTF-16 list joined with a UTF-8 or code page list, or after a UTF-8 one
    OneCharacterRow,           // one row whose only Chinese is one character, in the code page or UTF-8
    PinyinList,                // UTF-8 or code page lists with pinyin in tone marks
    AccentedList,              // UTF-8 or code page lists with accented Latin names
    Utf8List,                  // plain UTF-8 lists of common and rare names
    GbkList,                   // the same in the code page
    LatinNameList,             // UTF-8 lists of Latin names, a mark on a word's first letter too
    LatinNamesWithGbkRows,     // the same with 1 to 5 code page rows valid as UTF-8
};

struct EncodedFile {
    QByteArray bytes;
    QString text;                     // what the file holds, as written
    bool gbk = false;                 // written (mostly) in the code page
    bool utf16 = false;               // a UTF-16 part
    std::vector<long> foreign;        // lines (1-based) written in another encoding than most of the file
};

namespace encoding_tables {

// A small fixed-seed generator (the same numbers on every platform).
struct Seeded {
    quint32 state;
    quint32 next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    int below(int n) { return int(next() % quint32(n)); }
    template <class T> const T &pick(const std::vector<T> &v) { return v[size_t(below(int(v.size())))]; }
};

inline QByteArray inGbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

inline QStringList chars(const QString &s)
{
    QStringList out;
    for (qsizetype i = 0; i < s.size(); ++i)
        out << (s[i].isHighSurrogate() ? s.mid(i++, 2) : s.mid(i, 1));
    return out;
}

// Family names, and characters of given names: the common ones, the less
// common of the code page's second level, and rare ones beyond it (赟, 堃).
inline const QStringList &families()
{
    static const QStringList v = chars(QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈"
                                                      "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
                                                      "窦靳蔺鄢邝"));
    return v;
}
inline const QStringList &givens()
{
    static const QStringList v = chars(QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏建文辉力斌宇浩凯健俊帆帅旭宁婷雪琳晨欣怡佳"
                                                      "志国梅林春燕昊晟淼焱昱琦璐瑶菲妍彤睿哲赟堃喆玥珺璟翀犇垚彧祎燊䶮"));
    return v;
}
inline const QStringList &places()
{
    static const QStringList v = {QStringLiteral("城关镇"), QStringLiteral("幸福路"), QStringLiteral("人民路"), QStringLiteral("解放路"),
                                  QStringLiteral("建设街"), QStringLiteral("中山路"), QStringLiteral("新华街"), QStringLiteral("胜利路"),
                                  QStringLiteral("东风路"), QStringLiteral("朝阳路"), QStringLiteral("文化路"), QStringLiteral("团结村"),
                                  QStringLiteral("光明街"), QStringLiteral("滨江花园"), QStringLiteral("桃园小区")};
    return v;
}
inline const QStringList &remarks()
{
    static const QStringList v = {QString(), QString(), QString(), QString(), QStringLiteral("转学"), QStringLiteral("住校"),
                                  QStringLiteral("走读"), QStringLiteral("借读"), QStringLiteral("复学")};
    return v;
}

// Characters of the code page whose two bytes are valid UTF-8 too (a lead
// of C2 to DF, a trail of A1 to BF): a row made of them reads in both.
inline const QStringList &utf8LookingChars()
{
    static const QStringList v = [] {
        QStringList out;
        QStringDecoder dec("GB18030");
        for (int lead = 0xC2; lead <= 0xDF; ++lead)
            for (int trail = 0xA1; trail <= 0xBF; ++trail) {
                if (lead == 0xD7 && trail >= 0xFA)
                    continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString c = dec.decode(QByteArrayView(pair, 2));
                if (c.size() == 1 && c[0].unicode() >= 0x4E00 && c[0].unicode() <= 0x9FA5)
                    out << c;
            }
        return out;
    }();
    return v;
}

enum class Flavour { Plain, Pinyin, Accented, Latin };

// Latin given and family names, marks on their first letters among them,
// whose UTF-8 bytes read as the code page's too (Ł C5 81 as 艁, Á C3 81 as 脕).
inline const QStringList &latinGivens()
{
    static const QStringList v = {QStringLiteral("Łukasz"), QStringLiteral("Ángel"), QStringLiteral("Émile"), QStringLiteral("Óscar"),
                                  QStringLiteral("Íñigo"), QStringLiteral("Šimon"), QStringLiteral("Žofia"), QStringLiteral("Ørjan"),
                                  QStringLiteral("Åsa"), QStringLiteral("Éva"), QStringLiteral("Čeněk"), QStringLiteral("Ōta"),
                                  QStringLiteral("José"), QStringLiteral("Zoë"), QStringLiteral("Anna"), QStringLiteral("Marek")};
    return v;
}
inline const QStringList &latinFamilies()
{
    static const QStringList v = {QStringLiteral("Dubois"), QStringLiteral("Nowak"), QStringLiteral("Ødegaard"), QStringLiteral("Çelik"),
                                  QStringLiteral("Ångström"), QStringLiteral("Šimek"), QStringLiteral("Żak"), QStringLiteral("Ólafsson"),
                                  QStringLiteral("García"), QStringLiteral("Lefèvre"), QStringLiteral("Wałęsa"), QStringLiteral("Dvořák"),
                                  QStringLiteral("Úlehla"), QStringLiteral("Île"), QStringLiteral("Müller"), QStringLiteral("Smith")};
    return v;
}

// One student's line (fields joined by TABs, without its line end).
inline QString studentLine(Seeded &r, int number, Flavour flavour)
{
    QString name = families()[r.below(int(families().size()))];
    for (int k = r.below(3) == 0 ? 2 : 1; k > 0; --k)
        name += givens()[r.below(int(givens().size()))];
    // (half the addresses without a Chinese character: the name alone tells the line's encoding)
    QString address = r.below(2) ? places()[r.below(int(places().size()))] + places()[r.below(int(places().size()))] +
                                       QStringLiteral("%1号%2栋%3室").arg(r.below(200) + 1).arg(QChar(u'A' + r.below(6))).arg(101 + r.below(1500))
                                 : QStringLiteral("Rm %1, No. %2").arg(101 + r.below(1500)).arg(r.below(200) + 1);
    QString remark = remarks()[r.below(int(remarks().size()))];
    static const QStringList pinyin = {QStringLiteral("Zhāng"), QStringLiteral("Wěi"), QStringLiteral("Lǚ"), QStringLiteral("Xiǎo"),
                                       QStringLiteral("Míng"), QStringLiteral("Guō"), QStringLiteral("Lì"), QStringLiteral("Huá"),
                                       QStringLiteral("Jìng"), QStringLiteral("Ōuyáng"), QStringLiteral("Nà"), QStringLiteral("Nǚ"),
                                       QStringLiteral("Chén"), QStringLiteral("Zhào"), QStringLiteral("Yáng"), QStringLiteral("Xú")};
    static const QStringList latin = {QStringLiteral("José"), QStringLiteral("Müller"), QStringLiteral("André"), QStringLiteral("Zoë"),
                                      QStringLiteral("Renée"), QStringLiteral("Jürgen"), QStringLiteral("Céline"), QStringLiteral("Hélène"),
                                      QStringLiteral("Noël"), QStringLiteral("Inès"), QStringLiteral("Chloé"), QStringLiteral("Björn")};
    // the name, or the remark, in pinyin or in Latin letters
    if (flavour == Flavour::Latin) {
        // every name in Latin letters, given name first or last
        const QString given = latinGivens()[r.below(int(latinGivens().size()))], family = latinFamilies()[r.below(int(latinFamilies().size()))];
        name = r.below(2) ? given + u' ' + family : family + u' ' + given;
    }
    const QStringList *letters = flavour == Flavour::Pinyin ? &pinyin : flavour == Flavour::Accented ? &latin : nullptr;
    if (letters && r.below(3) != 0) {
        const QString written = (*letters)[r.below(int(letters->size()))] + u' ' + (*letters)[r.below(int(letters->size()))];
        (r.below(2) ? name : remark) = written;
        if (flavour == Flavour::Accented && r.below(4) == 0)
            address += QStringLiteral(" Café");
    }
    return QStringList{QString::number(number), name, QString::number(r.below(2)), address, remark}.join(u'\t');
}

// A row of characters whose code page bytes are valid UTF-8 ("魏志 … 住校").
inline QString utf8LookingLine(Seeded &r, int number)
{
    const QStringList &set = utf8LookingChars();
    auto word = [&](int n) {
        QString w;
        for (int k = 0; k < n; ++k)
            w += set[r.below(int(set.size()))];
        return w;
    };
    return QStringList{QString::number(number), word(2 + r.below(2)), QString::number(r.below(2)),
                       word(2 + r.below(3)) + QString::number(r.below(200) + 1) + word(1), r.below(2) ? word(2) : QString()}
        .join(u'\t');
}

} // namespace encoding_tables

// The table's `files` files from `seed`.
inline std::vector<EncodedFile> encodingTable(EncodingTable table, int files, quint32 seed)
{
    using namespace encoding_tables;
    Seeded r{seed};
    std::vector<EncodedFile> out;
    out.reserve(size_t(files));
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    for (int f = 0; f < files; ++f) {
        EncodedFile file;
        const QString end = r.below(4) == 0 ? QStringLiteral("\n") : QStringLiteral("\r\n");
        auto list = [&](int first, int rows, Flavour flavour = Flavour::Plain) {
            QString t;
            for (int i = 0; i < rows; ++i)
                t += studentLine(r, first + i, flavour) + end;
            return t;
        };
        switch (table) {
        case EncodingTable::MarkedUtf8WithGbkRows:
        case EncodingTable::Utf8WithGbkRows:
        case EncodingTable::LatinNamesWithGbkRows: {
            // 1 to 5 rows of the code page among 40 to 300 of UTF-8
            const int rows = 40 + r.below(261), foreign = 1 + r.below(5);
            std::vector<int> at;
            while (int(at.size()) < foreign) {
                const int line = 1 + r.below(rows);
                if (std::find(at.begin(), at.end(), line) == at.end())
                    at.push_back(line);
            }
            std::sort(at.begin(), at.end());
            if (table == EncodingTable::MarkedUtf8WithGbkRows)
                file.bytes = "\xEF\xBB\xBF";
            for (int line = 1; line <= rows; ++line) {
                const bool gbkRow = std::find(at.begin(), at.end(), line) != at.end();
                const Flavour flavour = table == EncodingTable::LatinNamesWithGbkRows ? Flavour::Latin : Flavour::Plain;
                const QString l = (gbkRow ? utf8LookingLine(r, line) : studentLine(r, line, flavour)) + end;
                file.text += l;
                file.bytes += gbkRow ? inGbk(l) : l.toUtf8();
                if (gbkRow)
                    file.foreign.push_back(line);
            }
            break;
        }
        case EncodingTable::MarkedUtf8ThenGbk: {
            const int rows = 20 + r.below(200), more = 1 + r.below(60);
            file.text = list(1, rows);
            file.bytes = "\xEF\xBB\xBF" + file.text.toUtf8();
            for (int i = 0; i < more; ++i) {
                const QString l = utf8LookingLine(r, rows + i + 1) + end;
                file.text += l;
                file.bytes += inGbk(l);
                file.foreign.push_back(rows + i + 1);
            }
            break;
        }
        case EncodingTable::JoinedUtf16: {
            const int rows = 20 + r.below(150), more = 1 + r.below(100);
            const QString first = list(1, rows), second = list(rows + 1, more);
            const bool bigEndian = r.below(2);
            QStringEncoder &u16 = bigEndian ? be : le;
            const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
            file.text = first + second;
            file.utf16 = true;
            switch (r.below(3)) {
            case 0:   // UTF-16, then UTF-8
                file.bytes = mark + QByteArray(u16.encode(first)) + second.toUtf8();
                break;
            case 1:   // UTF-16, then the code page
                file.bytes = mark + QByteArray(u16.encode(first)) + inGbk(second);
                break;
            default:   // UTF-8, then UTF-16 with its mark
                file.bytes = first.toUtf8() + mark + QByteArray(u16.encode(second));
                break;
            }
            break;
        }
        case EncodingTable::OneCharacterRow: {
            // mostly characters whose code page bytes read as UTF-8 too
            const QStringList &set = r.below(4) ? utf8LookingChars() : givens();
            const QString c = set[r.below(int(set.size()))];
            file.text = QStringLiteral("%1\t%2\t%3\t20%4-%5-%6")
                            .arg(1000 + r.below(9000))
                            .arg(c)
                            .arg(r.below(2))
                            .arg(10 + r.below(15))
                            .arg(1 + r.below(12), 2, 10, QChar(u'0'))
                            .arg(1 + r.below(28), 2, 10, QChar(u'0'));
            if (r.below(2))
                file.text += end;
            file.gbk = r.below(3) != 0;
            file.bytes = file.gbk ? inGbk(file.text) : file.text.toUtf8();
            break;
        }
        case EncodingTable::PinyinList:
        case EncodingTable::AccentedList:
        case EncodingTable::Utf8List:
        case EncodingTable::GbkList: {
            const Flavour flavour = table == EncodingTable::PinyinList     ? Flavour::Pinyin
                                    : table == EncodingTable::AccentedList ? Flavour::Accented
                                                                           : Flavour::Plain;
            // mostly long lists, some of a few rows
            const int rows = r.below(5) == 0 ? 1 + r.below(10) : 30 + r.below(271);
            file.text = list(1, rows, flavour);
            file.gbk = table == EncodingTable::GbkList || (table != EncodingTable::Utf8List && r.below(4) == 0);
            file.bytes = file.gbk ? inGbk(file.text) : file.text.toUtf8();
            break;
        }
        case EncodingTable::LatinNameList:
            // lists of 300 rows, as a school's intake of foreign students
            file.text = list(1, 300, Flavour::Latin);
            file.bytes = file.text.toUtf8();
            break;
        }
        out.push_back(std::move(file));
    }
    return out;
}

} // namespace rt::test
