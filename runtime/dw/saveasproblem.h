#pragma once
// Why the last SaveAs of any DataWindow wrote no file, for the user: a full
// disk named by its folder, a folder that cannot be written, a file another
// program holds. Empty after a SaveAs that wrote its file, was cancelled, or
// failed without a reason to give.

#include <QString>

namespace rt::dw {

QString lastSaveAsProblem();
void setLastSaveAsProblem(const QString &problem);

// "数据导出失败!!!" with the reason, when one is known, on the line after it.
QString saveAsFailureText();

} // namespace rt::dw
