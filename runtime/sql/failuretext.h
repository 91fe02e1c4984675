#pragma once
// What a failed connection or statement means, said in Chinese with what to
// do, for the texts the client libraries give in English (PostgreSQL's
// libpq and server, SQLite). The library's own words follow in brackets.

#include <QString>

namespace rt::sql {

// A connection that could not be made (a wrong password, a server that is
// down or on another port, a host name that is not known, a database or
// account that does not exist, a password file others may read). host and
// port, when given, name the server; else they are read from the text.
// Empty when the text is none of these.
QString connectFailureText(const QString &libraryText, const QString &host = {}, const QString &port = {});

// A statement that could not write (a read-only data folder or file, a full
// disk): the Chinese text; any other text as it is. databaseFile names the
// embedded database's file, when there is one.
QString statementFailureText(const QString &libraryText, const QString &databaseFile = {});

// A new embedded database that could not be made at the program's first
// start (a missing or read-only data folder, a full disk): the Chinese text
// naming the folder, the cause and what to do, the library's words in
// brackets.
QString newDatabaseFailureText(const QString &libraryText, const QString &databaseFile);

// The data folder `folder` that could not be made at the program's first
// start: `failedAt` the folder that could not be made (or the file standing
// in its way) and the system's error number. Says why (a read-only disk, no
// permission, a full disk, a file in the way) and what to do, the system's
// words in brackets.
QString dataFolderFailureText(const QString &folder, const QString &failedAt, int errorNumber);

// Any failure of a statement or a save as the user reads it: what happened
// and what to do in Chinese, the database's own words in brackets after it
// (a duplicate key, a value left empty or too long, a check, a locked or busy
// database, a lost connection, anything else the database refused). A text
// already in Chinese is kept; lines of it in another language are put in
// brackets after the line before them.
QString refusalText(const QString &libraryText);

// The password file (~/.pgpass or PGPASSFILE's) may be read by others than
// its owner, so the client library passes it over: what to do about it, or
// empty when it is not so.
QString passwordFileModeText(const QString &file);

} // namespace rt::sql
