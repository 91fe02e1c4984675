#pragma once
// Test hooks of the DataWindow engine: a trace of every Describe and Modify
// text with its answer. Inert until a test turns it on.

#include <QList>
#include <QString>

namespace rt::test {

struct DwTraceEntry {
    QString object;   // the DataWindow's instance (or class) name
    QString kind;     // "describe" or "modify"
    QString text;     // the request as given
    QString answer;   // Describe's answer, Modify's "" or error text
};

// Starts (or stops) recording; starting clears the trace.
void setDwTrace(bool on);
bool dwTraceOn();
void recordDwTrace(const DwTraceEntry &e);
QList<DwTraceEntry> dwTrace();
// Only the requests of one kind ("describe", "modify" or "" for both), in order.
QList<QString> dwTraceTexts(const QString &kind = QString());
void clearDwTrace();

} // namespace rt::test
