#pragma once
// The rule one line of an imported text is read by: which of its readings
// (UTF-8, the code page GBK/GB18030) can be what a school wrote, and the one
// it is stored in without a question. readImportText() applies it to every
// line; the tests sweep it over every character of the code pages.

#include "runtime/dw/import/importers.h"

#include <QByteArrayView>
#include <QStringView>

namespace rt::dw {

// Whether a line of text, as one encoding reads it, holds only what the
// fields of a class list hold: names, addresses, remarks, numbers. Text
// holding any of these is no such line: bytes the reading fails on
// (U+FFFD), controls and format characters, characters of private use,
// unassigned ones and noncharacters, symbols (math, currency, shapes, box
// drawing), punctuation and blanks other than those Chinese text is written
// with (¡ § «, a no-break space), numbers other than digits (①, ²),
// modifier letters (ˇ, ʹ),
// phonetic letters (IPA), a mark set on no letter, a word mixing scripts
// (κ־ is punctuation after a Greek letter, fine; "Жǿ" is no word), a Latin
// word of a shape no name has (ĪLily: two capitals then small letters;
// LilyĪ: a capital alone at its end), and a Chinese character joined to
// Latin letters other than as names and addresses join them: a Latin word
// may follow a Chinese character when it begins with a capital (莫Lily), and
// capitals may stand between Chinese characters or after a digit (幸福路5号B栋,
// 3A座); a small letter never touches a Chinese character (Jos茅 is the code
// page's reading of José, 艁ukasz of Łukasz). Names are written in
// Chinese characters (with kana), Latin letters of the languages' alphabets
// (not the phonetic ones, nor the letters of tones and clicks: Ǯ, ƽ), Greek
// and Cyrillic of today's alphabets, a word beginning with a capital (κΰ is
// none), and Hangul, each word in one of them; letters of
// other scripts are none (a line of Hebrew or Arabic reads as names in no
// encoding: the rule then asks about it where the other reading is valid,
// and where the other reading holds names it is taken: a file wholly of
// such names may be read as the code page).
bool holdsNames(QStringView line);

// Whether the line holds Chinese characters (or kana) and no other letter
// beyond ASCII: two readings of one line that are both so (赵丽 in UTF-8 is
// 璧典附 in the code page) cannot be told apart by what a name holds.
bool chineseLettersOnly(QStringView line);

// How one line's bytes read: whether each reading is valid, whether it
// holds names (holdsNames()), whether both are Chinese characters alone,
// and then which of them reads clearly better (Auto: neither): the one that
// makes fewer characters of the same bytes, of the more common ones (the
// code page's reading of UTF-8 makes three of two: 赵丽 is 璧典附).
struct LineReadings {
    bool utf8 = false, gbk = false;
    bool utf8Names = false, gbkNames = false;
    bool chineseBoth = false;
    TextEncoding chineseReads = TextEncoding::Auto;
};

// The reading a line is stored in without a question, Auto when it is
// asked about: the only valid reading; of two valid ones, the only one
// holding names. Two that both hold names are asked about, and so are two
// neither holds names in; only two readings of Chinese characters alone,
// where what a name holds cannot tell, go to the one that reads clearly
// better (chineseReads).
TextEncoding lineReading(const LineReadings &l);

// Whether a line read as the code page may be Big5 instead: its code page
// reading holds no names while its Big5 reading is valid and does. `big5`
// gets that reading.
bool readsAsBig5(QByteArrayView bytes, QString *big5 = nullptr);

// Whether the code page's reading of the bytes holds a two-byte character
// beyond the Chinese characters of GB2312 (lead byte 0xB0 to 0xF7, trail
// byte 0xA1 to 0xFE): its symbols, GBK's added characters, the areas of
// user-defined ones. Big5 bytes read so wherever their trail byte is 0x40
// to 0x7E or their lead byte is below 0xB0; a line of the common Chinese
// characters written in the code page never does.
bool beyondGb2312Hanzi(QByteArrayView bytes);

// Whether the bytes are valid Big5 whose reading holds names (holdsNames()).
// `big5` gets that reading.
bool readsAsBig5Names(QByteArrayView bytes, QString *big5 = nullptr);

// Whether a line whose code page reading holds names may be Big5 all the
// same: that reading holds a character beyond GB2312's Chinese characters
// (beyondGb2312Hanzi()), and its Big5 reading is valid and holds names too
// ("許瑋甯" in Big5 reads "砛蕹诂" in the code page). A name of a rare
// character beyond GB2312 written in the code page may read so (李玥 is
// 燠則 in Big5), so the user is asked, not refused. `big5` gets that reading.
bool mayBeBig5(QByteArrayView bytes, QString *big5 = nullptr);

// Whether the bytes are wholly valid GB18030, stopping at the first that
// is not (as the code page's decoder reads them: two bytes with a trail of
// 0x40 to 0xFE but 0x7F, or four bytes in the ranges that are mapped).
bool validGb18030(QByteArrayView in);

} // namespace rt::dw
