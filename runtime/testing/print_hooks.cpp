/*
 * Holds what a test scripts for the printing dialogs and what those dialogs report back, in one
 * State shared by the whole process and reached through st(). Scripted answers wait in a queue per
 * dialog and are taken from the front, so they are used in the order they were given. Taking an
 * answer writes no log entry: the caller reports what happened through the matching record
 * function. There is no locking, so calls from several threads need ordering from outside.
 */
#include "runtime/testing/print_hooks.h"

#include <QStringList>

#include <deque>

namespace rt::test {

namespace {
struct State {
    bool capture = false;
    bool real = false;
    int dpi = 48;
    std::vector<CapturedPrint> prints;
    std::deque<int> cancelAfter;
    int cancelShown = 0;
    struct SetupAnswer {
        bool ok;
        QString printer;
        QString file;
    };
    std::deque<SetupAnswer> setupAnswers;
    int setupShown = 0;
    std::deque<SaveAsAnswer> saveAsAnswers;
    std::vector<SaveAsRecord> saveAsLog;
    std::deque<FilterDialogAnswer> filterAnswers;
    std::vector<FilterDialogRecord> filterLog;
    std::deque<CredentialsAnswer> credentialsAnswers;
    QStringList credentialsLog;
};
State &st()
{
    // Built at the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static State s;
    return s;
}
} // namespace

void setCapturePrinter(bool on) { st().capture = on; }
bool capturePrinter() { return st().capture; }
void setRealPrinter(bool on) { st().real = on; }
bool realPrinter() { return st().real; }
void recordPrint(const CapturedPrint &p) { st().prints.push_back(p); }
const std::vector<CapturedPrint> &capturedPrints() { return st().prints; }
void clearCapturedPrints() { st().prints.clear(); }
// Zero or a negative value brings back the default: 300 stays 300, -5 becomes 48.
void setCaptureDpi(int dpi) { st().dpi = dpi > 0 ? dpi : 48; }
int captureDpi() { return st().dpi; }

void cancelPrintAfter(int pages) { st().cancelAfter.push_back(pages); }
int takeCancelAfter()
{
    // Counted before the queue is looked at, so a dialog with nothing scripted counts too.
    ++st().cancelShown;
    // The empty case needs a value of its own, since 0 is a valid script: cancel before the first
    // page.
    if (st().cancelAfter.empty())
        return -1;
    const int n = st().cancelAfter.front();
    st().cancelAfter.pop_front();
    return n;
}
int printCancelDialogsShown() { return st().cancelShown; }

void answerPrintSetup(bool ok, const QString &printerName, const QString &outputFile)
{
    st().setupAnswers.push_back({ok, printerName, outputFile});
}
bool takePrintSetupAnswer(bool &ok, QString &printerName, QString &outputFile)
{
    // With nothing queued the three output arguments keep the caller's values.
    if (st().setupAnswers.empty())
        return false;
    ok = st().setupAnswers.front().ok;
    printerName = st().setupAnswers.front().printer;
    outputFile = st().setupAnswers.front().file;
    st().setupAnswers.pop_front();
    return true;
}
int printSetupDialogsShown() { return st().setupShown; }
void notePrintSetupShown() { ++st().setupShown; }

void answerSaveAsDialog(const SaveAsAnswer &a) { st().saveAsAnswers.push_back(a); }
bool takeSaveAsAnswer(SaveAsAnswer &a)
{
    if (st().saveAsAnswers.empty())
        return false;
    // Copied before the pop, which destroys the element front() refers to.
    a = st().saveAsAnswers.front();
    st().saveAsAnswers.pop_front();
    return true;
}
void recordSaveAsDialog(const SaveAsRecord &r) { st().saveAsLog.push_back(r); }
const std::vector<SaveAsRecord> &saveAsDialogs() { return st().saveAsLog; }

void answerFilterDialog(const QString &expression) { st().filterAnswers.push_back(FilterDialogAnswer{true, expression}); }
// A cancel joins the same queue as the typed expressions, so "a", cancel, "b" is replayed in that
// order.
void cancelFilterDialog() { st().filterAnswers.push_back(FilterDialogAnswer{false, QString()}); }
bool takeFilterDialogAnswer(FilterDialogAnswer &a)
{
    if (st().filterAnswers.empty())
        return false;
    a = st().filterAnswers.front();
    st().filterAnswers.pop_front();
    return true;
}
void recordFilterDialog(const FilterDialogRecord &r) { st().filterLog.push_back(r); }
const std::vector<FilterDialogRecord> &filterDialogs() { return st().filterLog; }

void answerCredentialsDialog(const QString &user, const QString &password)
{
    st().credentialsAnswers.push_back({true, user, password});
}
void cancelCredentialsDialog() { st().credentialsAnswers.push_back({false, QString(), QString()}); }
bool takeCredentialsAnswer(CredentialsAnswer &a)
{
    if (st().credentialsAnswers.empty())
        return false;
    a = st().credentialsAnswers.front();
    st().credentialsAnswers.pop_front();
    return true;
}
void recordCredentialsDialog(const QString &text) { st().credentialsLog << text; }
const QStringList &credentialsDialogs() { return st().credentialsLog; }

// Assigning a fresh State also turns both printer switches off, zeroes the counters and returns
// the resolution to 48. References to elements of the logs do not survive it.
void resetPrintHooks() { st() = State(); }

} // namespace rt::test
