// The shared string table and its CONTINUE records.
#include "runtime/xlskit/sharedstrings.h"

#include "runtime/xlskit/biff.h"

#include <algorithm>

namespace rt::xls {

std::uint32_t SharedStrings::add(const QString &s)
{
    ++m_total;
    // One look-up: a new string's slot is made holding 0, then its index + 1.
    std::uint32_t &slot = m_index[s];
    if (slot == 0) {
        m_strings.push_back(s);
        slot = std::uint32_t(m_strings.size());
    }
    return slot - 1;
}

void SharedStrings::reserve(std::size_t distinct)
{
    m_strings.reserve(distinct);
    m_index.reserve(qsizetype(distinct));
}

QByteArray SharedStrings::records(std::uint32_t streamOffset) const
{
    QByteArray out;
    QByteArray body;
    bool first = true;
    auto flush = [&] {
        appendRecord(out, first ? rec::SST : rec::CONTINUE, body);
        first = false;
        body.clear();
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
        const QByteArray chars = stringChars(s, compressed);
        qsizetype done = 0;
        while (done < chars.size()) {
            qsizetype room = (kMaxRecordData - body.size()) / charSize * charSize;
            if (room <= 0) {
                flush();
                // A string that goes on in a new record repeats its form.
                Bytes(body).u8(compressed ? 0 : 1);
                room = (kMaxRecordData - body.size()) / charSize * charSize;
            }
            const qsizetype n = std::min(room, chars.size() - done);
            body.append(chars.constData() + done, n);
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
