#pragma once
// A statement the program writes for both engines, as PostgreSQL is to run
// it. LIKE ignores the case of the Latin letters A to Z on the embedded
// database; on PostgreSQL it becomes ILIKE, its pattern compared under the
// collation "C" where the pattern is a literal or a placeholder (under the
// database's own collation other letters would fold as well: Ä and ä, Ａ
// and ａ). Quoted texts, quoted names and comments are left as they are,
// and so is a LIKE that follows no value (CREATE TABLE ... (LIKE t)).

#include <QString>

namespace rt::sql {

QString forPostgres(const QString &sql);

} // namespace rt::sql
