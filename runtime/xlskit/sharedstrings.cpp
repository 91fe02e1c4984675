// The shared string table and its CONTINUE records.
#include "runtime/xlskit/sharedstrings.h"

#include "runtime/xlskit/biff.h"

#include <algorithm>

namespace rt::xls {

namespace {

// FNV-1a over the UTF-16 units: the cells' texts are short (names,
// telephone numbers), where it is quicker than a general string hash.
std::uint32_t hashOf(const QString &s)
{
    std::uint32_t h = 2166136261u;
    for (const QChar c : s) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

} // namespace

std::uint32_t SharedStrings::add(const QString &s)
{
    ++m_total;
    if ((m_strings.size() + 1) * 2 > m_slots.size())
        grow(m_strings.size() + 1);
    const std::uint32_t h = hashOf(s);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0) {
            m_strings.push_back(s);
            m_slots[i] = (std::uint64_t(h) << 32) | std::uint64_t(m_strings.size());
            return std::uint32_t(m_strings.size() - 1);
        }
        if (std::uint32_t(slot >> 32) == h) {
            const std::uint32_t at = std::uint32_t(slot) - 1;
            if (m_strings[at] == s)
                return at;
        }
    }
}

void SharedStrings::reserve(std::size_t distinct)
{
    m_strings.reserve(distinct);
    grow(distinct);
}

void SharedStrings::grow(std::size_t distinct)
{
    std::size_t size = 64;
    while (size < distinct * 2)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<std::uint64_t> table(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        std::size_t i = std::size_t(slot >> 32) & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    m_slots.swap(table);
}

QByteArray SharedStrings::records(std::uint32_t streamOffset) const
{
    QByteArray out;
    QByteArray body;
    bool first = true;
    body.reserve(kMaxRecordData);
    auto flush = [&] {
        appendRecord(out, first ? rec::SST : rec::CONTINUE, body);
        first = false;
        body.resize(0);   // keeps its room for the next record
    };
    {
        Bytes(body).u32(m_total).u32(uniqueCount());
    }

    // One bucket of EXTSST per `perBucket` strings, at most 128 buckets.
    const std::uint32_t count = uniqueCount();
    const std::uint32_t perBucket = std::max<std::uint32_t>(8, (count + 127) / 128);
    struct Bucket {
        std::uint32_t streamPos;
        std::uint16_t inRecord;
    };
    std::vector<Bucket> buckets;

    for (std::uint32_t i = 0; i < count; ++i) {
        const QString &s = m_strings[i];
        const bool compressed = fitsCompressed(s);
        const int charSize = compressed ? 1 : 2;
        // The string's header (length and flags) and its first character
        // stay in one record.
        const int need = 3 + (s.isEmpty() ? 0 : charSize);
        if (body.size() + need > kMaxRecordData)
            flush();
        if (i % perBucket == 0) {
            // The record being built will stand at the end of `out`.
            const auto inRecord = std::uint16_t(4 + body.size());
            buckets.push_back({std::uint32_t(streamOffset + out.size() + inRecord), inRecord});
        }
        Bytes(body).u16(unsigned(s.size())).u8(compressed ? 0 : 1);
        // the characters written straight into the record, as many as it holds
        const QChar *chars = s.constData();
        qsizetype done = 0;
        while (done < s.size()) {
            qsizetype room = (kMaxRecordData - body.size()) / charSize;
            if (room <= 0) {
                flush();
                // A string that goes on in a new record repeats its form.
                Bytes(body).u8(compressed ? 0 : 1);
                room = (kMaxRecordData - body.size()) / charSize;
            }
            const qsizetype n = std::min(room, s.size() - done);
            const qsizetype at = body.size();
            body.resize(at + n * charSize);
            char *to = body.data() + at;
            for (qsizetype k = 0; k < n; ++k) {
                const char16_t u = chars[done + k].unicode();
                if (compressed) {
                    to[k] = char(u & 0xFF);
                } else {
                    to[2 * k] = char(u & 0xFF);
                    to[2 * k + 1] = char(u >> 8);
                }
            }
            done += n;
        }
    }
    flush();

    QByteArray ext;
    Bytes w(ext);
    w.u16(perBucket);
    for (const Bucket &b : buckets)
        w.u32(b.streamPos).u16(b.inRecord).u16(0);
    appendRecord(out, rec::EXTSST, ext);
    return out;
}

} // namespace rt::xls
