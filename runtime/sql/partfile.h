#pragma once
// A file a backup or restore makes beside its target before it takes the
// target's place: "<target>.XXXXXX.part". While the work goes on the file is
// held (a lock on its first byte that belongs to the open file and goes
// with the program), and it is removed when the work ends without having
// renamed it. A program killed part-way leaves its file unheld: such
// leftovers are removed at the next start and before the next backup or
// restore beside the same target, while a file another program is still
// working on is left alone. What a database engine makes beside a part file
// (its -journal, -wal and -shm files) goes with it.

#include "runtime/sys/filerename.h"

#include <QString>
#include <QTemporaryFile>

namespace rt::sql {

class PartFile {
public:
    explicit PartFile(const QString &target);
    // Removes the file unless it was renamed away (kept()) or is another
    // program's by now.
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Makes and holds the file (empty); false with the reason.
    bool create(QString &error);
    QString fileName() const { return m_file.fileName(); }
    // The open file, for writing into it.
    QFile &file() { return m_file; }
    // The file now has another name: nothing is left to remove.
    void kept() { m_kept = true; }
    // Whether the file under the part file's name is still the one made and
    // held here (another program may have deleted or replaced it).
    bool isOwn();
    // The name a client program writes or reads the file under: the file
    // made and held here, whatever another program put under its name.
    QString heldName() { return rt::heldFileName(m_file.handle()); }

    // Removes the files "<target>.XXXXXX.part" that no program holds.
    static void removeLeftovers(const QString &target);

private:
    QTemporaryFile m_file;
    bool m_kept = false;
};

} // namespace rt::sql
