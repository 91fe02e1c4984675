#pragma once
// The attributes of a graph object in the source syntax that Describe
// answers and Modify checks: graphtype (1..17), spacing, backcolor, color
// and legend. What a graph shows and how it is painted is runtime/dw/graph's.

#include <QString>

namespace rt::dw::graph {

// Describe of a graph property the object does not write (nullptr: none).
const char *graphPropertyDefault(const QString &prop);
// Checks a value Modify gives a graph property; false with `why`.
bool checkGraphProperty(const QString &prop, const QString &value, QString &why);

} // namespace rt::dw::graph
