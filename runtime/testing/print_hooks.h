#pragma once
// Test hooks of printing and of the DataWindow's own dialogs: a capture
// printer that records what Print() would send to the printer (pages as
// images, paper, orientation, copies, page list), and scripted answers for
// the print-cancel dialog, PrintSetup(), the SaveAs() dialog and the filter
// dialog, with a log of what each was asked. Inert until a test turns them on.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace rt::test {

// ---- capture printer ------------------------------------------------------
// While on, Print() without an output file records its pages here instead
// of opening the printer. Print to a file still writes the file, and is
// recorded too.
void setCapturePrinter(bool on);
bool capturePrinter();

// While on (and the capture printer off), Print() to a printer sends its
// pages to the real printer, as in a running program: for tests with a
// printing server of their own (a CUPS server started for the tests).
void setRealPrinter(bool on);
bool realPrinter();

struct CapturedPrint {
    QString printer;          // printer name ("" for a file)
    QString fileName;         // Print.FileName, "" for the printer
    QString documentName;
    QSizeF paperMillimetres;  // oriented paper size
    bool landscape = false;
    int copies = 1;
    std::vector<int> pages;   // page numbers in the order they were sent (one copy)
    std::vector<QImage> images;   // the pages, as sent (one copy), when captured
    bool cancelled = false;
    int result = 0;           // what Print() answered
};
void recordPrint(const CapturedPrint &p);
const std::vector<CapturedPrint> &capturedPrints();
void clearCapturedPrints();
// Resolution of captured page images (dots per inch; default 48).
void setCaptureDpi(int dpi);
int captureDpi();

// ---- print-cancel dialog ----------------------------------------------------
// The next Print(true) is cancelled by pressing the dialog's button after
// `pages` pages were sent (0: before the first).
void cancelPrintAfter(int pages);
// -1 when nothing is scripted.
int takeCancelAfter();
int printCancelDialogsShown();

// ---- PrintSetup() ---------------------------------------------------------------
// The next printer set-up dialog answers OK with this printer, or cancel;
// with an output file, OK with "print to file" ticked and that file name.
void answerPrintSetup(bool ok, const QString &printerName = QString(), const QString &outputFile = QString());
bool takePrintSetupAnswer(bool &ok, QString &printerName, QString &outputFile);
int printSetupDialogsShown();
void notePrintSetupShown();

// ---- SaveAs() ---------------------------------------------------------------------
struct SaveAsAnswer {
    int result = 1;           // 1 chosen, 0 cancelled, -1 error
    QString path;
    int type = 1;             // a SaveAs type number (1 text, 2 CSV, ...)
    bool heading = true;
};
struct SaveAsRecord {
    QStringList offered;      // the file types offered, as shown
    SaveAsAnswer answer;
};
void answerSaveAsDialog(const SaveAsAnswer &a);
bool takeSaveAsAnswer(SaveAsAnswer &a);
void recordSaveAsDialog(const SaveAsRecord &r);
const std::vector<SaveAsRecord> &saveAsDialogs();

// ---- the filter dialog (Filter() after SetFilter(null)) ----------------------
// Each answer is one press of a button: OK with the text typed, or Cancel.
// A refused expression keeps the dialog open for the next answer; with no
// answer left the dialog is cancelled.
struct FilterDialogAnswer {
    bool ok = true;
    QString expression;
};
struct FilterDialogRecord {
    QString initial;          // the text the dialog opened with
    QString expression;       // what the answer typed
    bool ok = false;          // OK pressed (false: cancelled)
    bool accepted = false;    // the expression was taken and the dialog closed
};
void answerFilterDialog(const QString &expression);
void cancelFilterDialog();
bool takeFilterDialogAnswer(FilterDialogAnswer &a);
void recordFilterDialog(const FilterDialogRecord &r);
const std::vector<FilterDialogRecord> &filterDialogs();

// ---- the user name and password a printer asks for --------------------------
// Each answer is one press of a button of the dialog: 确定 with the name and
// password typed, or 取消. With no answer left the dialog is cancelled.
struct CredentialsAnswer {
    bool ok = true;
    QString user;
    QString password;
};
void answerCredentialsDialog(const QString &user, const QString &password);
void cancelCredentialsDialog();
bool takeCredentialsAnswer(CredentialsAnswer &a);
// The texts of the dialogs shown, in order.
void recordCredentialsDialog(const QString &text);
const QStringList &credentialsDialogs();

// Forgets everything scripted and recorded here.
void resetPrintHooks();

} // namespace rt::test
