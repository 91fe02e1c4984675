#pragma once
// Whether two values of a cell are the same; a null is the same only as
// another null.

#include "runtime/core/value.h"

namespace rt {

// As the values are (a number is the same as that number of another
// numeric type; a text is never the same as a number).
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool na = isNull(a), nb = isNull(b);
    return na || nb ? na == nb : a == b;
}

// As the user reads them: values of one plain type as they are (a list of
// thousands compares without making a text of each number), others by
// their texts (a number read as a text is the same as that number).
inline bool sameText(const QVariant &a, const QVariant &b)
{
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na == nb;
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::Double:
            return a.toDouble() == b.toDouble();
        case QMetaType::Int:
        case QMetaType::LongLong:
            return a.toLongLong() == b.toLongLong();
        case QMetaType::QString:
            return a.toString() == b.toString();
        default:
            break;
        }
    }
    return a.toString() == b.toString();
}

} // namespace rt
