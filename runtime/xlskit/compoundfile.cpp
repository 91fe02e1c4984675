// The compound file: header, the stream's sectors, the allocation table,
// its extension sectors when it needs more than 109 sectors, and the
// directory.
#include "runtime/xlskit/compoundfile.h"

#include "runtime/xlskit/biff.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace rt::xls {

namespace {

// Wraps one stream in a compound file of 512-byte sectors. writeCompoundFile first settles how
// many sectors each part takes, then writes strictly forward: header, padded stream, allocation
// table, its extension, directory. The sector numbers in header and tables follow from those
// counts before the first byte goes out, so nothing is patched later, but a source that delivers
// another size than announced has to end the write.
constexpr int kSector = 512;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr qint64 kMiniCutoff = 4096;
constexpr int kHeaderDifat = 109;
constexpr int kPerSector = kSector / 4;   // 128 sector numbers per sector

bool writeAll(QIODevice &out, const QByteArray &b, QString &error)
{
    if (out.write(b) != b.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}

// Builds exactly 128 bytes, so four entries fill the directory sector. The name field has 64
// bytes, 31 UTF-16 units and a closing null, and the length counts that null in bytes: "Root
// Entry" gives 22.
QByteArray dirEntry(const QString &name, int type, std::uint32_t child, std::uint32_t start, qint64 size)
{
    QByteArray e;
    Bytes w(e);
    const QString n = name.left(31);
    for (const QChar c : n)
        w.u16(c.unicode());
    w.zeros(64 - int(n.size()) * 2);
    w.u16(n.isEmpty() ? 0 : unsigned(n.size() + 1) * 2);
    w.u8(type);                  // 0 unused, 1 storage, 2 stream, 5 root
    w.u8(1);                     // black
    w.u32(kNoStream).u32(kNoStream).u32(child);
    w.zeros(16);                 // CLSID
    w.u32(0);                    // state bits
    w.u64(0).u64(0);             // creation and modification times
    w.u32(start);
    w.u64(std::uint64_t(size));
    return e;
}

} // namespace

bool writeCompoundFile(QIODevice &out, const QString &streamName, qint64 streamSize, const StreamSource &source,
                       QString &error)
{
    // Streams under 4,096 bytes belong in a mini stream, which this writer does not produce. They
    // are padded up to the cutoff instead: 100 bytes get 3,996 zeros and take 8 sectors.
    const qint64 stored = std::max(streamSize, kMiniCutoff);
    if (stored > 0xFFFFFFFFLL - kSector) {
        error = QStringLiteral("The workbook is too large");
        return false;
    }
    const auto streamSectors = std::uint32_t((stored + kSector - 1) / kSector);
    // The allocation table must cover itself, its extension and the
    // directory sector.
    std::uint32_t fat = 1, difat = 0;
    // The table's own sectors need entries too, so its size is raised until it covers everything.
    // With 127 stream sectors and fat = 1 the total is 129, which needs 2; with fat = 2 it is 130,
    // still 2, and the loop ends.
    for (;;) {
        // Rounds up over the 127 numbers an extension sector holds beside its link: fat = 110 to
        // 236 gives 1, 237 gives 2.
        difat = fat > kHeaderDifat ? (fat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
        const std::uint32_t total = streamSectors + fat + difat + 1;
        const std::uint32_t needed = (total + kPerSector - 1) / kPerSector;
        if (needed <= fat)
            break;
        fat = needed;
    }
    const std::uint32_t firstFat = streamSectors;
    const std::uint32_t firstDifat = firstFat + fat;
    const std::uint32_t dirSector = firstDifat + difat;
    const std::uint32_t totalSectors = dirSector + 1;

    // Header.
    QByteArray header;
    Bytes h(header);
    h.bytes(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    h.zeros(16);
    h.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6);
    h.zeros(6);
    h.u32(0);                    // directory sectors (always 0 in version 3)
    h.u32(fat);
    h.u32(dirSector);
    h.u32(0);                    // transaction signature
    h.u32(std::uint32_t(kMiniCutoff));
    h.u32(kEndOfChain).u32(0);   // no mini allocation table
    h.u32(difat ? firstDifat : kEndOfChain).u32(difat);
    for (int i = 0; i < kHeaderDifat; ++i)
        h.u32(std::uint32_t(i) < fat ? firstFat + std::uint32_t(i) : kFree);
    if (!writeAll(out, header, error))
        return false;

    // The stream, padded to whole sectors.
    const qint64 before = out.pos();
    if (!source(out)) {
        if (error.isEmpty())
            error = out.errorString();
        return false;
    }
    // Header and tables count on streamSize, so a source that wrote more or less would shift all
    // the sectors after it.
    if (out.pos() - before != streamSize) {
        error = QStringLiteral("The workbook stream has the wrong size");
        return false;
    }
    if (!writeAll(out, QByteArray(qsizetype(qint64(streamSectors) * kSector - streamSize), '\0'), error))
        return false;

    // Allocation table, one sector at a time.
    auto entryOf = [&](std::uint32_t s) -> std::uint32_t {
        if (s < streamSectors)
            return s + 1 == streamSectors ? kEndOfChain : s + 1;
        if (s < firstDifat)
            return kFatSector;
        if (s < dirSector)
            return kDifatSector;
        if (s == dirSector)
            return kEndOfChain;
        return kFree;
    };
    for (std::uint32_t f = 0; f < fat; ++f) {
        QByteArray sec;
        Bytes w(sec);
        for (int i = 0; i < kPerSector; ++i) {
            const std::uint32_t s = f * kPerSector + std::uint32_t(i);
            w.u32(s < totalSectors ? entryOf(s) : kFree);
        }
        if (!writeAll(out, sec, error))
            return false;
    }
    // Allocation table sectors beyond the header's 109.
    for (std::uint32_t d = 0; d < difat; ++d) {
        QByteArray sec;
        Bytes w(sec);
        for (int i = 0; i < kPerSector - 1; ++i) {
            const std::uint32_t k = kHeaderDifat + d * (kPerSector - 1) + std::uint32_t(i);
            w.u32(k < fat ? firstFat + k : kFree);
        }
        // The last of the 128 slots links to the next extension sector, or ends the chain.
        w.u32(d + 1 < difat ? firstDifat + d + 1 : kEndOfChain);
        if (!writeAll(out, sec, error))
            return false;
    }
    // Directory: the root, the stream, two unused entries.
    QByteArray dir;
    dir += dirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    // Entry 1, which the root names as its child. The size is the padded one: a smaller figure
    // would send readers to the mini stream.
    dir += dirEntry(streamName, 2, kNoStream, 0, stored);
    dir += dirEntry(QString(), 0, kNoStream, 0, 0);
    dir += dirEntry(QString(), 0, kNoStream, 0, 0);
    return writeAll(out, dir, error);
}

} // namespace rt::xls
