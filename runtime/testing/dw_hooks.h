#pragma once
// Test hooks of the DataWindow engine: a trace of every Describe and Modify
// text with its answer, and of every property assigned in dot notation.
// Inert until a test turns it on.

#include <QList>
#include <QString>

namespace rt::test {

struct DwTraceEntry {
    QString object;   // the DataWindow's instance (or class) name
    QString kind;     // "describe", "modify" or "set" (dw.Object.<path> = value)
    QString text;     // the request as given; for "set": path=value
    QString answer;   // Describe's answer, Modify's "" or error text, the refusal of a set
};

// Starts (or stops) recording; starting clears the trace.
void setDwTrace(bool on);
bool dwTraceOn();
void recordDwTrace(const DwTraceEntry &e);
QList<DwTraceEntry> dwTrace();
// Only the requests of one kind ("describe", "modify", "set" or "" for all), in order.
QList<QString> dwTraceTexts(const QString &kind = QString());
void clearDwTrace();

} // namespace rt::test
