#include "runtime/core/object.h"

#include "runtime/core/error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <new>

namespace rt {

namespace {

// Where the innermost script that raised the error ran; recorded while the
// error unwinds so that the error object can name it.
struct Origin {
    bool set = false;
    QString windowMenu;
    QString object;
    QString event;
};
Origin g_origin;

QString lower(const QString &s) { return s.toLower(); }

} // namespace

Object::Object(Object *parent) : QObject(parent) {}

Object::~Object() { emit destroying(this); }

Object *Object::parentObject() const { return qobject_cast<Object *>(QObject::parent()); }

void Object::setParentObject(Object *parent) { QObject::setParent(parent); }

Object::EventSlot *Object::findEvent(const QString &name)
{
    const QString key = lower(name);
    for (auto &e : m_events)
        if (e.name == key)
            return &e;
    return nullptr;
}

const Object::EventSlot *Object::findEvent(const QString &name) const
{
    return const_cast<Object *>(this)->findEvent(name);
}

void Object::declareEvent(const QString &name)
{
    if (!findEvent(name))
        m_events.push_back({lower(name), {}});
}

void Object::on(const QString &name, Script script)
{
    declareEvent(name);
    findEvent(name)->scripts.push_back(std::move(script));
}

void Object::override(const QString &name, Script script)
{
    declareEvent(name);
    auto *slot = findEvent(name);
    slot->scripts.clear();
    slot->scripts.push_back(std::move(script));
}

bool Object::hasEvent(const QString &name) const { return findEvent(name) != nullptr; }

EventResult Object::fireEvent(const QString &name, Args &args)
{
    EventResult r;
    EventSlot *slot = findEvent(name);
    if (!slot)
        return r;
    r.found = true;
    r.value = 0;
    // Copy: a script may add scripts to this object while it runs.
    const std::vector<Script> scripts = slot->scripts;
    QPointer<Object> self(this);
    // The first event that an error leaves names where it happened.
    auto noteOrigin = [&] {
        if (!g_origin.set) {
            g_origin.set = true;
            g_origin.windowMenu = self ? self->windowName() : QString();
            g_origin.object = self ? self->instanceName() : QString();
            g_origin.event = name;
        }
    };
    try {
        for (const auto &s : scripts) {
            QVariant v = s(args);
            if (v.isValid())
                r.value = v;
            if (!self)
                break;   // the script destroyed its own object
        }
    } catch (const RuntimeError &) {
        noteOrigin();
        throw;
    } catch (const std::bad_alloc &) {
        noteOrigin();
        throw;
    }
    return r;
}

EventResult Object::fireEvent(const QString &name)
{
    Args a;
    return fireEvent(name, a);
}

int Object::triggerEvent(const QString &name, Args args)
{
    return fireEvent(name, args).found ? 1 : -1;
}

void Object::postEvent(const QString &name, Args args)
{
    // Queued calls are delivered in order by whichever event loop runs next,
    // and Qt drops them when the receiver is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, name, args]() mutable {
            guarded([&] { fireEvent(name, args); }, this, name);
        },
        Qt::QueuedConnection);
}

void Object::defineFunction(const QString &name, Script fn)
{
    const QString key = lower(name);
    for (auto &f : m_functions)
        if (f.first == key) {
            f.second = std::move(fn);
            return;
        }
    m_functions.emplace_back(key, std::move(fn));
}

bool Object::hasFunction(const QString &name) const
{
    const QString key = lower(name);
    for (const auto &f : m_functions)
        if (f.first == key)
            return true;
    return false;
}

std::optional<QVariant> Object::tryCall(const QString &name, Args &args)
{
    const QString key = lower(name);
    for (const auto &f : m_functions)
        if (f.first == key) {
            Script fn = f.second;   // the function may redefine itself
            return fn(args);
        }
    return std::nullopt;
}

std::optional<QVariant> Object::tryCall(const QString &name, const Args &args)
{
    Args a = args;
    return tryCall(name, a);
}

QVariant Object::call(const QString &name, Args &args)
{
    auto r = tryCall(name, args);
    if (!r)
        throwFunctionNotFound(className(), name);
    return *r;
}

QVariant Object::call(const QString &name, const Args &args)
{
    Args a = args;
    return call(name, a);
}

QString Object::windowName() const
{
    // The window (or menu) an object lives in: the outermost rt::Object.
    const Object *o = this;
    while (o->parentObject())
        o = o->parentObject();
    return o->className();
}

bool guarded(const std::function<void()> &fn, const Object *where, const QString &event)
{
    QPointer<const Object> w(where);
    try {
        g_origin = Origin();
        fn();
        return true;
    } catch (const RuntimeError &e) {
        Origin o = g_origin;
        g_origin = Origin();
        if (!o.set) {
            o.windowMenu = w ? w->windowName() : QString();
            o.object = w ? w->instanceName() : QString();
            o.event = event;
        }
        raiseSystemError(e, o.windowMenu, o.object, o.event);
        return false;
    } catch (const std::bad_alloc &) {
        // Memory ran out inside a script: reported like any run-time error;
        // the program goes on and keeps what it holds (unsaved edits too).
        Origin o = g_origin;
        g_origin = Origin();
        if (!o.set) {
            o.windowMenu = w ? w->windowName() : QString();
            o.object = w ? w->instanceName() : QString();
            o.event = event;
        }
        raiseSystemError(RuntimeError(ErrOutOfMemory, QStringLiteral("Out of memory")), o.windowMenu, o.object, o.event);
        return false;
    }
}

void processPosted()
{
    // Posted events may post further events: drain a bounded number of
    // rounds (a script that posts itself forever cannot hang the caller).
    if (!QCoreApplication::instance())
        return;
    for (int i = 0; i < 64; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace rt
