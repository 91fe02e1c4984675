/*
 * Collects entries in one process-wide list while recording is on, and hands out copies: the whole
 * list, or the texts of one kind.
 */
#include "runtime/testing/dw_hooks.h"

namespace rt::test {

namespace {
bool g_on = false;
QList<DwTraceEntry> &trace()
{
    static QList<DwTraceEntry> t;
    return t;
}
} // namespace

void setDwTrace(bool on)
{
    g_on = on;
    // Stopping keeps the entries, so they can still be read afterwards.
    if (on)
        trace().clear();
}

bool dwTraceOn()
{
    return g_on;
}

void recordDwTrace(const DwTraceEntry &e)
{
    if (g_on)
        trace().append(e);
}

QList<DwTraceEntry> dwTrace()
{
    return trace();
}

QList<QString> dwTraceTexts(const QString &kind)
{
    QList<QString> out;
    for (const DwTraceEntry &e : trace())
        if (kind.isEmpty() || e.kind == kind)
            out.append(e.text);
    return out;
}

void clearDwTrace()
{
    trace().clear();
}

} // namespace rt::test
