#pragma once
// The device every file of the program is written through: bytes go to an
// open file descriptor in blocks, each block written until the system has
// taken every byte of it or refused with its reason (a full disk, an I/O
// error). The system may take fewer bytes than it was given without saying
// why (the last blocks of a disk); the rest is written again, and that
// second write gives the reason. Qt's file device reports such a short
// count without an error, and writers such as the PDF writer do not look at
// the count at all: here the first failure is kept, every later write is
// refused, and finish() answers whether the file holds every byte it was
// given.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace rt {

class CheckedWriter : public QIODevice {
public:
    // fd stays the caller's: it is neither closed nor owned.
    explicit CheckedWriter(int fd);
    ~CheckedWriter() override = default;
    CheckedWriter(const CheckedWriter &) = delete;
    CheckedWriter &operator=(const CheckedWriter &) = delete;

    // Written front to back, never sought; the position is the bytes given.
    bool isSequential() const override { return true; }
    qint64 pos() const override { return m_given; }
    qint64 size() const override { return m_given; }

    // Writes out what is held, makes the system write the file to the disk
    // and compares the file's size with the bytes given: false on any
    // failure so far.
    bool finish();
    bool failed() const { return m_failed; }
    // The system's reason of the first failure (errno), 0 when none was given.
    int errorNumber() const { return m_errno; }
    // The system's words for it.
    QString systemText() const { return m_text; }
    qint64 given() const { return m_given; }
    qint64 written() const { return m_written; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool drain();
    bool fail(int errorNumber, const QString &text = {});
    int m_fd;
    QByteArray m_held;
    qint64 m_given = 0;
    qint64 m_written = 0;
    bool m_failed = false;
    int m_errno = 0;
    QString m_text;
};

} // namespace rt
