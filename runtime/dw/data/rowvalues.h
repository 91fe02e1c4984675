#pragma once
// The values of one row, one per column, kept compactly: a byte per value
// says what it holds (its type, whether it is null), an 8-byte slot holds
// it (whole numbers, numbers, dates and times in place; a text as where its
// characters are), and the row's texts lie together after the slots, their
// characters only. A 35-column list row takes a few hundred bytes instead
// of a 32-byte variant per value and a block per text.
//
// The storage is shared by copies of the row: copying a row (a
// DataWindow's rows copied into another's) takes no room for its values
// until one of the copies writes one, and only that one then gets storage
// of its own. Values are handed out as copies (texts also in place, as
// views); writing goes through set(), which takes the storage for this row
// alone first. The count is atomic, so that rows apart may be written on
// several threads at once.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rt::dw {

class RowValues {
public:
    RowValues() = default;
    // Takes the values; `values` is left empty, with its capacity.
    RowValues(std::vector<QVariant> &&values) { assign(std::move(values)); }
    RowValues(std::initializer_list<QVariant> values)
    {
        std::vector<QVariant> v(values);
        assign(std::move(v));
    }
    RowValues(const RowValues &o) noexcept : m_d(o.m_d)
    {
        if (m_d)
            m_d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    RowValues(RowValues &&o) noexcept : m_d(std::exchange(o.m_d, nullptr)) {}
    RowValues &operator=(const RowValues &o) noexcept
    {
        RowValues copy(o);
        std::swap(m_d, copy.m_d);
        return *this;
    }
    RowValues &operator=(RowValues &&o) noexcept
    {
        std::swap(m_d, o.m_d);
        return *this;
    }
    ~RowValues() { release(m_d); }

    std::size_t size() const { return m_d ? m_d->size : 0; }
    bool empty() const { return size() == 0; }
    // A copy of value i: it stays as it is whatever happens to the row.
    QVariant at(std::size_t i) const
    {
        const std::uint8_t t = m_d->tags()[i];
        const Slot &s = m_d->cells()[i];
        if (t & kNull)
            return QVariant(metaOf(t & kKind));
        switch (t & kKind) {
        case Invalid: return QVariant();
        case String:
            if (t & kNullText)
                return QVariant(QString());
            return QVariant(QString(reinterpret_cast<const QChar *>(m_d->texts() + s.text.at), qsizetype(s.text.length)));
        case Long: return QVariant(s.whole);
        case Double: return QVariant(s.number);
        case Date: return QVariant(s.copy<QDate>());
        case DateTime: return QVariant(s.as<QDateTime>());
        case Time: return QVariant(s.copy<QTime>());
        default: return *s.other;
        }
    }
    QVariant operator[](std::size_t i) const { return at(i); }
    // Value i as a whole number when it is one (not null); 0 otherwise.
    qlonglong whole(std::size_t i) const
    {
        return m_d->tags()[i] == Long ? m_d->cells()[i].whole : 0;
    }
    // Whether value i is null (a typed null or no value at all).
    bool isNull(std::size_t i) const
    {
        const std::uint8_t t = m_d->tags()[i];
        return (t & kNull) || (t & kKind) == Invalid || ((t & kKind) == Other && m_d->cells()[i].other->data_ptr().is_null);
    }
    QMetaType metaType(std::size_t i) const
    {
        const std::uint8_t t = m_d->tags()[i];
        return (t & kKind) == Other ? m_d->cells()[i].other->metaType() : metaOf(t & kKind);
    }
    // Whether value i holds a text (null or not).
    bool isText(std::size_t i) const { return (m_d->tags()[i] & kKind) == String; }
    // The characters of text value i, read in place: valid while the row
    // keeps its storage unwritten. Empty for a value that is no text.
    QStringView text(std::size_t i) const
    {
        const std::uint8_t t = m_d->tags()[i];
        if ((t & kKind) != String || (t & (kNull | kNullText)))
            return QStringView();
        const Slot &s = m_d->cells()[i];
        return QStringView(m_d->texts() + s.text.at, qsizetype(s.text.length));
    }
    // Where the values are kept, for fetching ahead (nullptr when none).
    const void *address() const { return m_d; }
    // Fetches ahead the values of columns first .. last.
    void prefetch(std::size_t first, std::size_t last) const
    {
        if (!m_d)
            return;
        __builtin_prefetch(m_d->tags() + first);
        const char *from = reinterpret_cast<const char *>(m_d->cells() + first);
        const char *to = reinterpret_cast<const char *>(m_d->cells() + last + 1);
        for (const char *at = from; at < to; at += 64)
            __builtin_prefetch(at);
        __builtin_prefetch(to - 1);
    }
    // The copies of every value.
    std::vector<QVariant> toVector() const
    {
        std::vector<QVariant> out;
        out.reserve(size());
        for (std::size_t i = 0; i < size(); ++i)
            out.push_back(at(i));
        return out;
    }
    // The bytes the storage takes (without the allocator's own).
    std::size_t bytes() const { return m_d ? Block::bytesFor(m_d->size, m_d->textRoom) : 0; }

    // Whether another row holds the same storage.
    bool isShared() const { return m_d && m_d->ref.load(std::memory_order_acquire) > 1; }
    bool sharesWith(const RowValues &o) const { return m_d && m_d == o.m_d; }

    // ---- writing: the storage becomes this row's own first --------------
    void set(std::size_t i, const QVariant &v)
    {
        detach();
        put(i, v);
    }
    // values[k] to column cols[k], for k < count.
    void set(const int *cols, QVariant *values, std::size_t count)
    {
        detach();
        // one new block at most: room for every text at once when one
        // does not fit where it goes
        std::size_t need = 0;
        bool fits = true;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t n = textNeed(values[k]);
            need += n;
            fits = fits && n <= roomFor(std::size_t(cols[k]));
        }
        if (!fits && need > m_d->textRoom - m_d->textUsed) {
            std::vector<std::size_t> skip(cols, cols + count);
            m_d = rebuild(m_d, need, skip.data(), skip.size(), true);
        }
        for (std::size_t k = 0; k < count; ++k)
            put(std::size_t(cols[k]), values[k]);
    }
    // Adds `count` values after the last.
    void append(const QVariant *values, std::size_t count)
    {
        std::size_t need = 0;
        for (std::size_t k = 0; k < count; ++k)
            need += textNeed(values[k]);
        const std::size_t n = size();
        if (!m_d) {
            m_d = Block::make(count, need);
            std::memset(m_d->tags(), Invalid, count);
        } else {
            m_d = rebuild(m_d, need, nullptr, 0, !isShared(), count);
        }
        for (std::size_t k = 0; k < count; ++k)
            put(n + k, values[k]);
    }
    // Adds, for k < count, two values after the last: the whole number
    // cols[k] and a copy of `from`'s value cols[k], copied as it is kept
    // (no variant made on the way, a text's characters copied once).
    void appendNumbered(const int *cols, const RowValues &from, std::size_t count)
    {
        if (count == 0)
            return;
        const Block *src = from.m_d;
        std::size_t need = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t t = src->tags()[cols[k]];
            if ((t & kKind) == String && !(t & (kNull | kNullText)))
                need += src->cells()[cols[k]].text.length;
        }
        const std::size_t n = size();
        if (!m_d) {
            m_d = Block::make(2 * count, need);
            std::memset(m_d->tags(), Invalid, 2 * count);
        } else {
            m_d = rebuild(m_d, need, nullptr, 0, !isShared(), 2 * count);
        }
        Block *b = m_d;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t c = std::size_t(cols[k]), i = n + 2 * k;
            b->tags()[i] = Long;
            b->cells()[i].whole = qlonglong(cols[k]);
            const std::uint8_t t = src->tags()[c];
            const Slot &s = src->cells()[c];
            Slot &to = b->cells()[i + 1];
            to.whole = 0;
            if (!(t & kNull)) {
                switch (t & kKind) {
                case String:
                    if (!(t & kNullText) && s.text.length) {
                        std::memcpy(b->texts() + b->textUsed, src->texts() + s.text.at, s.text.length * sizeof(QChar));
                        to.text = {b->textUsed, s.text.length};
                        b->textUsed += s.text.length;
                    }
                    break;
                case DateTime: new (to.bytes) QDateTime(s.as<QDateTime>()); break;
                case Other: to.other = new QVariant(*s.other); break;
                case Invalid: break;
                default: to = s; break;
                }
            }
            b->tags()[i + 1] = t;
        }
    }
    // Replaces the values; `values` is left empty, with its capacity.
    void assign(std::vector<QVariant> &&values)
    {
        std::size_t room = 0;
        for (const QVariant &v : values)
            room += textNeed(v);
        Block *b = Block::make(values.size(), room);
        std::memset(b->tags(), Invalid, values.size());
        std::swap(b, m_d);
        for (std::size_t i = 0; i < values.size(); ++i)
            put(i, values[i]);
        values.clear();
        release(b);
    }

private:
    // A value's byte: its kind, and whether it is null.
    enum Kind : std::uint8_t { Invalid = 0, String, Long, Double, Date, DateTime, Time, Other };
    static constexpr std::uint8_t kKind = 0x0f;
    static constexpr std::uint8_t kNull = 0x10;       // a typed null
    static constexpr std::uint8_t kNullText = 0x20;   // a null text (no characters, not even none)

    union Slot {
        qlonglong whole;
        double number;
        struct {
            std::uint32_t at;       // in the block's texts
            std::uint32_t length;
        } text;
        QVariant *other;
        alignas(8) unsigned char bytes[8];

        template <class T> const T &as() const { return *reinterpret_cast<const T *>(bytes); }
        template <class T> T copy() const
        {
            T t;
            std::memcpy(static_cast<void *>(&t), bytes, sizeof(T));
            return t;
        }
        template <class T> T &as() { return *reinterpret_cast<T *>(bytes); }
    };
    static_assert(sizeof(Slot) == 8);
    static_assert(sizeof(QDate) <= 8 && sizeof(QTime) <= 8 && sizeof(QDateTime) <= 8);
    static_assert(std::is_trivially_copyable_v<QDate> && std::is_trivially_copyable_v<QTime>);

    struct Block {
        std::atomic<int> ref{1};
        std::uint32_t size = 0;
        std::uint32_t textRoom = 0;   // characters the texts may take
        std::uint32_t textUsed = 0;   // characters taken (some by texts written over since)

        static std::size_t tagBytes(std::size_t n) { return (n + 7) & ~std::size_t(7); }
        static std::size_t bytesFor(std::size_t n, std::size_t room)
        {
            return sizeof(Block) + tagBytes(n) + n * sizeof(Slot) + room * sizeof(char16_t);
        }
        std::uint8_t *tags() { return reinterpret_cast<std::uint8_t *>(this + 1); }
        const std::uint8_t *tags() const { return reinterpret_cast<const std::uint8_t *>(this + 1); }
        Slot *cells() { return reinterpret_cast<Slot *>(reinterpret_cast<char *>(this + 1) + tagBytes(size)); }
        const Slot *cells() const
        {
            return reinterpret_cast<const Slot *>(reinterpret_cast<const char *>(this + 1) + tagBytes(size));
        }
        QChar *texts() { return reinterpret_cast<QChar *>(cells() + size); }
        const QChar *texts() const { return reinterpret_cast<const QChar *>(cells() + size); }

        // The allocator hands out blocks in steps (16 bytes): what its block
        // holds past the bytes asked for is room for texts written later, so
        // that a short text written into a retrieved row (a mark, a code)
        // mostly fits where it is instead of taking a new block.
        static Block *make(std::size_t n, std::size_t room)
        {
            const std::size_t want = bytesFor(n, room);
            void *at = std::malloc(want);
            if (!at)
                throw std::bad_alloc();
            Block *b = new (at) Block;
            b->size = std::uint32_t(n);
            b->textRoom = std::uint32_t(room + (usableBytes(at, want) - want) / sizeof(char16_t));
            return b;
        }
        static void destroy(Block *b)
        {
            b->~Block();
            std::free(b);
        }
        static std::size_t usableBytes(void *at, std::size_t want)
        {
#if defined(__GLIBC__)
            return std::max(want, ::malloc_usable_size(at));
#else
            (void)at;
            return want;
#endif
        }
    };
    static_assert(sizeof(Block) == 16);

    static QMetaType metaOf(std::uint8_t kind)
    {
        switch (kind) {
        case String: return QMetaType::fromType<QString>();
        case Long: return QMetaType::fromType<qlonglong>();
        case Double: return QMetaType::fromType<double>();
        case Date: return QMetaType::fromType<QDate>();
        case DateTime: return QMetaType::fromType<QDateTime>();
        case Time: return QMetaType::fromType<QTime>();
        default: return QMetaType();
        }
    }
    static std::uint8_t kindOf(const QVariant &v)
    {
        const QMetaType m = v.metaType();
        if (!m.isValid())
            return Invalid;
        switch (m.id()) {
        case QMetaType::QString: return String;
        case QMetaType::LongLong: return Long;
        case QMetaType::Double: return Double;
        case QMetaType::QDate: return Date;
        case QMetaType::QDateTime: return DateTime;
        case QMetaType::QTime: return Time;
        default: return Other;
        }
    }
    // The characters a value's text takes.
    static std::size_t textNeed(const QVariant &v)
    {
        if (v.data_ptr().is_null || v.metaType() != QMetaType::fromType<QString>())
            return 0;
        return std::size_t(static_cast<const QString *>(v.constData())->size());
    }
    // The characters a text written to value i may take without a new
    // block: those of the text there, or the room left.
    std::size_t roomFor(std::size_t i) const
    {
        const std::size_t left = m_d->textRoom - m_d->textUsed;
        const std::uint8_t t = m_d->tags()[i];
        if ((t & kKind) == String && !(t & (kNull | kNullText)))
            return std::max<std::size_t>(left, m_d->cells()[i].text.length);
        return left;
    }

    // Ends what value i of an owned block holds.
    static void drop(Block *b, std::size_t i)
    {
        std::uint8_t &t = b->tags()[i];
        if (!(t & kNull)) {
            if ((t & kKind) == DateTime)
                b->cells()[i].as<QDateTime>().~QDateTime();
            else if ((t & kKind) == Other)
                delete b->cells()[i].other;
        }
        t = Invalid;
    }
    // Writes value i of the block this row owns (a new one when a text
    // does not fit).
    void put(std::size_t i, const QVariant &v)
    {
        const std::uint8_t kind = kindOf(v);
        if (kind == String && !v.data_ptr().is_null) {
            const QString &text = *static_cast<const QString *>(v.constData());
            const std::uint32_t n = std::uint32_t(text.size());
            if (n > roomFor(i))
                m_d = rebuild(m_d, n, &i, 1, true);
            Block *b = m_d;
            Slot &s = b->cells()[i];
            const std::uint8_t old = b->tags()[i];
            if (text.isNull()) {
                drop(b, i);
                s.text = {0, 0};
                b->tags()[i] = String | kNullText;
                return;
            }
            std::uint32_t at = 0;
            if ((old & kKind) == String && !(old & (kNull | kNullText)) && s.text.length >= n) {
                at = s.text.at;
            } else {
                drop(b, i);
                at = b->textUsed;
                b->textUsed += n;
            }
            if (n)
                std::memcpy(b->texts() + at, text.constData(), n * sizeof(QChar));
            s.text = {at, n};
            b->tags()[i] = String;
            return;
        }
        Block *b = m_d;
        Slot &s = b->cells()[i];
        drop(b, i);
        s.whole = 0;
        if (v.data_ptr().is_null && kind != Other) {
            b->tags()[i] = kind == Invalid ? std::uint8_t(Invalid) : std::uint8_t(kind | kNull);
            return;
        }
        switch (kind) {
        case Invalid: break;
        case Long: s.whole = *static_cast<const qlonglong *>(v.constData()); break;
        case Double: s.number = *static_cast<const double *>(v.constData()); break;
        case Date: std::memcpy(s.bytes, v.constData(), sizeof(QDate)); break;
        case DateTime: new (s.bytes) QDateTime(*static_cast<const QDateTime *>(v.constData())); break;
        case Time: std::memcpy(s.bytes, v.constData(), sizeof(QTime)); break;
        default: s.other = new QVariant(v); break;
        }
        b->tags()[i] = kind;
    }

    // A block of the same values and `grow` more (no value yet) with room
    // for `extra` more characters, its texts packed; values `skip` are left
    // no value. With `steal` the old block (this row's own) gives up what
    // its values hold and goes.
    static Block *rebuild(Block *from, std::size_t extra, const std::size_t *skip, std::size_t nskip, bool steal,
                          std::size_t grow = 0)
    {
        const std::size_t n = from->size;
        auto skipped = [&](std::size_t i) {
            for (std::size_t k = 0; k < nskip; ++k)
                if (skip[k] == i)
                    return true;
            return false;
        };
        const std::uint8_t *tags = from->tags();
        const Slot *cells = from->cells();
        std::size_t live = 0;
        for (std::size_t i = 0; i < n; ++i)
            if ((tags[i] & kKind) == String && !(tags[i] & (kNull | kNullText)) && !skipped(i))
                live += cells[i].text.length;
        Block *b = Block::make(n + grow, live + extra);
        std::memcpy(b->tags(), tags, n);
        std::memset(b->tags() + n, Invalid, grow);
        Slot *to = b->cells();
        std::uint32_t used = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t t = tags[i];
            if (skipped(i) && (t & kKind) == String) {
                b->tags()[i] = Invalid;
                to[i].whole = 0;
                continue;
            }
            if ((t & kNull) || (t & kKind) == Invalid) {
                to[i].whole = 0;
                continue;
            }
            switch (t & kKind) {
            case String: {
                const std::uint32_t len = (t & kNullText) ? 0 : cells[i].text.length;
                if (len)
                    std::memcpy(b->texts() + used, from->texts() + cells[i].text.at, len * sizeof(QChar));
                to[i].text = {used, len};
                used += len;
                break;
            }
            case DateTime:
                if (steal)
                    std::memcpy(to[i].bytes, cells[i].bytes, sizeof(Slot));   // (QDateTime moves as bytes)
                else
                    new (to[i].bytes) QDateTime(cells[i].as<QDateTime>());
                break;
            case Other: to[i].other = steal ? cells[i].other : new QVariant(*cells[i].other); break;
            default: to[i] = cells[i]; break;
            }
        }
        b->textUsed = used;
        if (steal) {
            // what skipped values held ends here; the rest moved
            for (std::size_t k = 0; k < nskip; ++k)
                if ((tags[skip[k]] & kKind) != String)
                    drop(from, skip[k]), b->tags()[skip[k]] = Invalid;
            Block::destroy(from);
        } else {
            release(from);
        }
        return b;
    }

    static void release(Block *b) noexcept
    {
        if (!b || b->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        for (std::uint32_t i = 0; i < b->size; ++i)
            drop(b, i);
        Block::destroy(b);
    }
    void detach()
    {
        if (isShared())
            m_d = rebuild(m_d, 0, nullptr, 0, false);
    }

    Block *m_d = nullptr;
};

} // namespace rt::dw
