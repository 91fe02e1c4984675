#pragma once
// Classes by name: windows, user objects, menus and non-visual objects are
// registered under the system's class names when their library loads, and
// found case-insensitively by the names that arrive as data.

#include "runtime/core/object.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace rt {

enum class ClassKind { Window, UserObject, Menu, NonVisual, DataWindowControl };

using Factory = std::function<Object *(Object *parent)>;

// Registers a class; a second registration of a name replaces the first
// (a test double registered under the name of a real class).
void registerClass(const QString &name, ClassKind kind, Factory factory);
void unregisterClass(const QString &name);
bool classExists(const QString &name);
ClassKind classKind(const QString &name);
QStringList registeredClasses();
// Creates an instance, or answers null for an unknown name. The instance's
// className() is the registered name.
Object *createObject(const QString &name, Object *parent = nullptr);

// Global functions called across libraries by name.
void registerGlobalFunction(const QString &name, Script fn);
bool globalFunctionExists(const QString &name);
QVariant callGlobal(const QString &name, Args &args);   // missing: run-time error

namespace detail {
struct ClassRegistrar {
    ClassRegistrar(const char *name, ClassKind kind, Factory f) { registerClass(QString::fromUtf8(name), kind, std::move(f)); }
};
} // namespace detail

} // namespace rt

// Registers class T (default constructible from an Object* parent) under its
// own C++ name. Put it in the class's .cpp file.
#define RT_REGISTER_CLASS(T, KIND) \
    static ::rt::detail::ClassRegistrar rt_registrar_##T(#T, ::rt::ClassKind::KIND, [](::rt::Object *p) -> ::rt::Object * { return new T(p); })
