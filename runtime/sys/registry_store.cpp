#include "runtime/sys/registry_store.h"

#include "runtime/core/convert.h"
#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <memory>

namespace rt {

namespace {

// The entry that holds a key's default (unnamed) value.
const QString kDefault = QStringLiteral("@default");
const QString kString = QStringLiteral("sz:");
const QString kULong = QStringLiteral("dword:");

std::unique_ptr<QSettings> open()
{
    const QString file = registryFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QString matchCase(const QStringList &candidates, const QString &name)
{
    for (const QString &c : candidates)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

// Walks into the group of a key path ("A\B\C"), matching the names already
// stored without regard to case. Answers whether every part existed; the
// settings are left inside the group.
bool enter(QSettings &s, const QString &key)
{
    bool exists = true;
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const QString found = exists ? matchCase(s.childGroups(), p) : QString();
        if (found.isNull())
            exists = false;
        s.beginGroup(found.isNull() ? p : found);
    }
    return exists && !parts.isEmpty();
}

QString entryName(QSettings &s, const QString &name)
{
    const QString wanted = name.isEmpty() ? kDefault : name;
    const QString found = matchCase(s.childKeys(), wanted);
    return found.isNull() ? wanted : found;
}

} // namespace

QString registryFile()
{
    const QString o = test::registryFileOverride();
    if (!o.isEmpty())
        return o;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/varn/registry.ini");
}

int registryGet(const QString &key, const QString &name, RegType type, QVariant &out)
{
    auto s = open();
    if (!enter(*s, key))
        return -1;
    const QString entry = entryName(*s, name);
    if (!s->contains(entry))
        return -1;
    const QString raw = s->value(entry).toString();
    if (type == RegString && raw.startsWith(kString)) {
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
    if (key.split(u'\\', Qt::SkipEmptyParts).isEmpty())
        return -1;
    QString stored;
    if (type == RegString) {
        stored = kString + toString(value);
    } else {
        if (value.metaType().id() == QMetaType::QString && !isNumber(value.toString()))
            return -1;
        const double d = toDouble(value);
        if (!(d >= 0 && d <= 4294967295.0) || d != std::floor(d))
            return -1;
        stored = kULong + QString::number(quint32(d));
    }
    auto s = open();
    enter(*s, key);
    s->setValue(entryName(*s, name), stored);
    s->sync();
    return s->status() == QSettings::NoError ? 1 : -1;
}

int registryDelete(const QString &key, const QString &name)
{
    auto s = open();
    if (!enter(*s, key))
        return -1;
    if (name.isEmpty()) {
        // The key itself, with its values and sub-keys.
        const QString group = s->group();
        s->endGroup();
        const QString last = group.section(u'/', -1);
        const QString parent = group.section(u'/', 0, -2);
        while (!s->group().isEmpty())
            s->endGroup();
        if (!parent.isEmpty())
            s->beginGroup(parent);
        s->remove(last);
    } else {
        const QString entry = entryName(*s, name);
        if (!s->contains(entry))
            return -1;
        s->remove(entry);
    }
    s->sync();
    return s->status() == QSettings::NoError ? 1 : -1;
}

int registryKeys(const QString &key, QStringList &names)
{
    auto s = open();
    if (!enter(*s, key)) {
        names.clear();
        return -1;
    }
    names = s->childGroups();
    return 1;
}

} // namespace rt
