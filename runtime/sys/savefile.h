#pragma once
// The one way the program writes a file: into a temporary file beside the
// target, renamed over it only when every byte reached the disk. A write
// that fails (a full disk, a removed directory, a cancel) leaves the file
// that was there untouched and never a part of the new one.
//
// QSaveFile::commit() of Qt 6.4 does not notice a failed final flush (it
// answers true and renames a truncated file over the old one), so commit()
// here flushes itself and checks error() first, and cancels on any failure.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace rt {

class SaveFile {
public:
    explicit SaveFile(const QString &path);
    ~SaveFile();   // without a successful commit() the target stays as it was
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    bool open();
    // The device to write into (for writers that take a QIODevice, such as a
    // PDF writer or a text stream); commit() checks what they wrote.
    QIODevice &device() { return m_file; }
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
    // The same for the user: in Chinese, the system's words in brackets.
    QString reason() const;
    // The write failed because the disk (or the user's quota) is full.
    bool diskFull() const { return m_diskFull; }

private:
    bool fail();
    void noteDiskFull(int errorNumber);
    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
    bool m_diskFull = false;
    int m_errno = 0;
};

// A file error for the user: the system's text (as QFile gives it) said in
// Chinese — 只读, 磁盘已满, 没有权限, 文件夹不存在, … — with the system's
// words in brackets; errorNumber helps when the text is not one known.
QString fileErrorText(const QString &systemText, int errorNumber = 0);

// The whole of `data` into `path`, checked as above. False with the reason in
// *error when the file could not be written (the old file stays).
bool saveFile(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace rt
