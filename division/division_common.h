#pragma once
// What the division's windows and reports share: the named subjects and
// conditions (rows of the set-up tables not marked "<自定义>", in number
// order), the column a named condition stands for, header captions as
// Modify texts with the name escaped, the message-box title, the right to
// change data, and the confirm button of the set-up lists.

#include <QString>
#include <QStringList>

namespace rt {
class DataWindowControl;
class Window;
} // namespace rt

namespace division {

// The subject names of fb_kskm (through dw_setup_kskm) that are in use,
// in bh order: the i-th names score column cj<i>.
QStringList namedSubjects();
// The condition names of fb_tiao (through dw_setup_tiao) that are in use,
// in bh order: the i-th names condition column tj<i>.
QStringList namedConditions();
// The condition column (tj1..tj5) a condition name stands for by that
// rule; empty when the name is not a condition in use (or beyond five).
QString conditionColumn(const QString &conditionName);

// "<object>.Text='<text>'" with the text escaped for a Modify value.
QString textModify(const QString &object, const QString &text);

// gs_inc + "软件"
QString boxTitle();
// True for the role that may change data.
bool maySave();

// The confirm button of a set-up list: an edit the list refuses keeps the
// window open; without changes the window closes; otherwise the list is
// saved and committed and the window closes, or the work is rolled back,
// "数据更新失败!!!" is shown and the window stays open with the edits.
void confirmList(rt::Window *w, rt::DataWindowControl *dw);

} // namespace division
