#pragma once
// The writers SaveAs hands a DataWindow's data to, one per file type. The
// DataWindow only looks a writer up; the writers themselves (runtime/dw/saveas)
// register when the library loads, and a test may put another in a type's
// place.

#include "runtime/dw/dwbase.h"

#include <QIODevice>
#include <QString>

#include <functional>

namespace rt::dw {

// Writes the DataWindow's data to `out`; false with `error` on failure.
using SaveAsWriter = std::function<bool(DWBase &dw, QIODevice &out, bool heading, QString &error)>;

void registerSaveAsWriter(SaveAsType type, SaveAsWriter writer);
// The writer of a type; an empty function when none is registered.
SaveAsWriter saveAsWriter(SaveAsType type);

} // namespace rt::dw
