#pragma once
// The registry stand-in: an INI file in the user's configuration directory.
// Key paths such as "HKEY_LOCAL_MACHINE\SOFTWARE\Tolvix\varn\icos" become
// groups ("\" -> "/"); the empty value name is the key's default value.
// Machine keys are kept per user. The file is read and written by the
// program itself (registryfile.h), every change checked before it replaces
// the file before it.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace rt {

enum RegType { RegString, RegULong };

// 1 on success, -1 when the value is missing or of another type.
int registryGet(const QString &key, const QString &name, RegType type, QVariant &out);
// Convenience forms of RegistryGet with a typed reference.
int registryGet(const QString &key, const QString &name, QString &out);
int registryGet(const QString &key, const QString &name, quint32 &out);
// 1 on success, -1 on failure (a value that does not fit the type).
int registrySet(const QString &key, const QString &name, RegType type, const QVariant &value);
// Deletes the value name of key; an empty name deletes the key with its
// values and sub-keys. 1 on success, -1 when there was nothing to delete.
int registryDelete(const QString &key, const QString &name);
// Names of the sub-keys of key; 1 on success, -1 when key does not exist.
int registryKeys(const QString &key, QStringList &names);

// The file behind the stand-in (injectable through rt::test::setRegistryFile).
QString registryFile();

} // namespace rt
