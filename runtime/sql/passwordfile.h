#pragma once
// The PostgreSQL client's password file (~/.pgpass, or the file PGPASSFILE
// names): lines "host:port:database:user:password", "*" for any value, "\"
// before a ':' or '\' that belongs to a value, '#' starting a comment line.
// The client library compares the host's letters exactly; varn.ini's server
// reaches the connection in capitals while people write host names in small
// letters, so the program looks the password up itself, the host compared
// as host names are: without regard to letter case.

#include <QString>
#include <optional>

namespace rt::sql {

// PGPASSFILE when it is set, else ~/.pgpass.
QString passwordFilePath();

// The password of the first line that names this server, port, database and
// account. None when the file is missing, is not a plain file, may be read
// by others than its owner (the client library ignores such a file too), or
// has no such line.
std::optional<QString> passwordFromFile(const QString &file, const QString &host, const QString &port,
                                        const QString &database, const QString &user);

// What the user is told when the server asked for a password and none was
// given: which server and account, and where the password is looked for.
QString missingPasswordText(const QString &host, const QString &port, const QString &database, const QString &user,
                            const QString &file);

} // namespace rt::sql
