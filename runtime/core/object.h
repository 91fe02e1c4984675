#pragma once
// The object model of the runtime: every window, control, user object, menu
// and non-visual object of the system is an rt::Object. Events and functions
// that scripts reach by name are registered here under their names.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace rt {

// Arguments of an event or function. Functions with reference arguments
// write back into the list.
using Args = QVariantList;
using Script = std::function<QVariant(Args &)>;
using VoidScript = std::function<void(Args &)>;

// Kinds answered by TypeOf().
enum class Kind {
    Invalid,
    NonVisual,
    Window,
    UserObject,
    Menu,
    DataWindow = 18,
    Graph = 35,
    DataStore,
    Picture,
    Tab,
    TabPage,
    StaticText,
    SingleLineEdit,
    MultiLineEdit,
    EditMask,
    CommandButton,
    PictureButton,
    CheckBox,
    RadioButton,
    GroupBox,
    DropDownListBox,
    VScrollBar,
    HScrollBar,
    Line,
    Rectangle,
    RoundRectangle,
    ProgressBar,
    MenuItem,
    Application,
};

// The result of one event dispatch.
struct EventResult {
    bool found = false;   // the object declares the event
    QVariant value;       // the script's result; 0 when it returned nothing
};

// Wraps any callable as a Script: f(Args&) or f(), returning void or a value.
template <class F> Script makeScript(F f)
{
    if constexpr (std::is_invocable_v<F &, Args &>) {
        using R = std::invoke_result_t<F &, Args &>;
        if constexpr (std::is_void_v<R>)
            return [f = std::move(f)](Args &a) mutable { f(a); return QVariant(); };
        else
            return [f = std::move(f)](Args &a) mutable { return QVariant::fromValue(f(a)); };
    } else {
        using R = std::invoke_result_t<F &>;
        if constexpr (std::is_void_v<R>)
            return [f = std::move(f)](Args &) mutable { f(); return QVariant(); };
        else
            return [f = std::move(f)](Args &) mutable { return QVariant::fromValue(f()); };
    }
}

class Object : public QObject {
    Q_OBJECT
public:
    explicit Object(Object *parent = nullptr);
    ~Object() override;

    // The system's class name (w_login, uo_dwsort) and, for a placed control,
    // its instance name (dw_1). ClassName() of a control answers the instance
    // name, as the system expects.
    QString className() const { return m_className; }
    void setClassName(const QString &name) { m_className = name; }
    QString instanceName() const { return m_instanceName.isEmpty() ? m_className : m_instanceName; }
    void setInstanceName(const QString &name) { m_instanceName = name; }
    virtual Kind kind() const { return Kind::NonVisual; }

    Object *parentObject() const;   // GetParent() / Parent
    void setParentObject(Object *parent);

    // ---- events -------------------------------------------------------
    // Declares an event without a script (a trigger then finds it).
    void declareEvent(const QString &name);
    // Adds a script to an event. Scripts of one event run in the order they
    // were added: an ancestor's constructor adds its script before the
    // descendant's, so ancestor scripts run first. The last script's
    // non-null result is the event's result.
    void on(const QString &name, Script script);
    // Convenience: a script with or without (Args&), returning a value or not.
    template <class F> void on(const QString &name, F f) { on(name, makeScript(std::move(f))); }
    // Replaces all scripts of an event (a descendant that overrides).
    void override(const QString &name, Script script);
    bool hasEvent(const QString &name) const;

    // TriggerEvent: runs the event now; 1 when declared, -1 when not (silent).
    int triggerEvent(const QString &name, Args args = {});
    // Runs the event and gives its result (0 when the scripts return nothing).
    EventResult fireEvent(const QString &name, Args &args);
    EventResult fireEvent(const QString &name);
    // PostEvent: runs the event when control returns to an event loop, after
    // the current script and everything it triggered; FIFO; dropped when the
    // object is destroyed before it runs.
    void postEvent(const QString &name, Args args = {});

    // ---- functions ----------------------------------------------------
    // Registers (or, for a descendant, overrides) a function reached by name.
    void defineFunction(const QString &name, Script fn);
    template <class F> void defineFunction(const QString &name, F f) { defineFunction(name, makeScript(std::move(f))); }
    bool hasFunction(const QString &name) const;
    // A by-name call; a missing function is a run-time error.
    QVariant call(const QString &name, Args &args);
    QVariant call(const QString &name, const Args &args = {});
    // A by-name call that answers "not found" instead.
    std::optional<QVariant> tryCall(const QString &name, Args &args);
    std::optional<QVariant> tryCall(const QString &name, const Args &args = {});

    // Where the system error record says the error happened.
    QString windowName() const;

signals:
    void destroying(rt::Object *self);

private:
    struct EventSlot {
        QString name;   // lower-case
        std::vector<Script> scripts;
    };
    EventSlot *findEvent(const QString &name);
    const EventSlot *findEvent(const QString &name) const;

    QString m_className;
    QString m_instanceName;
    std::vector<EventSlot> m_events;
    std::vector<std::pair<QString, Script>> m_functions;
};

// IsValid(): false for null and destroyed objects.
inline bool isValid(const Object *o) { return o != nullptr; }
template <class T> inline bool isValid(const QPointer<T> &p) { return !p.isNull(); }
// TypeOf(): the kind, Invalid for null.
inline Kind typeOf(const Object *o) { return o ? o->kind() : Kind::Invalid; }

// Runs one entry from the event loop (a user action, a timer, a posted
// event): a run-time error inside ends the script, fills the error object and
// raises the application's systemerror; the program goes on. Answers false
// when an error was caught.
bool guarded(const std::function<void()> &fn, const Object *where = nullptr, const QString &event = {});

// Drains the posted events (used by tests and by Yield()).
void processPosted();

} // namespace rt
