/*
 * Supplies default values for a few graph properties and checks new values before they are
 * accepted, with names compared exactly in lower case.
 */
#include "runtime/dw/syntax/graphattrs.h"

#include "runtime/ui/graph/graphmodel.h"

namespace rt::dw::graph {

// The result points to a string literal, so callers must not free it; nullptr means there is no
// default.
const char *graphPropertyDefault(const QString &prop)
{
    if (prop == QLatin1String("graphtype"))
        return "7";
    if (prop == QLatin1String("spacing"))
        return "100";
    if (prop == QLatin1String("backcolor"))
        return "16777215";
    if (prop == QLatin1String("color"))
        return "0";
    if (prop == QLatin1String("legend"))
        return "1";
    return nullptr;
}

// Properties not listed as numeric pass unchecked, and why is written only on refusal.
bool checkGraphProperty(const QString &prop, const QString &value, QString &why)
{
    const bool number = prop == QLatin1String("graphtype") || prop == QLatin1String("spacing")
                        || prop == QLatin1String("backcolor") || prop == QLatin1String("color");
    if (!number)
        return true;
    bool ok = false;
    // Surrounding blanks are allowed, so " 7 " passes, but 7.5 and an empty value fail.
    const long v = value.trimmed().toLong(&ok);
    if (!ok) {
        why = QStringLiteral("takes a whole number");
        return false;
    }
    if (prop == QLatin1String("graphtype") && rt::graph::controlValueOfDw(int(v)) < 0) {
        why = QStringLiteral("takes a graph type from 1 to 17");
        return false;
    }
    return true;
}

} // namespace rt::dw::graph
