#pragma once
// SaveAs: one writer per file type, reached through one table. Text and CSV
// are built in; other file types register their writer here. The caller
// (DWBase::saveAs) writes through a temporary file and renames it on
// success, so a failed writer leaves the old file alone.

#include "runtime/dw/dwbase.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rt::dw {

// Writes the DataWindow's data to `out`; false with `error` on failure.
using SaveAsWriter = std::function<bool(DWBase &dw, QIODevice &out, bool heading, QString &error)>;

void registerSaveAsWriter(SaveAsType type, SaveAsWriter writer);
// The writer of a type; an empty function when none is registered.
SaveAsWriter saveAsWriter(SaveAsType type);

// The columns a file gets: those shown on the layout whose Visible is not
// "0", in column order, with their headings (the text of <col>_t, else the
// column name).
struct SaveColumn {
    int column = 0;    // 1-based
    QString name;
    QString heading;
};
std::vector<SaveColumn> saveColumns(DWBase &dw);

// The two built-in writers.
bool writeText(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeCsv(DWBase &dw, QIODevice &out, bool heading, QString &error);

} // namespace rt::dw
