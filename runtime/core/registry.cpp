/*
 * Keeps two process-wide tables, one of class factories and one of global functions, both keyed by
 * the lower-case name so that lookups ignore case. Creation finds the factory, runs it and names
 * the result.
 */
#include "runtime/core/registry.h"

#include "runtime/core/error.h"

#include <QHash>

namespace rt {

namespace {
struct Entry {
    QString name;
    ClassKind kind;
    Factory factory;
};
// Built on first use, because static registrars in other source files may call registerClass
// before main starts.
QHash<QString, Entry> &classes()
{
    static QHash<QString, Entry> h;
    return h;
}
QHash<QString, Script> &globals()
{
    static QHash<QString, Script> h;
    return h;
}
} // namespace

void registerClass(const QString &name, ClassKind kind, Factory factory)
{
    classes().insert(name.toLower(), Entry{name, kind, std::move(factory)});
}

void unregisterClass(const QString &name) { classes().remove(name.toLower()); }

bool classExists(const QString &name) { return classes().contains(name.toLower()); }

// An unknown name also answers NonVisual; classExists tells the two apart.
ClassKind classKind(const QString &name)
{
    auto it = classes().constFind(name.toLower());
    return it == classes().constEnd() ? ClassKind::NonVisual : it->kind;
}

QStringList registeredClasses()
{
    QStringList l;
    for (const auto &e : classes())
        l << e.name;
    // The hash has no stable order, so the names are sorted.
    l.sort();
    return l;
}

Object *createObject(const QString &name, Object *parent)
{
    auto it = classes().constFind(name.trimmed().toLower());
    if (it == classes().constEnd())
        return nullptr;
    Object *o = it->factory(parent);
    // A name set during construction is kept, and a null from the factory is passed on.
    if (o && o->className().isEmpty())
        o->setClassName(it->name);
    return o;
}

void registerGlobalFunction(const QString &name, Script fn) { globals().insert(name.toLower(), std::move(fn)); }

bool globalFunctionExists(const QString &name) { return globals().contains(name.toLower()); }

QVariant callGlobal(const QString &name, Args &args)
{
    auto it = globals().constFind(name.toLower());
    // This call has to leave by an exception, since the iterator is dereferenced next.
    if (it == globals().constEnd())
        throwFunctionNotFound(QStringLiteral("application"), name);
    return (*it)(args);
}

} // namespace rt
