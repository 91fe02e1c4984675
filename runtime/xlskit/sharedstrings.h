#pragma once
// The workbook's shared string table: every text cell refers to its string
// by index, each distinct string is stored once. The table is written as an
// SST record followed by as many CONTINUE records as it needs (each body at
// most 8,224 bytes; a string cut between two records goes on with its own
// one-byte form flag), and an EXTSST record that tells readers where every
// eighth or so string starts.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace rt::xls {

class SharedStrings {
public:
    // The index of s, adding it when new; every call counts one reference.
    std::uint32_t add(const QString &s);
    // Room for about `distinct` strings, so that the table is not grown (and
    // every string hashed again) step by step while the cells come.
    void reserve(std::size_t distinct);
    std::uint32_t uniqueCount() const { return std::uint32_t(m_strings.size()); }
    std::uint32_t totalCount() const { return m_total; }

    // SST and its CONTINUE records, then EXTSST. `streamOffset` is where the
    // SST record will stand in the workbook stream (EXTSST holds absolute
    // offsets).
    QByteArray records(std::uint32_t streamOffset) const;

private:
    // Room for `distinct` strings at most half the slots full.
    void grow(std::size_t distinct);

    std::vector<QString> m_strings;
    // Open addressing: a string's hash in the upper half, its index + 1 in
    // the lower one; 0 is an empty slot.
    std::vector<std::uint64_t> m_slots;
    std::uint32_t m_total = 0;
};

} // namespace rt::xls
