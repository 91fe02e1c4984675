#pragma once
// The registry stand-in's file, read and written by the program itself in
// the INI layout Qt's settings class uses (a section per first key, the rest
// of the path after it with "\" between the parts, %XX for other characters
// in names, quoted values where they hold ',', ';' or '='), so a file
// written by earlier versions reads on. Written through the program's
// checked writer: a file that cannot be written whole (a full disk) leaves
// the one before it as it was, and the write says so.

#include <QMap>
#include <QString>
#include <QStringList>

namespace rt {

class RegistryFile {
public:
    // The values of file ("A/B/name" -> text); a missing file has none. False
    // when the file is there but cannot be read.
    bool load(const QString &file);
    // The whole file anew; false with the reason (in Chinese) when it could
    // not be written.
    bool save(const QString &file, QString *reason = nullptr) const;

    // Names stored as they were written; looked up without regard to case.
    const QMap<QString, QString> &values() const { return m_values; }
    QMap<QString, QString> &values() { return m_values; }
    // The names of the groups directly under group ("" for the top).
    QStringList childGroups(const QString &group) const;
    // The names of the values directly in group.
    QStringList childKeys(const QString &group) const;

    // The file's text for values.
    static QByteArray text(const QMap<QString, QString> &values);
    // The values of a file's text.
    static QMap<QString, QString> parse(const QByteArray &text);

private:
    QMap<QString, QString> m_values;
};

} // namespace rt
