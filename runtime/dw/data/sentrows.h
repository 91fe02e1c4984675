#pragma once
// The rows of a list as they were when its edits went in a save whose
// COMMIT's outcome may be learnt later (RowStore::markSent()): only the
// rows changed, deleted or taken out since, each the first time, so that
// a list with nothing pending keeps nothing and one with a save pending
// keeps what the user touched after it. When that save is learnt stored,
// the list takes what is stored and puts back what came after it.

#include "runtime/dw/data/rowvalues.h"

#include <cstdint>
#include <unordered_map>

namespace rt::dw {

enum class RowStatus : std::uint8_t;

struct SentRow {
    RowValues values;    // as sent (shared with the row until it writes)
    RowStatus status{};
    bool deleted = false;        // in the delete buffer when sent
    bool deletedSince = false;   // deleted since (a new row so is gone)
};

struct SentRows {
    // Rows with this id or a larger one were made after the send.
    std::uint32_t firstLater = 0;
    std::unordered_map<std::uint32_t, SentRow> changed;
};

} // namespace rt::dw
