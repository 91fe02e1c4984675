/*
 * Holds the script and the record of a test's user interface in one shared State. Tests queue
 * answers or install handlers; the windows layer takes each answer from the front of its queue and
 * records what it asked. Timers run on a virtual time that moves only in advanceTimers(), which
 * the test clock calls through a listener registered by the first addTimer(). There is no locking,
 * so calls belong on one thread.
 */
#include "runtime/testing/ui_hooks.h"

#include "runtime/testing/core_hooks.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QtGlobal>
#include <algorithm>
#include <deque>

namespace rt::test {

namespace {

// A periodic timer; due is an absolute virtual time, and owner turns null when the object is
// destroyed, which marks the timer for removal.
struct Timer {
    int id;
    QPointer<QObject> owner;
    qint64 interval;
    qint64 due;
    std::function<void()> fire;
};

struct State {
    bool active = false;
    bool strict = false;
    FailureReporter reporter;
    QStringList failures;

    std::deque<int> boxAnswers;
    std::vector<MessageBoxRecord> boxes;
    MessageBoxHandler whileBox;
    bool inWhileBox = false;

    QHash<QString, WindowHandler> handlers;
    std::vector<OpenRecord> opens;

    std::deque<FileDialogAnswer> fileAnswers;
    std::vector<FileDialogRecord> fileDialogs;

    std::deque<FontAnswer> fontAnswers;
    std::deque<ColorAnswer> colorAnswers;
    std::vector<ChooserRecord> choosers;

    std::deque<QString> popupChoices;
    std::vector<PopMenuRecord> popMenus;

    bool pointerSet = false;
    QPoint pointer;
    // Stays true after the last key is released, until resetUi(); an empty keysDown then means
    // every key is up.
    bool keysInjected = false;
    QSet<int> keysDown;
    double dpi = 0;

    YieldHandler yieldHandler;
    int yields = 0;

    std::vector<Timer> timers;
    int nextTimerId = 1;
    qint64 now = 0;
};

State &s()
{
    static State st;
    return st;
}

} // namespace

void setActive(bool on) { s().active = on; }
bool active() { return s().active; }
void setStrict(bool on) { s().strict = on; }
bool strict() { return s().active && s().strict; }

FailureReporter setFailureReporter(FailureReporter reporter)
{
    FailureReporter old = std::move(s().reporter);
    s().reporter = std::move(reporter);
    return old;
}

void reportFailure(const QString &what)
{
    s().failures << what;
    if (s().reporter)
        s().reporter(what);
    else
        qWarning("test failure: %s", qPrintable(what));
}

QStringList failures() { return s().failures; }
void clearFailures() { s().failures.clear(); }

void answerMessageBox(int answer) { s().boxAnswers.push_back(answer); }
int pendingMessageBoxAnswers() { return int(s().boxAnswers.size()); }

bool takeMessageBoxAnswer(int &answer)
{
    // On false, answer keeps the value the caller gave it; the other take functions do the same.
    if (s().boxAnswers.empty())
        return false;
    answer = s().boxAnswers.front();
    s().boxAnswers.pop_front();
    return true;
}

void recordMessageBox(const MessageBoxRecord &r)
{
    State &st = s();
    // Recorded first, so the handler finds this box last in messageBoxes(). A box opened by the
    // handler is recorded too, but does not start the handler again.
    st.boxes.push_back(r);
    if (st.whileBox && !st.inWhileBox) {
        st.inWhileBox = true;
        // A copy, because the handler may call whileMessageBox() or resetUi(), which would destroy
        // the function being run.
        MessageBoxHandler h = st.whileBox;
        h(r);
        st.inWhileBox = false;
    }
}
void whileMessageBox(MessageBoxHandler handler) { s().whileBox = std::move(handler); }
const std::vector<MessageBoxRecord> &messageBoxes() { return s().boxes; }
void clearMessageBoxes() { s().boxes.clear(); }

void onOpen(const QString &className, WindowHandler handler)
{
    // Lower case here and at each lookup makes the letter case irrelevant; a second handler for
    // the same class replaces the first.
    s().handlers.insert(className.toLower(), std::move(handler));
}

void clearOnOpen(const QString &className)
{
    if (className.isEmpty())
        s().handlers.clear();
    else
        s().handlers.remove(className.toLower());
}

WindowHandler openHandler(const QString &className) { return s().handlers.value(className.toLower()); }

// Not const, so an entry can be completed later; a reference to one entry may not survive another
// being added.
std::vector<OpenRecord> &opens() { return s().opens; }
void clearOpens() { s().opens.clear(); }

void answerFileDialog(const QString &fullPath) { s().fileAnswers.push_back({1, fullPath}); }
void cancelFileDialog() { s().fileAnswers.push_back({0, QString()}); }
void failFileDialog() { s().fileAnswers.push_back({-1, QString()}); }

bool takeFileDialogAnswer(FileDialogAnswer &a)
{
    if (s().fileAnswers.empty())
        return false;
    a = s().fileAnswers.front();
    s().fileAnswers.pop_front();
    return true;
}

void recordFileDialog(const FileDialogRecord &r) { s().fileDialogs.push_back(r); }
const std::vector<FileDialogRecord> &fileDialogs() { return s().fileDialogs; }

void answerFontChooser(const FontAnswer &a) { s().fontAnswers.push_back(a); }
void answerColorChooser(const ColorAnswer &a) { s().colorAnswers.push_back(a); }

bool takeFontAnswer(FontAnswer &a)
{
    if (s().fontAnswers.empty())
        return false;
    a = s().fontAnswers.front();
    s().fontAnswers.pop_front();
    return true;
}

bool takeColorAnswer(ColorAnswer &a)
{
    if (s().colorAnswers.empty())
        return false;
    a = s().colorAnswers.front();
    s().colorAnswers.pop_front();
    return true;
}

void recordChooser(const ChooserRecord &r) { s().choosers.push_back(r); }
const std::vector<ChooserRecord> &choosers() { return s().choosers; }

void choosePopupItem(const QString &itemName) { s().popupChoices.push_back(itemName); }

bool takePopupChoice(QString &itemName)
{
    if (s().popupChoices.empty())
        return false;
    itemName = s().popupChoices.front();
    s().popupChoices.pop_front();
    return true;
}

void recordPopMenu(const PopMenuRecord &r) { s().popMenus.push_back(r); }
const std::vector<PopMenuRecord> &popMenus() { return s().popMenus; }

void setPointerPosition(const QPoint &globalPixels)
{
    s().pointerSet = true;
    s().pointer = globalPixels;
}

bool injectedPointerPosition(QPoint &globalPixels)
{
    if (!s().pointerSet)
        return false;
    globalPixels = s().pointer;
    return true;
}

void setKeyDown(int key, bool down)
{
    s().keysInjected = true;
    if (down)
        s().keysDown.insert(key);
    else
        s().keysDown.remove(key);
}

bool keyInjection() { return s().keysInjected; }
bool injectedKeyDown(int key) { return s().keysDown.contains(key); }

void setLogicalDpi(double dpi) { s().dpi = dpi; }
double injectedLogicalDpi() { return s().dpi; }

// The owner must not be null, or the timer is dropped before it can fire. Only the first call
// registers the clock listener: a second listener would move the virtual time twice for each
// advance.
int addTimer(QObject *owner, qint64 intervalMs, std::function<void()> fire)
{
    // The virtual timers follow the test clock.
    static const int listener = addAdvanceListener([](qint64 ms) { advanceTimers(ms); });
    Q_UNUSED(listener);
    const int id = s().nextTimerId++;
    // At least 1 ms: with an interval of 0 the due time would never move on and advanceTimers()
    // would loop for ever.
    const qint64 interval = std::max<qint64>(1, intervalMs);
    s().timers.push_back({id, owner, interval, s().now + interval, std::move(fire)});
    return id;
}

void removeTimer(int id)
{
    auto &t = s().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer &x) { return x.id == id; }), t.end());
}

// From time 0 with timers of 30 and 50 ms, advancing by 100 fires at 30, 50, 60, 90 and 100.
// Timers due together fire in order of id, so the one added first goes first.
void advanceTimers(qint64 ms)
{
    const qint64 end = s().now + std::max<qint64>(0, ms);
    for (;;) {
        // The earliest due timer whose owner still lives; timers may be added
        // or removed by the handlers, so search again after each firing.
        auto &t = s().timers;
        t.erase(std::remove_if(t.begin(), t.end(), [](const Timer &x) { return x.owner.isNull(); }), t.end());
        Timer *next = nullptr;
        for (auto &x : t)
            if (x.due <= end && (!next || x.due < next->due || (x.due == next->due && x.id < next->id)))
                next = &x;
        if (!next)
            break;
        // During the handler virtualTime() is the timer's own due time, so a timer added there
        // counts from it and may still fire in this call.
        s().now = next->due;
        // Moved on before firing, because the handler may change the vector and leave next
        // dangling.
        next->due += next->interval;
        std::function<void()> fire = next->fire;   // the handler may remove its timer
        fire();
    }
    s().now = end;
}

qint64 virtualTime() { return s().now; }

void onYield(YieldHandler handler) { s().yieldHandler = std::move(handler); }
YieldHandler yieldHandler() { return s().yieldHandler; }
int yieldCount() { return s().yields; }
void countYield() { ++s().yields; }

// Timer ids and the virtual time carry on rather than restart, so an id kept from before cannot
// remove a later timer.
void resetUi()
{
    State &st = s();
    st.failures.clear();
    st.boxAnswers.clear();
    st.boxes.clear();
    st.whileBox = nullptr;
    st.handlers.clear();
    st.opens.clear();
    st.fileAnswers.clear();
    st.fileDialogs.clear();
    st.fontAnswers.clear();
    st.colorAnswers.clear();
    st.choosers.clear();
    st.popupChoices.clear();
    st.popMenus.clear();
    st.pointerSet = false;
    st.keysInjected = false;
    st.keysDown.clear();
    st.dpi = 0;
    st.yieldHandler = nullptr;
    st.yields = 0;
    st.timers.clear();
}

} // namespace rt::test
