#include "runtime/core/strings.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace rt {

namespace {

// The code page and what we know about it: the number of bytes of every
// UTF-16 code unit outside the surrogates, and an encoder and a decoder.
// Any thread may convert and count at any time (the rows of a list are
// read and checked on several threads at once): each thread has an encoder
// and a decoder of its own, and the table of widths is made once, under a
// lock, by whichever thread needs it first.
struct Widths {
    std::array<quint8, 0x10000> of{};
    quint8 pair = 4;   // bytes of a character outside the BMP
};

struct Codec {
    std::mutex mutex;
    QByteArray name = QByteArrayLiteral("GB18030");   // under the mutex
    // Counts the changes of the code page: a thread's converters made
    // before the last change are made again.
    std::atomic<int> generation{0};
    std::atomic<const Widths *> widths{nullptr};
    // Every table made (a thread may still walk an earlier one when the
    // code page changes).
    std::vector<std::unique_ptr<Widths>> made;

    QByteArray currentName()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return name;
    }
};

Codec &codec()
{
    static Codec c;
    return c;
}

QStringEncoder &enc()
{
    thread_local int made = -1;
    thread_local std::unique_ptr<QStringEncoder> encoder;
    Codec &c = codec();
    const int generation = c.generation.load(std::memory_order_acquire);
    if (!encoder || made != generation) {
        encoder = std::make_unique<QStringEncoder>(c.currentName().constData());
        if (!encoder->isValid())
            encoder = std::make_unique<QStringEncoder>(QStringConverter::Latin1);
        made = generation;
    }
    encoder->resetState();
    return *encoder;
}

QStringDecoder &dec()
{
    thread_local int made = -1;
    thread_local std::unique_ptr<QStringDecoder> decoder;
    Codec &c = codec();
    const int generation = c.generation.load(std::memory_order_acquire);
    if (!decoder || made != generation) {
        decoder = std::make_unique<QStringDecoder>(c.currentName().constData());
        if (!decoder->isValid())
            decoder = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
        made = generation;
    }
    decoder->resetState();
    return *decoder;
}

const Widths &table()
{
    Codec &c = codec();
    if (const Widths *w = c.widths.load(std::memory_order_acquire))
        return *w;
    std::lock_guard<std::mutex> lock(c.mutex);
    if (const Widths *w = c.widths.load(std::memory_order_acquire))
        return *w;
    auto t = std::make_unique<Widths>();
    auto encoder = std::make_unique<QStringEncoder>(c.name.constData());
    if (!encoder->isValid())
        encoder = std::make_unique<QStringEncoder>(QStringConverter::Latin1);
    QStringEncoder &e = *encoder;
    for (int u = 0; u < 0x80; ++u)
        t->of[size_t(u)] = 1;
    for (int u = 0x80; u < 0x10000; ++u) {
        const QChar ch{char16_t(u)};
        e.resetState();
        const QByteArray b = e.encode(QStringView(&ch, 1));
        t->of[size_t(u)] = quint8(qBound(1, int(b.size()), 8));
    }
    e.resetState();
    const char16_t pair[2] = {0xD83D, 0xDE00};
    t->pair = quint8(qBound(1, int(QByteArray(e.encode(QStringView(pair, 2))).size()), 8));
    c.widths.store(t.get(), std::memory_order_release);
    c.made.push_back(std::move(t));
    return *c.made.back();
}

// Walks the characters of s (a surrogate pair is one character) and their
// byte widths in the code page.
template <class F> void walk(const QString &s, F f)
{
    const Widths &t = table();
    const auto &w = t.of;
    const quint8 pw = t.pair;
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            if (!f(i, 2, int(pw)))
                return;
            i += 2;
        } else {
            if (!f(i, 1, int(w[c])))
                return;
            ++i;
        }
    }
}

bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The characters lying wholly inside bytes [from, to) (0-based, to
// exclusive); a character cut by either end is dropped.
QString byteSlice(const QString &s, long from, long to)
{
    if (to <= from)
        return QString(QLatin1String(""));
    if (isAscii(s)) {
        const long n = long(s.size());
        from = qBound(0L, from, n);
        to = qBound(0L, to, n);
        return to > from ? s.mid(from, to - from) : QString(QLatin1String(""));
    }
    qsizetype first = -1, last = -1;   // char index range [first, last)
    long b = 0;
    walk(s, [&](qsizetype i, int units, int width) {
        if (b >= to)
            return false;
        if (b >= from && b + width <= to) {
            if (first < 0)
                first = i;
            last = i + units;
        }
        b += width;
        return true;
    });
    if (first < 0)
        return QString(QLatin1String(""));
    return s.mid(first, last - first);
}

// Byte offset (0-based) of the first character that starts at or after byte
// offset b; -1 when there is none. Answers the character index as well.
qsizetype charIndexAtByte(const QString &s, long b, long *byteOut)
{
    qsizetype found = -1;
    long at = 0;
    walk(s, [&](qsizetype i, int, int width) {
        if (at >= b) {
            found = i;
            return false;
        }
        at += width;
        return true;
    });
    if (byteOut)
        *byteOut = at;
    return found;
}

long byteOffsetOfChar(const QString &s, qsizetype index)
{
    long at = 0;
    walk(s, [&](qsizetype i, int, int width) {
        if (i >= index)
            return false;
        at += width;
        return true;
    });
    return at;
}

bool isBlank(QChar c) { return c.unicode() == 32; }

} // namespace

void setAnsiCodec(const QByteArray &name)
{
    Codec &c = codec();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.name = name;
    c.widths.store(nullptr, std::memory_order_release);
    c.generation.fetch_add(1, std::memory_order_acq_rel);
}

QByteArray ansiCodec() { return codec().currentName(); }

QByteArray toAnsi(const QString &s)
{
    if (s.isEmpty())
        return QByteArray();
    if (isAscii(s))
        return s.toLatin1();
    return enc().encode(s);
}

QString fromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    return dec().decode(bytes);
}

QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return fromAnsi(bytes);
}

long len(const QString &s)
{
    long n = 0;
    walk(s, [&](qsizetype, int, int width) {
        n += width;
        return true;
    });
    return n;
}

QString left(const QString &s, long n) { return byteSlice(s, 0, n); }

QString right(const QString &s, long n)
{
    if (n <= 0)
        return QString(QLatin1String(""));
    const long total = len(s);
    if (n >= total)
        return s;
    return byteSlice(s, total - n, total);
}

QString mid(const QString &s, long start, long n)
{
    if (start < 1)
        start = 1;
    if (n == -1)
        return byteSlice(s, start - 1, LONG_MAX);
    if (n <= 0)
        return QString(QLatin1String(""));
    const long to = (start - 1) > LONG_MAX - n ? LONG_MAX : start - 1 + n;
    return byteSlice(s, start - 1, to);
}

long pos(const QString &s, const QString &t, long start)
{
    if (t.isEmpty() || s.isEmpty())
        return 0;
    if (start < 1)
        start = 1;
    if (isAscii(s)) {
        if (start > s.size())
            return 0;
        const qsizetype i = s.indexOf(t, start - 1);
        return i < 0 ? 0 : long(i) + 1;
    }
    const qsizetype from = charIndexAtByte(s, start - 1, nullptr);
    if (from < 0)
        return 0;
    const qsizetype i = s.indexOf(t, from);
    return i < 0 ? 0 : byteOffsetOfChar(s, i) + 1;
}

QString replace(const QString &s, long start, long n, const QString &with)
{
    if (start < 1)
        start = 1;
    if (n < 0)
        n = 0;
    const long after = start > LONG_MAX - n ? LONG_MAX : start + n;
    return left(s, start - 1) + with + mid(s, after);
}

QString space(long n) { return n > 0 ? QString(qsizetype(n), QLatin1Char(' ')) : QString(QLatin1String("")); }

QString fill(const QString &chars, long n)
{
    if (n <= 0 || chars.isEmpty())
        return QString(QLatin1String(""));
    const long unit = len(chars);
    QString r;
    r.reserve(qsizetype(n));
    for (long b = 0; b < n; b += unit)
        r += chars;
    return left(r, n);
}

int asc(const QString &s)
{
    if (s.isEmpty())
        return 0;
    const qsizetype units = (s.size() > 1 && s.at(0).isHighSurrogate()) ? 2 : 1;
    const QByteArray b = toAnsi(s.left(units));
    return b.isEmpty() ? 0 : int(uchar(b.at(0)));
}

QString charOf(int code)
{
    if (code <= 0)
        return QString(QLatin1String(""));
    if (code < 0x80)
        return QString(QChar(char16_t(code)));
    if (code < 0x100)
        return fromAnsi(QByteArray(1, char(code)));
    // A double-byte code: lead byte high, trail byte low.
    QByteArray b;
    b.append(char((code >> 8) & 0xFF));
    b.append(char(code & 0xFF));
    return fromAnsi(b);
}

QString upper(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(char16_t(c.unicode() - 32));
    return r;
}

QString lower(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return r;
}

QString leftTrim(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s.at(i)))
        ++i;
    return s.mid(i);
}

QString rightTrim(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s.at(n - 1)))
        --n;
    return s.left(n);
}

QString trim(const QString &s) { return rightTrim(leftTrim(s)); }

} // namespace rt
