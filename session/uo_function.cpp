/*
 * Places windows, converts text to and from Base64 and into digits, and reaches files, system
 * facts and the database clock for the rest of the program. Building an object fires its
 * constructor event, which fills the two lookup tables that f_encode and f_decode index. Window
 * geometry goes through the functions in rt::windowHooks(), so no window class is needed here. The
 * server date comes from sqlca unless a replacement query, shared by all objects, is set.
 */
#include "session/uo_function.h"

#include "runtime/core/convert.h"
#include "runtime/core/datetime.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/sys/savefile.h"
#include "runtime/core/window_hooks.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/transaction.h"
#include "runtime/sys/files.h"
#include "session/session.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimeZone>


RT_REGISTER_CLASS(uo_function, NonVisual);

namespace {
// One query for the whole process, in a function-local static; it starts empty, and while it is
// empty f_getserverdate uses sqlca or the local clock.
uo_function::ServerDateQuery &serverDateQuery()
{
    static uo_function::ServerDateQuery q;
    return q;
}
} // namespace

uo_function::uo_function(rt::Object *parent) : rt::Object(parent)
{
    setClassName(QStringLiteral("uo_function"));
    on("constructor", [this] {
        for (long i = 0; i <= 63; ++i)
            encmap[i] = rt::mid(ls_base, i + 1, 1);
        // Needs the filled encmap: each character's code becomes the index of its value, so 'A'
        // (65) maps to "0" and 'a' (97) to "26". Entries for characters outside the alphabet are
        // not set.
        for (long i = 0; i <= 63; ++i)
            decmap[rt::asc(encmap[i])] = QString::number(i);
    });
    declareEvent(QStringLiteral("destructor"));
    triggerEvent(QStringLiteral("constructor"));
}

void uo_function::setServerDateQuery(ServerDateQuery query) { serverDateQuery() = std::move(query); }

void uo_function::f_movetocenter(rt::Object *w_win)
{
    if (!w_win)
        rt::throwNullObject(QStringLiteral("f_movetocenter"));
    const rt::WindowHooks &h = rt::windowHooks();
    if (!h.move || !h.width || !h.height || !h.pixelsToUnitsX || !h.pixelsToUnitsY)
        return;
    // Integer division drops the half toward zero.
    const long x = (h.pixelsToUnitsX(rt::screenWidth()) - h.width(w_win)) / 2;
    const long y = (h.pixelsToUnitsY(rt::screenHeight()) - h.height(w_win)) / 2;
    h.move(w_win, x, y);
}

void uo_function::f_maxwindow(rt::Object *w_win)
{
    if (!w_win)
        rt::throwNullObject(QStringLiteral("f_maxwindow"));
    const rt::WindowHooks &h = rt::windowHooks();
    // The move and the resize are guarded apart, so a missing hook for one leaves the other
    // working.
    if (h.move)
        h.move(w_win, 1, 1);
    if (h.resize && h.pixelsToUnitsX && h.pixelsToUnitsY)
        h.resize(w_win, h.pixelsToUnitsX(rt::screenWidth()), h.pixelsToUnitsY(rt::screenHeight()));
}

QString uo_function::f_path()
{
    QString dir = rt::programDir();
    while (dir.endsWith(u'/') || dir.endsWith(u'\\'))
        dir.chop(1);
    return dir;
}

QString uo_function::f_replace(const QString &ls_str, const QString &ls_str1, const QString &ls_str2, bool lb_qfdx)
{
    if (ls_str1.isEmpty())
        return ls_str;
    QString text = ls_str;
    const long findLen = rt::len(ls_str1);
    const long withLen = rt::len(ls_str2);
    const QString find = lb_qfdx ? ls_str1 : rt::lower(ls_str1);
    // The search runs on a lower-cased copy while the replacement is made in text itself, which
    // keeps the case of everything outside the matches.
    long p = rt::pos(lb_qfdx ? text : rt::lower(text), find, 1);
    while (p >= 1) {
        text = rt::replace(text, p, findLen, ls_str2);
        // Continues behind the inserted text, or replacing "a" by "aa" would never end: for "aa"
        // the position goes 1, 3, then no match, which gives "aaaa".
        p = rt::pos(lb_qfdx ? text : rt::lower(text), find, p + withLen);
    }
    return text;
}

QString uo_function::f_encode(const QString &ls_str)
{
    if (ls_str.isEmpty())
        return QString(QLatin1String(""));
    const QByteArray b = rt::toAnsi(ls_str);
    const long n = long(b.size());
    const long full = n - n % 3;
    auto at = [&](long i) { return long(uchar(b.at(i))); };
    QString out;
    out.reserve(qsizetype((n + 2) / 3 * 4));
    for (long p = 0; p < full; p += 3) {
        // Three bytes are cut into four values of six bits: "abc" is 97, 98, 99, giving 24, 22, 9
        // and 35, so "YWJj".
        const long b1 = at(p), b2 = at(p + 1), b3 = at(p + 2);
        out += encmap[b1 / 4];
        out += encmap[(b1 % 4) * 16 + b2 / 16];
        out += encmap[(b2 % 16) * 4 + b3 / 64];
        out += encmap[b3 % 64];
    }
    // One byte left over gives two characters and two bytes give three, with the missing low bits
    // as zero: "a" becomes 24 and 16, "YQ".
    if (n % 3 == 1) {
        const long b1 = at(full);
        out += encmap[b1 / 4];
        out += encmap[(b1 % 4) * 16];
    } else if (n % 3 == 2) {
        const long b1 = at(full), b2 = at(full + 1);
        out += encmap[b1 / 4];
        out += encmap[(b1 % 4) * 16 + b2 / 16];
        out += encmap[(b2 % 16) * 4];
    }
    return out;
}

QString uo_function::f_decode(const QString &ls_str)
{
    if (ls_str.isEmpty())
        return QString(QLatin1String(""));
    const QByteArray b = rt::toAnsi(ls_str);
    long L = long(b.size());
    // Padding must go before the length is split into groups, otherwise "=" would count towards
    // the remainder that picks the tail case.
    while (L >= 1 && b.at(L - 1) == '=')
        --L;
    // A code of 128 or more lies outside decmap: the array-bounds error.
    auto value = [&](long i) { return rt::toLong(decmap[long(uchar(b.at(i)))]); };
    QByteArray out;
    // Drops zero bytes, which also disposes of the filler in a short tail: for "YQ" the second
    // byte is (16 % 16) * 16 = 0, so only "a" remains.
    auto put = [&](long byte) {
        if (byte != 0)
            out.append(char(byte & 0xFF));
    };
    const long full = L - L % 4;
    for (long p = 0; p < full; p += 4) {
        const long first = value(p), second = value(p + 1), third = value(p + 2), fourth = value(p + 3);
        put(first * 4 + second / 16);
        put((second % 16) * 16 + third / 4);
        put((third % 4) * 64 + fourth);
    }
    const long r = L - full;
    if (r == 3) {
        const long first = value(full), second = value(full + 1), third = value(full + 2);
        put(first * 4 + second / 16);
        put((second % 16) * 16 + third / 4);
    } else if (r == 2) {
        const long first = value(full), second = value(full + 1);
        put(first * 4 + second / 16);
        put((second % 16) * 16);
    } else if (r == 1) {
        put(value(full) * 4);
    }
    return rt::fromAnsi(out);
}

QString uo_function::f_encrypt(const QString &ls_str)
{
    if (ls_str.isEmpty())
        return QString(QLatin1String(""));
    const QByteArray b = rt::toAnsi(ls_str);
    const long n = long(b.size());
    QString ls_pwd, ls_len, ls_total;
    for (long i = 0; i < n; ++i) {
        // The byte count is added to each byte, so a letter's digits depend on the text's length:
        // "a" alone is 98, in "abc" it is 100.
        const QString ls_asc = QString::number(long(uchar(b.at(i))) + n);
        ls_len += QString::number(rt::len(ls_asc));
        ls_pwd += ls_asc;
    }
    // One length digit was added per byte, so this is the byte count; "abc" is put together from
    // "100101102", "03" and "333".
    ls_total = QString::number(rt::len(ls_len));
    if (rt::len(ls_total) == 1)
        ls_total = QStringLiteral("0") + ls_total;
    // The last step: the runtime's Trim, the same on every call.
    return rt::trim(ls_pwd + ls_total + ls_len);
}

QByteArray uo_function::f_read_images(const QString &ls_images)
{
    const long ll_len = rt::fileLength(ls_images);
    const int handle = rt::fileOpen(ls_images, rt::StreamMode, rt::Read);
    long reads = 1;
    // Rounds up to whole blocks: 65530 bytes take two reads, 65531 take three. A length up to
    // 32765, zero included, takes one.
    if (ll_len > 32765)
        reads = ll_len % 32765 == 0 ? ll_len / 32765 : ll_len / 32765 + 1;
    QByteArray result;
    for (long i = 0; i < reads; ++i) {
        QByteArray lb_read;
        rt::fileRead(handle, lb_read);
        result += lb_read;
    }
    rt::fileClose(handle);
    return result;
}

void uo_function::f_playsound(const QString &) {}

QDateTime uo_function::f_getserverdate()
{
    if (serverDateQuery())
        return serverDateQuery()();
    if (!sqlca.isConnected())
        return rt::now();
    // No table in the statement: a table of more than one row would make
    // the singleton SELECT fail.
    QVariant v;
    if (rt::sql::selectInto(sqlca, QStringLiteral("SELECT CURRENT_TIMESTAMP"), {}, {v}) != 0 || rt::isNull(v))
        return QDateTime();
    QDateTime t;
    if (v.metaType().id() == QMetaType::QDateTime) {
        t = v.toDateTime();
    } else {
        // SQLite answers the time as text, in UTC.
        t = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Only relabels the parsed clock reading as UTC; the shift to local time happens in
        // toLocalTime below.
        t.setTimeZone(QTimeZone::utc());
    }
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

QString uo_function::f_computername() { return rt::computerName(); }

QString uo_function::f_getsystemdirectory()
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    if (dir.isEmpty() || rt::len(dir) > 255)
        return QString();
    return dir;
}

bool uo_function::f_copyfile(const QString &ls_file1, const QString &ls_file2, bool lb_flag)
{
    if (ls_file1.isEmpty() || ls_file2.isEmpty() || !QFileInfo(ls_file1).isFile())
        return false;
    if (lb_flag && QFileInfo::exists(ls_file2))
        return false;
    // canonicalFilePath resolves links, so two names of one file are caught before it is copied
    // onto itself; a target that does not exist yields an empty path and cannot match.
    if (QFileInfo(ls_file1).canonicalFilePath() == QFileInfo(ls_file2).canonicalFilePath())
        return !lb_flag;
    QFile in(ls_file1);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target and renamed over it when complete.
    rt::SaveFile out(ls_file2);
    if (!out.open())
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone is no failure; only together with a read error does it end the
        // copy, before commit() is reached.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (!out.write(chunk))
            return false;
    }
    return out.commit();
}
