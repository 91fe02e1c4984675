#pragma once
// Which programs use an embedded database file. Every connection to the
// file holds a shared lock on a file beside it (the database's name with
// "-inuse"); a restore takes that lock exclusively, which it gets only when
// no other connection, of this program or another, has the database open,
// and which keeps new connections out while the file is replaced. The locks
// belong to the open file (Linux open file description locks), so two
// connections of one program count as two users, and the system drops the
// lock of a program that ended without closing.

#include <QString>

namespace rt::sql {

class EmbeddedUse {
public:
    EmbeddedUse() = default;
    ~EmbeddedUse();
    EmbeddedUse(const EmbeddedUse &) = delete;
    EmbeddedUse &operator=(const EmbeddedUse &) = delete;

    // The file beside the database that the locks are taken on.
    static QString lockFileOf(const QString &databaseFile);

    // Registers one connection: waits up to waitMs while a restore holds
    // the file. False with the reason when a restore kept it longer. Where
    // the lock cannot be had at all (a directory without write access, a
    // file system without such locks) the connection goes on unregistered.
    bool join(const QString &databaseFile, int waitMs, QString &error);
    // Takes the database for oneself, without waiting: false when any other
    // connection is registered (or the lock file cannot be made: `error`).
    bool takeAlone(const QString &databaseFile, QString &error);
    // Gives the lock up; the lock file too when this connection made it and
    // the database file is not there (a database that was never made).
    void release();
    bool held() const { return m_fd >= 0; }

private:
    bool lock(bool exclusive, bool &conflict, QString &error);
    bool open(bool forWriting, QString &error);
    QString m_path;
    int m_fd = -1;
    bool m_created = false;   // this connection made the lock file
};

} // namespace rt::sql
