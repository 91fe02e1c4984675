#pragma once
// What the division's windows and reports share: the named subjects and
// conditions (rows of the set-up tables not marked "<自定义>", in number
// order), the column a named condition stands for, header captions as
// Modify texts with the name escaped, the message-box title, the right to
// change data, the frame of the division's response windows, their
// controls in the common font, and the parts of the set-up lists.

#include "controls/response_window.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class uo_hline;

namespace rt {
class DataStore;
class DataWindowControl;
class PictureButton;
class StaticText;
class Transaction;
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
// rule; empty when the name is not a condition in use (or beyond five);
// none when the conditions could not be read (the failure in sqlca, no box
// shown: the caller says it).
std::optional<QString> conditionColumn(const QString &conditionName);

// The caption rule on a list of student records (dw_varn_brow and its
// kind): the i-th named condition names tj<i> and limits its drop-down to
// its own values, the i-th named subject names cj<i>; the condition and
// score columns after the last named one are hidden. Call it before the
// list is retrieved, so the drop-downs load under their filters.
void applyStudentCaptions(rt::DataWindowControl *dw);

// "<object>.Text='<text>'" with the text escaped for a Modify value.
QString textModify(const QString &object, const QString &text);

// The class count as stored now (fb_bjs), read on `tr`: 0 when the table
// holds none; none when it cannot be read (the failure in tr). A count read
// also becomes the session's (gl_bjs).
std::optional<long> storedClassCount(rt::Transaction &tr);

// gs_inc + "软件"
QString boxTitle();
// The rows `dw` shows, kept aside before a save that may fail.
std::unique_ptr<rt::DataStore> rowsShown(rt::DataWindowControl *dw);
// After a failed save whose work is rolled back, its edits not kept: reads
// the list `dw` again (retrieve argument `argument`) and answers the
// message to show: `head`, then what the failure means. Where the
// connection was lost (sqlca.failure(), or `lostMeanwhile`: opened again
// since) it says that nothing is stored, not that the edits are kept; and
// that the list shows the database, or, where it could not be read either,
// that it still shows the rows read before (`shownBefore`, put back).
QString readListAgain(rt::DataWindowControl *dw, const QString &argument, rt::DataStore &shownBefore, const QString &head,
                      const QString &errorText, bool lostMeanwhile = false);
// True for the role that may change data.
bool maySave();

// The confirm button of a set-up list: an edit the list refuses keeps the
// window open; without changes the window closes; otherwise the list is
// saved and committed and the window closes, or the work is rolled back,
// "数据更新失败!!!" is shown and the window stays open with the edits.
void confirmList(rt::Window *w, rt::DataWindowControl *dw);

// The window frame and controls of the response windows.
using controls::kWindowText;
using controls::make;
using controls::responseWindow;

// The parts of a set-up list window.
// A text of the hint band in 宋体 9 of the given weight on backColor.
rt::StaticText *hintText(rt::Object *parent, const char *name, const QString &text, int x, int y, int w, int h,
                         long backColor, int weight = 400);
// The list dw_1 showing dataObject with a vertical scroll bar, tab order 10.
rt::DataWindowControl *setupList(rt::Object *parent, const char *dataObject, int x, int y, int w, int h);
// A separating line.
uo_hline *hline(rt::Object *parent, const char *name, int x, int y, int w, int h);
// pb_ok "确定(&O)", the default button.
rt::PictureButton *listOkButton(rt::Object *parent);
// pb_cancel "取消(&C)", the cancel button.
rt::PictureButton *listCancelButton(rt::Object *parent);
// pb_ok confirms the list; pb_cancel closes the window.
void connectListButtons(rt::Window *w, rt::DataWindowControl *dw, rt::PictureButton *ok, rt::PictureButton *cancel);
// The open script of a set-up list: the window is centred; other roles than
// the one that may change data see the list read-only (before it gets a
// current cell, so that no editor opens on it) without pb_ok; the list is
// retrieved.
void openList(rt::Window *w, rt::DataWindowControl *dw, rt::PictureButton *ok);

} // namespace division
