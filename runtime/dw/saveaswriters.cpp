/*
 * A process-wide table keeps one writer per file type.
 */
#include "runtime/dw/saveaswriters.h"

#include <QHash>

namespace rt::dw {

namespace {

QHash<int, SaveAsWriter> &writers()
{
    // Built on first call, so registration during static initialisation finds it ready.
    static QHash<int, SaveAsWriter> table;
    return table;
}

} // namespace

void registerSaveAsWriter(SaveAsType type, SaveAsWriter writer)
{
    writers().insert(int(type), std::move(writer));
}

SaveAsWriter saveAsWriter(SaveAsType type)
{
    return writers().value(int(type));
}

} // namespace rt::dw
