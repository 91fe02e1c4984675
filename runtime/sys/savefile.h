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

private:
    bool failWith(int errorNumber, const QString &text = {});
    void noteDiskFull(int errorNumber);
    void drop();
    QString m_named;       // the name given (maybe a link)
    QString m_target;      // the file replaced (a link's own file)
    QString m_temporary;   // "<target>.XXXXXX" while it is written
    int m_fd = -1;
    bool m_replaced = false;
    std::unique_ptr<CheckedWriter> m_out;
    QString m_error;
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

} // namespace rt
