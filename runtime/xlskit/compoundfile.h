#pragma once
// The OLE2 compound file (version 3, 512-byte sectors) that holds a
// workbook: a root storage with one stream. The stream's bytes come from a
// callback that writes exactly `streamSize` bytes, so a large workbook goes
// from its spool file to the output without being held in memory. A stream
// shorter than the 4,096-byte mini-stream cutoff is padded with zeros up to
// it, so that it is always kept in regular sectors.

#include <QIODevice>
#include <QString>

#include <functional>

namespace rt::xls {

// Writes the stream's bytes to `out`; false on a write error.
using StreamSource = std::function<bool(QIODevice &out)>;

// Writes the whole compound file; false with `error` when a write failed or
// the source did not deliver `streamSize` bytes.
bool writeCompoundFile(QIODevice &out, const QString &streamName, qint64 streamSize, const StreamSource &source,
                       QString &error);

} // namespace rt::xls
