/*
 * Turns a QVariant into display text under a mask. format() cuts the mask into sections, settles
 * nulls and plain-text masks, then picks a path by the value's type: dateTokens() and
 * formatDateTime() for dates, numberWithSections() and formatNumber() for numbers, while text
 * fills @ places or is read as a date or number if it parses as one. The order of these checks
 * matters, since one mask can satisfy several of them. Nothing is kept between calls.
 */
#include "runtime/core/format.h"

#include "runtime/core/convert.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <vector>

namespace rt {

namespace {

const char *const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMonthLong[] = {"January", "February", "March", "April", "May", "June",
                                  "July", "August", "September", "October", "November", "December"};
const char *const kDayShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kDayLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Splits a mask into its ";" sections; quotes, escapes and brackets hide ";".
QStringList sections(const QString &mask)
{
    // Quotes, backslashes and brackets stay in the pieces, because the later parsers need them to
    // tell literal text from placeholders. The last piece is added even when empty, so callers can
    // rely on at(0): "0.00;" gives "0.00" and "".
    QStringList out;
    QString cur;
    bool quote = false;
    int bracket = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (quote) {
            cur += c;
            if (c == u'"')
                quote = false;
            continue;
        }
        if (c == u'\\' && i + 1 < mask.size()) {
            cur += c;
            cur += mask.at(++i);
            continue;
        }
        if (c == u'"')
            quote = true;
        else if (c == u'[')
            ++bracket;
        else if (c == u']' && bracket > 0)
            --bracket;
        else if (c == u';' && bracket == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

bool isGeneral(const QString &section) { return section.trimmed().compare(QLatin1String("[general]"), Qt::CaseInsensitive) == 0; }

// ---- dates and times -------------------------------------------------

struct DateToken {
    enum Kind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, AP } kind;
    int width = 0;
    QString text;       // literal text
    bool upper = true;  // AM/PM case
};

// Reads the mask into literals and runs of one repeated letter, then settles in a second pass
// which months are minutes. Unquoted y, m, d, h, s and f count in either case, so a word
// containing them must be quoted or escaped to appear as text.
std::vector<DateToken> dateTokens(const QString &s)
{
    std::vector<DateToken> t;
    auto literal = [&](const QString &text) {
        if (!t.empty() && t.back().kind == DateToken::Literal)
            t.back().text += text;
        else
            t.push_back({DateToken::Literal, 0, text});
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const char16_t l = c.toLower().unicode();
        if (c == u'"') {
            qsizetype j = s.indexOf(u'"', i + 1);
            if (j < 0)
                j = s.size();
            literal(s.mid(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        if (c == u'\\' && i + 1 < s.size()) {
            literal(s.mid(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == u'[') {
            const qsizetype j = s.indexOf(u']', i);
            i = j < 0 ? s.size() : j + 1;
            continue;
        }
        // Tested before the letter runs, because the m in am/pm would otherwise be read as a
        // month. The case of the first letter decides the case of the output.
        if (s.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            t.push_back({DateToken::AmPm, 0, {}, c.isUpper()});
            i += 5;
            continue;
        }
        if (s.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            t.push_back({DateToken::AP, 0, {}, c.isUpper()});
            i += 3;
            continue;
        }
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's' || l == 'f') {
            qsizetype j = i;
            while (j < s.size() && s.at(j).toLower().unicode() == l)
                ++j;
            const int w = int(j - i);
            DateToken::Kind k = l == 'y' ? DateToken::Year
                : l == 'm'                ? DateToken::Month
                : l == 'd'                ? DateToken::Day
                : l == 'h'                ? DateToken::Hour
                : l == 's'                ? DateToken::Second
                                          : DateToken::Fraction;
            t.push_back({k, w, {}});
            i = j;
            continue;
        }
        literal(QString(c));
        ++i;
    }
    // "m" or "mm" after an hour or before seconds is minutes.
    for (size_t k = 0; k < t.size(); ++k) {
        // Longer runs are month names. For the shorter ones the nearest non-literal token on each
        // side decides: in "yyyy-mm-dd hh:mm" the first mm stands between year and day and stays a
        // month, the second follows the hour and becomes minutes.
        if (t[k].kind != DateToken::Month || t[k].width > 2)
            continue;
        int prev = -1, next = -1;
        for (int p = int(k) - 1; p >= 0; --p)
            if (t[size_t(p)].kind != DateToken::Literal) {
                prev = p;
                break;
            }
        for (size_t p = k + 1; p < t.size(); ++p)
            if (t[p].kind != DateToken::Literal) {
                next = int(p);
                break;
            }
        if ((prev >= 0 && t[size_t(prev)].kind == DateToken::Hour) || (next >= 0 && t[size_t(next)].kind == DateToken::Second))
            t[k].kind = DateToken::Minute;
    }
    return t;
}

bool hasDateTokens(const QString &s)
{
    for (const auto &t : dateTokens(s))
        if (t.kind != DateToken::Literal)
            return true;
    return false;
}

QString pad(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

QString formatDateTime(const QDate &d, const QTime &tm, const QString &section)
{
    const auto tokens = dateTokens(section);
    // One AM/PM or A/P token anywhere switches every hour in the mask to the 12-hour clock, even
    // an hour before it, so the tokens are scanned once before any output.
    bool twelve = false;
    for (const auto &t : tokens)
        if (t.kind == DateToken::AmPm || t.kind == DateToken::AP)
            twelve = true;
    QString out;
    for (const auto &t : tokens) {
        switch (t.kind) {
        case DateToken::Literal:
            out += t.text;
            break;
        case DateToken::Year:
            out += t.width <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            break;
        case DateToken::Month:
            if (t.width == 1)
                out += QString::number(d.month());
            else if (t.width == 2)
                out += pad(d.month(), 2);
            else if (t.width == 3)
                out += QLatin1String(kMonthShort[d.month() - 1]);
            else
                out += QLatin1String(kMonthLong[d.month() - 1]);
            break;
        case DateToken::Day:
            if (t.width == 1)
                out += QString::number(d.day());
            else if (t.width == 2)
                out += pad(d.day(), 2);
            else if (t.width == 3)
                out += QLatin1String(kDayShort[d.dayOfWeek() - 1]);
            else
                out += QLatin1String(kDayLong[d.dayOfWeek() - 1]);
            break;
        case DateToken::Hour: {
            int h = tm.hour();
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += t.width == 1 ? QString::number(h) : pad(h, 2);
            break;
        }
        case DateToken::Minute:
            out += t.width == 1 ? QString::number(tm.minute()) : pad(tm.minute(), 2);
            break;
        case DateToken::Second:
            out += t.width == 1 ? QString::number(tm.second()) : pad(tm.second(), 2);
            break;
        case DateToken::Fraction: {
            // QTime counts milliseconds, so the last three of the six digits are zeros. The
            // padding keeps leading zeros: 45 ms gives "045000", and fff shows "045".
            const QString micro = pad(tm.msec() * 1000, 6);
            out += micro.left(qMin(t.width, 6));
            break;
        }
        case DateToken::AmPm: {
            const bool pm = tm.hour() >= 12;
            const QString s = pm ? QStringLiteral("PM") : QStringLiteral("AM");
            out += t.upper ? s : s.toLower();
            break;
        }
        case DateToken::AP: {
            const bool pm = tm.hour() >= 12;
            const QString s = pm ? QStringLiteral("P") : QStringLiteral("A");
            out += t.upper ? s : s.toLower();
            break;
        }
        }
    }
    return out;
}

// ---- numbers ---------------------------------------------------------

struct NumberMask {
    QString prefix;      // text before the first digit placeholder
    QString inner;       // text between the placeholders, kept in order after the digits
    QString suffix;      // text after the last placeholder
    int intZeros = 0;    // forced integer digits
    bool hasInt = false;
    bool grouping = false;
    int decimals = 0;    // fraction placeholders
    int forcedDecimals = 0;
    bool percent = false;
};

NumberMask parseNumberMask(const QString &s)
{
    NumberMask m;
    bool seenDigit = false, afterPoint = false;
    QString pending;   // literal text since the last placeholder
    // Waiting text goes to the prefix at the first placeholder and to inner at later ones; what is
    // left at the end becomes the suffix. The grouping comma and the decimal point count as
    // placeholders too.
    auto placeholder = [&] {
        if (seenDigit)
            m.inner += pending;
        else
            m.prefix += pending;
        pending.clear();
        seenDigit = true;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            qsizetype j = s.indexOf(u'"', i + 1);
            if (j < 0)
                j = s.size();
            pending += s.mid(i + 1, j - i - 1);
            i = j;
        } else if (c == u'\\' && i + 1 < s.size()) {
            pending += s.at(++i);
        } else if (c == u'[') {
            const qsizetype j = s.indexOf(u']', i);
            i = j < 0 ? s.size() : j;
        } else if (c == u'#' || c == u'0') {
            placeholder();
            if (afterPoint) {
                ++m.decimals;
                if (c == u'0')
                    m.forcedDecimals = m.decimals;
            } else {
                m.hasInt = true;
                if (c == u'0')
                    ++m.intZeros;
            }
        } else if (c == u',' && !afterPoint && (seenDigit || (i + 1 < s.size() && (s.at(i + 1) == u'#' || s.at(i + 1) == u'0')))) {
            placeholder();
            m.grouping = true;
        } else if (c == u'.' && !afterPoint) {
            placeholder();
            afterPoint = true;
        } else {
            // The sign stays in the text as well as setting the flag. A quoted or escaped %
            // doesn't get here, so it prints without scaling the value.
            if (c == u'%')
                m.percent = true;
            pending += c;
        }
    }
    if (seenDigit)
        m.suffix = pending;
    else
        m.prefix += pending;
    return m;
}

QString formatNumber(double x, const QString &section, bool withSign)
{
    const NumberMask m = parseNumberMask(section);
    if (m.percent)
        x *= 100;
    // Rounds the magnitude, so both signs round alike and the minus is added at the end: -2.5
    // under "0" gives "-3".
    const double r = rt::round(std::fabs(x), m.decimals);
    const QString text = QString::number(r, 'f', m.decimals);
    const qsizetype point = text.indexOf(u'.');
    QString intDigits = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    // A lone integer 0 shows only where the mask forces it: 0.5 gives ".50" under "######.00" but
    // "0.50" under "0.00", and 0 under "####" gives an empty text.
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    if (m.hasInt && intDigits.size() < m.intZeros)
        intDigits = intDigits.rightJustified(m.intZeros, u'0');
    // Runs after the zero fill so that filled zeros are grouped too: 7 under "0,000" becomes
    // "0007", then "0,007".
    if (m.grouping) {
        QString g;
        for (qsizetype i = 0; i < intDigits.size(); ++i) {
            if (i > 0 && (intDigits.size() - i) % 3 == 0)
                g += u',';
            g += intDigits.at(i);
        }
        intDigits = g;
    }
    // Optional decimals lose their trailing zeros down to the last forced place: 5.1 under "0.0#"
    // goes from "10" to "1", and 5 under "0.##" loses them all and the point with them.
    while (frac.size() > m.forcedDecimals && frac.endsWith(u'0'))
        frac.chop(1);
    QString number = intDigits;
    if (!frac.isEmpty())
        number += u'.' + frac;
    // Tested after rounding, so -0.4 under "0" shows "0" and not "-0". A minus that does appear
    // goes before the prefix: -5 under "¥0" gives "-¥5".
    const bool zero = r == 0;
    QString out = m.prefix + number + m.inner + m.suffix;
    if (withSign && x < 0 && !zero)
        out.prepend(u'-');
    return out;
}

// Places left over when the text runs out print nothing, while the literals around them still
// print: "abc" under "@@-@@" gives "ab-c". Text beyond the last @ is dropped.
QString fillText(const QString &text, const QString &section)
{
    QString out;
    qsizetype k = 0;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'@') {
            if (k < text.size())
                out += text.at(k++);
        } else if (c == u'\\' && i + 1 < section.size()) {
            out += section.at(++i);
        } else if (c != u'"') {
            out += c;
        }
    }
    return out;
}

// The literal text of a section (the null section).
QString literalText(const QString &section)
{
    QString out;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'\\' && i + 1 < section.size())
            out += section.at(++i);
        else if (c != u'"')
            out += c;
    }
    return out;
}

// A section with no placeholder at all (no digit, text or date token) is
// text shown as it stands, whatever the value: display formats written as
// an expression per row ("男" or "女") rely on this.
bool isLiteralSection(const QString &section)
{
    // "[general]" stands for the value itself and so isn't literal. An empty section is, since no
    // placeholder turns up in the loop.
    if (isGeneral(section) || hasDateTokens(section))
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'#' || c == u'0' || c == u'@')) {
            return false;
        }
    }
    return true;
}

// Decides by stored type, not by content: the text "12.5" isn't numeric here and is tried as a
// number only at the end of format(). Bool is absent because it has its own branch there.
bool isNumeric(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The section is chosen by the raw value before rounding, so -0.4 under "0;(0)" uses the second
// one and shows "(0)". If the negative or zero section is missing or empty, the first one serves.
QString numberWithSections(double x, const QStringList &secs)
{
    if (x < 0 && secs.size() >= 2 && !secs.at(1).isEmpty()) {
        if (isGeneral(secs.at(1)))
            return toString(x);
        // The section brings its own mark for negatives, so the value goes in positive and
        // unsigned: -5 under "0.00;(0.00)" gives "(5.00)".
        return formatNumber(-x, secs.at(1), false);
    }
    if (x == 0 && secs.size() >= 3 && !secs.at(2).isEmpty()) {
        if (isGeneral(secs.at(2)))
            return toString(x);
        return formatNumber(x, secs.at(2), false);
    }
    if (isGeneral(secs.at(0)))
        return toString(x);
    return formatNumber(x, secs.at(0), true);
}

} // namespace

QString format(const QVariant &v, const QString &mask)
{
    if (mask.isEmpty())
        return toString(v);
    const QStringList secs = sections(mask);
    // Comes before the type checks because a typed null still reports its type, such as double,
    // and would be formatted as a value.
    if (!v.isValid() || v.isNull()) {
        if (secs.size() >= 4)
            return literalText(secs.at(3));
        return isLiteralSection(secs.at(0)) ? literalText(secs.at(0)) : QString();
    }
    const QString &first = secs.at(0);
    // A single literal section answers for any value. With more sections a number goes on, as its
    // sign or a zero may select another one.
    if (isLiteralSection(first) && (secs.size() == 1 || !isNumeric(v)))
        return literalText(first);
    const int type = v.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime) {
        if (isGeneral(first))
            return toString(v);
        QDate d(1900, 1, 1);
        QTime t(0, 0, 0);
        if (type == QMetaType::QDate)
            d = v.toDate();
        else if (type == QMetaType::QTime)
            t = v.toTime();
        else {
            d = v.toDateTime().date();
            t = v.toDateTime().time();
        }
        return formatDateTime(d, t, first);
    }
    if (isNumeric(v))
        return numberWithSections(v.toDouble(), secs);
    if (type == QMetaType::Bool)
        return toString(v);

    // Text.
    const QString text = toString(v);
    if (isGeneral(first))
        return text;
    if (first.contains(u'@'))
        return fillText(text, first);
    if (hasDateTokens(first)) {
        // Tried from the fullest form to the barest; fromString() needs the whole text to match.
        // If none fits, the text goes on to the number check below and may come back unchanged.
        const QString tt = text.trimmed();
        QDateTime dt = QDateTime::fromString(tt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(tt, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (dt.isValid())
            return formatDateTime(dt.date(), dt.time(), first);
        const QDate d = QDate::fromString(tt, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return formatDateTime(d, QTime(0, 0), first);
        const QTime t = QTime::fromString(tt, QStringLiteral("HH:mm:ss"));
        if (t.isValid())
            return formatDateTime(QDate(1900, 1, 1), t, first);
    }
    // Needs both a numeric text and a digit placeholder in the mask: "12.5" under "0.00" gives
    // "12.50", while "abc" comes back as it is.
    if (isNumber(text) && (first.contains(u'#') || first.contains(u'0')))
        return numberWithSections(toDouble(text), secs);
    return text;
}

} // namespace rt
