#pragma once
// The kind of value a column holds, as the definition's type text says it
// ("char(30)" → String, "long" → Long, …; kindOfType in the definition model)
// and as expressions see it.

namespace rt::dw {

enum class ValueKind { String, Long, Number, Decimal, Date, DateTime, Time };

} // namespace rt::dw
