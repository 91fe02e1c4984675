#pragma once
// The one way the program writes a file: into a temporary file beside the
// target, renamed over it only when every byte reached the disk. A write
// that fails (a full disk, a removed directory, a cancel) leaves the file
// that was there untouched and never a part of the new one.
//
// Every byte goes through a CheckedWriter: the system may take fewer bytes
// than it was given (the last blocks of a full disk), which Qt's file device
// answers with a short count and no error, and writers such as the PDF
// writer never look at the count. The file becomes the target only when
// every byte given was written, the file's size says so and the system gave
// no error, and only when the temporary file is still the one the program
// wrote (filerename.h): one another program put under its name is refused.
// A target that is a symbolic link stays a link: the file it leads to is
// replaced, and only while the link still leads there. The folder's entry is brought to the disk after the rename.
//
// What is there already is never replaced against its owner's word: a
// target whose permissions forbid writing (a read-only file, also the
// user's own, and also for the administrator) is refused, and so is one
// that is no plain file (a pipe, a device): a save never turns those into a
// plain file. The new file keeps the old one's mode, group, owner (where the
// system lets the program set it), access control lists and extended
// attributes; what cannot be kept (another account's ownership, a second
// name of the same file, an attribute the system refuses to copy) is said
// and the target is left alone. The temporary file carries the program's
// mark (ownfile.h): what a killed save left goes at the next save of the same
// target, never a file another program put there.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace rt {

class CheckedWriter;

class SaveFile {
public:
    explicit SaveFile(const QString &path);
    ~SaveFile();   // without a successful commit() the target stays as it was
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    bool open();
    // The device to write into (for writers that take a QIODevice, such as a
    // PDF writer or a text stream); commit() checks what they wrote. Once a
    // write failed it refuses every later write.
    QIODevice &device();
    // False when not every byte was taken.
    bool write(const QByteArray &data);
    // Writes out what is still buffered and checks the device's error state:
    // false (and the write cancelled) on any failure. commit() does this
    // itself; a writer with a step between the last byte and the rename
    // calls it before that step.
    bool flush();
    // Flushes, checks the device's error state and renames the temporary file
    // over the target. False (and the write cancelled) on any failure.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void cancel();
    // Why open(), write() or commit() failed, in the system's words.
    QString errorString() const { return m_error; }
    // The same for the user: in Chinese, the system's words in brackets; a
    // full disk is named by the folder the file was to go to.
    QString reason() const;
    // The write failed because the disk (or the user's quota) is full.
    bool diskFull() const { return m_diskFull; }
    // The system's reason (errno) of the failure, 0 when none was given.
    int errorNumber() const { return m_errno; }
    // The target was refused as it is (read-only, no plain file, something
    // of it that the new file could not keep): reason() says what and what
    // to do; nothing was written.
    bool refused() const { return !m_said.isEmpty(); }

private:
    bool failWith(int errorNumber, const QString &text = {});
    bool refuse(const QString &said);
    void noteDiskFull(int errorNumber);
    void drop();
    QString m_named;       // the name given (maybe a link)
    QString m_target;      // the file replaced (a link's own file)
    QString m_temporary;   // "<target>.XXXXXX" while it is written
    int m_fd = -1;
    bool m_replaced = false;
    bool m_existed = false;
    std::unique_ptr<CheckedWriter> m_out;
    QString m_error;
    QString m_said;        // a refusal, said whole
    bool m_failed = false;
    bool m_diskFull = false;
    int m_errno = 0;
};

// A file error for the user: the system's text (as QFile gives it) said in
// Chinese — 只读, 磁盘已满, 没有权限, 文件夹不存在, … — with the system's
// words in brackets; errorNumber helps when the text is not one known.
QString fileErrorText(const QString &systemText, int errorNumber = 0);

// A full disk for the user: which folder's disk has no room left (the
// temporary folder's, when temporary), and what to do; the system's words
// in brackets.
QString diskFullText(const QString &folder, const QString &systemText = {}, bool temporary = false);

// The whole of `data` into `path`, checked as above. False with the reason in
// *error when the file could not be written (the old file stays).
bool saveFile(const QString &path, const QByteArray &data, QString *error = nullptr);

// Why the file under target may not be replaced by a new one (read-only,
// no plain file, another name of it, another account's or group's that the
// new file cannot keep); empty when it may, or when there is none.
QString refusalToReplace(const QString &target);

// Gives the open new file fd what the file under target has (owner, group,
// mode, access control lists, extended attributes); the refusal when some
// of it cannot be given, else empty.
QString keepAttributesOf(const QString &target, int fd);

// Removes what saves of target killed part-way left beside it (only files
// carrying the program's mark, held by nobody).
void removeSaveLeftovers(const QString &target);

} // namespace rt
