#pragma once
// Test hooks of the windows layer. Tests script what a person would answer
// (message boxes, modal windows, file dialogs, choosers, popup menus), read
// back what was asked, and fix the environment (pointer, keys, dpi, timers).
// Everything here is inert until a test program turns it on with
// setActive(true); a running program never reaches the scripted paths.
//
// This area builds below the windows layer: windows appear here only as
// forward-declared pointers.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace rt {
class Window;

namespace test {

// ---- mode -----------------------------------------------------------------
// Active: no real dialog or modal loop ever waits for a person; boxes take
// their scripted or default answer, modal windows are driven by onOpen
// handlers, timers run on the virtual clock of advanceTimers.
void setActive(bool on);
bool active();
// Strict (only while active): a message box, modal window, file dialog,
// chooser or popup menu that nothing scripted is a test failure, reported
// with its title and text, and the program goes on as if it was cancelled.
void setStrict(bool on);
bool strict();

// ---- failures -------------------------------------------------------------
using FailureReporter = std::function<void(const QString &)>;
// Installs the reporter (the test main installs one that fails the running
// test) and answers the one it replaces.
FailureReporter setFailureReporter(FailureReporter reporter);
void reportFailure(const QString &what);
QStringList failures();
void clearFailures();

// ---- message boxes --------------------------------------------------------
struct MessageBoxRecord {
    QString title;
    QString text;
    int icon = 0;            // rt::MessageIcon
    int buttons = 0;         // rt::MessageButtons
    int defaultButton = 1;
    int answer = 0;
    bool scripted = false;   // the answer came from answerMessageBox
};
// Queues the answer of the next message box (1 OK/Yes, 2 No), first in first out.
void answerMessageBox(int answer);
int pendingMessageBoxAnswers();
bool takeMessageBoxAnswer(int &answer);
void recordMessageBox(const MessageBoxRecord &r);
const std::vector<MessageBoxRecord> &messageBoxes();
void clearMessageBoxes();
// Runs while a message box is on screen, as what a real box's focus change
// sets off would (not while it is already running).
using MessageBoxHandler = std::function<void(const MessageBoxRecord &)>;
void whileMessageBox(MessageBoxHandler handler);

// ---- modal windows --------------------------------------------------------
// A handler runs when a window of that class (case-insensitive) is about to
// wait modally: after its open event, with the window shown. It acts as a
// person would: types into edits, clicks buttons, closes the window. It stays
// installed until clearOnOpen.
using WindowHandler = std::function<void(rt::Window *)>;
void onOpen(const QString &className, WindowHandler handler);
void clearOnOpen(const QString &className = QString());
WindowHandler openHandler(const QString &className);

struct OpenRecord {
    QString className;
    QString title;
    QString stringParm;              // StringParm at opening
    QPointer<QObject> objectParm;    // PowerObjectParm at opening
    bool modal = false;
    bool handled = false;            // an onOpen handler ran
    QString answer;                  // StringParm after a modal window closed
};
std::vector<OpenRecord> &opens();
void clearOpens();

// ---- file dialogs ---------------------------------------------------------
struct FileDialogAnswer {
    int result = 1;   // 1 chosen, 0 cancelled, -1 error
    QString path;     // full path
};
struct FileDialogRecord {
    bool save = false;
    QString title;
    QString path;     // initial path given by the caller
    QString startPath; // where the dialog opens: a folder, or a file in it
    QString ext;
    QString filter;   // the system's filter string as given
    QString qtFilter; // its conversion
    int result = 0;
    QString chosenPath;
};
// Queues the file the next file dialog chooses.
void answerFileDialog(const QString &fullPath);
void cancelFileDialog();
void failFileDialog();
bool takeFileDialogAnswer(FileDialogAnswer &a);
void recordFileDialog(const FileDialogRecord &r);
const std::vector<FileDialogRecord> &fileDialogs();

// ---- font and colour choosers ---------------------------------------------
struct FontAnswer {
    bool ok = true;
    QString faceName;
    int points = 9;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    long color = 0;
};
struct ColorAnswer {
    bool ok = true;
    long color = 0;
};
struct ChooserRecord {
    QString kind;      // "font" or "color"
    QString initial;   // what the chooser was opened with, as text
    bool ok = false;
    QPointer<QObject> owner;   // the window the chooser belongs to (null: none)
};
void answerFontChooser(const FontAnswer &a);
void answerColorChooser(const ColorAnswer &a);
bool takeFontAnswer(FontAnswer &a);
bool takeColorAnswer(ColorAnswer &a);
void recordChooser(const ChooserRecord &r);
const std::vector<ChooserRecord> &choosers();

// ---- popup menus ----------------------------------------------------------
struct PopMenuRecord {
    QString menu;          // instance name of the popped item
    QStringList entries;   // shown entries: text, "-" for a separator, "(disabled)" suffix
    int x = 0;             // as given, in the window's units
    int y = 0;
    QString chosen;        // item name chosen, "" dismissed
};
// Queues the item (by name) the next popup menu chooses; "" dismisses it.
void choosePopupItem(const QString &itemName);
bool takePopupChoice(QString &itemName);
void recordPopMenu(const PopMenuRecord &r);
const std::vector<PopMenuRecord> &popMenus();

// ---- environment ----------------------------------------------------------
// Pointer position in global pixels.
void setPointerPosition(const QPoint &globalPixels);
bool injectedPointerPosition(QPoint &globalPixels);
// KeyDown state (rt::Key codes). Once any key is injected, every key not set
// down answers up.
void setKeyDown(int key, bool down);
bool keyInjection();
bool injectedKeyDown(int key);
// Logical dpi of the screen (0: ask the screen).
void setLogicalDpi(double dpi);
double injectedLogicalDpi();

// ---- timers ---------------------------------------------------------------
// Virtual periodic timers, used by windows while the hooks are active.
int addTimer(QObject *owner, qint64 intervalMs, std::function<void()> fire);
void removeTimer(int id);
// Moves the virtual time on and fires each due timer (a timer due several
// times fires several times), in time order. rt::test::advance (the test
// clock) calls it, so tests move the clock and the timers together.
void advanceTimers(qint64 ms);
qint64 virtualTime();

// ---- Yield() ----------------------------------------------------------------
// Runs at every Yield(), after the pending events: a test acts there as a
// person would while a long script lets the interface breathe (presses a
// window's cancel button, say). Counts the calls.
using YieldHandler = std::function<void()>;
void onYield(YieldHandler handler);
YieldHandler yieldHandler();
int yieldCount();
void countYield();

// Forgets everything scripted, logged and injected (each test starts clean).
// Mode and failure reporter stay.
void resetUi();

} // namespace test
} // namespace rt
