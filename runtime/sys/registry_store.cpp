/*
 * Stores registry values as type-tagged strings in one file, under entries named "group/name".
 * Each get, set, delete or listing loads the file afresh, and groupOf() and entryName() map the
 * caller's names to the stored spelling, so case does not matter. A change takes the lock first,
 * then checks that the file may be replaced, loads it, edits the values in memory and saves;
 * loading before the lock could lose another program's change. Lookups take no lock.
 */
#include "runtime/sys/registry_store.h"

#include "runtime/core/convert.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/filerename.h"
#include "runtime/sys/savefile.h"
#include "runtime/sys/registryfile.h"
#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <iterator>

namespace rt {

namespace {

// The entry that holds a key's default (unnamed) value.
const QString kDefault = QStringLiteral("@default");
// The tag in front of a stored value records its type: the string "12" is kept as "sz:12", the
// number 12 as "dword:12".
const QString kString = QStringLiteral("sz:");
const QString kULong = QStringLiteral("dword:");

// The first candidate equal but for case, in its stored spelling; null when there is none.
QString matchCase(const QStringList &candidates, const QString &name)
{
    for (const QString &c : candidates)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

// The group of a key path ("A\B\C"), matching the names already stored
// without regard to case; exists tells whether every part was there.
QString groupOf(const RegistryFile &f, const QString &key, bool &exists)
{
    // After the first part that is not found, the remaining parts are taken as written without a
    // search. With "A/Soft" stored, "a\SOFT\New" gives "A/Soft/New" and exists false, which is the
    // group a set then creates. A path without parts gives an empty group and exists false.
    exists = true;
    QString group;
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const QString found = exists ? matchCase(f.childGroups(group), p) : QString();
        if (found.isNull())
            exists = false;
        group += (group.isEmpty() ? QString() : QStringLiteral("/")) + (found.isNull() ? p : found);
    }
    exists = exists && !parts.isEmpty();
    return group;
}

// A name not stored yet comes back as given, so lookups must still check that the entry is there,
// while a set can insert under it directly.
QString entryName(const RegistryFile &f, const QString &group, const QString &name)
{
    const QString wanted = name.isEmpty() ? kDefault : name;
    const QString found = matchCase(f.childKeys(group), wanted);
    return group + u'/' + (found.isNull() ? wanted : found);
}

bool load(RegistryFile &f) { return f.load(registryFile()); }

// The file, its folder made first (where its lock goes too).
QString folderMade(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    return file;
}

// The whole file, written through the checked writer: the file before stays
// when this one cannot be written whole.
int save(const RegistryFile &f)
{
    const QString file = registryFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString reason;
    if (f.save(file, &reason))
        return 1;
    ChangeLock::notify(reason);
    return -1;
}

// A registry file that may not be replaced is said before it is read (a
// pipe would be waited on for ever).
bool replaceable()
{
    const QString refusal = refusalToReplace(linkedFile(registryFile()));
    if (refusal.isEmpty())
        return true;
    ChangeLock::notify(refusal);
    return false;
}

} // namespace

QString registryFile()
{
    // Asked on every call, so an override set between two calls moves the next one to the other
    // file.
    const QString o = test::registryFileOverride();
    if (!o.isEmpty())
        return o;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/varn/registry.ini");
}

// out is written only on success, so a caller's preset default survives a -1. Types are not
// converted: asking for a number where a string is stored gives -1, even for "sz:12".
int registryGet(const QString &key, const QString &name, RegType type, QVariant &out)
{
    RegistryFile f;
    bool exists = false;
    if (!load(f))
        return -1;
    const QString group = groupOf(f, key, exists);
    if (!exists)
        return -1;
    const QString entry = entryName(f, group, name);
    if (!f.values().contains(entry))
        return -1;
    const QString raw = f.values().value(entry);
    if (type == RegString && raw.startsWith(kString)) {
        // An empty string is stored as the bare tag, so it is found and answers 1, unlike a
        // missing value.
        out = raw.mid(kString.size());
        return 1;
    }
    if (type == RegULong && raw.startsWith(kULong)) {
        bool ok = false;
        const uint v = raw.mid(kULong.size()).toUInt(&ok);
        if (!ok)
            return -1;
        out = QVariant::fromValue<uint>(v);
        return 1;
    }
    return -1;
}

int registryGet(const QString &key, const QString &name, QString &out)
{
    QVariant v;
    if (registryGet(key, name, RegString, v) != 1)
        return -1;
    out = v.toString();
    return 1;
}

int registryGet(const QString &key, const QString &name, quint32 &out)
{
    QVariant v;
    if (registryGet(key, name, RegULong, v) != 1)
        return -1;
    out = v.toUInt();
    return 1;
}

int registrySet(const QString &key, const QString &name, RegType type, const QVariant &value)
{
    // The path and value are checked before the lock is taken, so a refused call leaves the folder
    // and file untouched.
    if (key.split(u'\\', Qt::SkipEmptyParts).isEmpty())
        return -1;
    QString stored;
    if (type == RegString) {
        stored = kString + toString(value);
    } else {
        if (value.metaType().id() == QMetaType::QString && !isNumber(value.toString()))
            return -1;
        // A double holds every 32-bit unsigned value exactly, so the range and whole-number tests
        // lose nothing: 4294967295 passes, while -1, 4294967296 and 1.5 are refused. The range
        // test is written negated so that NaN, for which each comparison is false, is refused too.
        const double d = toDouble(value);
        if (!(d >= 0 && d <= 4294967295.0) || d != std::floor(d))
            return -1;
        stored = kULong + QString::number(quint32(d));
    }
    // The lock lives until the function returns, so it covers the load, the edit and the save.
    const ChangeLock lock(folderMade(registryFile()));
    if (!lock.held() || !replaceable())
        return -1;
    RegistryFile f;
    if (!load(f))
        return -1;
    bool exists = false;
    const QString group = groupOf(f, key, exists);
    f.values().insert(entryName(f, group, name), stored);
    return save(f);
}

int registryDelete(const QString &key, const QString &name)
{
    const ChangeLock lock(folderMade(registryFile()));
    if (!lock.held() || !replaceable())
        return -1;
    RegistryFile f;
    bool exists = false;
    if (!load(f))
        return -1;
    const QString group = groupOf(f, key, exists);
    // Without this, a mistyped path would rewrite the file for nothing and answer 1.
    if (!exists)
        return -1;
    if (name.isEmpty()) {
        // The key itself, with its values and sub-keys.
        const QString prefix = group + u'/';
        // The prefix ends in "/", so deleting "A/B" takes "A/B/x" and "A/B/C/y" but leaves
        // "A/Bc/x". erase() gives the next valid iterator; stepping on from an erased one would be
        // undefined.
        for (auto it = f.values().begin(); it != f.values().end();)
            it = it.key().startsWith(prefix) ? f.values().erase(it) : std::next(it);
    } else {
        const QString entry = entryName(f, group, name);
        if (!f.values().contains(entry))
            return -1;
        f.values().remove(entry);
    }
    return save(f);
}

// Unlike registryGet(), a failure empties the caller's list, so no names from an earlier call
// remain.
int registryKeys(const QString &key, QStringList &names)
{
    RegistryFile f;
    bool exists = false;
    if (!load(f)) {
        names.clear();
        return -1;
    }
    const QString group = groupOf(f, key, exists);
    if (!exists) {
        names.clear();
        return -1;
    }
    names = f.childGroups(group);
    return 1;
}

} // namespace rt
