#pragma once
// Printing a list or its preview as the user meets it: Print() with the
// DataWindow's print settings; when nothing was printed, the box
// "打印失败!!!" with the reason the printing gave. When there is no printer
// to print on (none set up, or no print server answered), the box offers
// the way that needs none: the pages as a PDF file, to a file the user
// chooses. A print to a file says where it went ("已打印到文件 …"), and a
// file already there that no print of this run wrote is replaced only when
// the user says yes.

#include <QString>

namespace rt {
class DataWindowControl;
}

namespace printing {

// 1 when the pages went to the printer or a file; -1 otherwise (a print the
// user cancelled says nothing).
int printOut(rt::DataWindowControl *dw, const QString &title, bool showCancel = false);

} // namespace printing
