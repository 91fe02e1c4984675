/*
 * One process-wide string, replaced whole by each set, backs both the getter and the failure
 * message.
 */
#include "runtime/dw/saveasproblem.h"

namespace rt::dw {

namespace {

QString &problemText()
{
    static QString text;
    return text;
}

} // namespace

QString lastSaveAsProblem() { return problemText(); }

void setLastSaveAsProblem(const QString &problem) { problemText() = problem; }

QString saveAsFailureText()
{
    const QString failed = QStringLiteral("数据导出失败!!!");
    // With no reason, the line break is dropped too.
    return problemText().isEmpty() ? failed : failed + QLatin1Char('\n') + problemText();
}

} // namespace rt::dw
