#pragma once
// Strings of the system: kept as QString in memory, measured in bytes of the
// ANSI code page (GBK / GB18030 by default). Lengths and positions are
// 1-based byte counts. A cut that falls inside a double-byte character drops
// that character.

#include <QByteArray>
#include <QString>

namespace rt {

// The ANSI code page used for byte counts and for the text files the system
// reads and writes. Default "GB18030".
void setAnsiCodec(const QByteArray &name);
QByteArray ansiCodec();

// Text <-> bytes of the ANSI code page.
QByteArray toAnsi(const QString &s);
QString fromAnsi(const QByteArray &bytes);
// Text of a file: UTF-8 with a byte-order mark, or valid UTF-8, else the
// ANSI code page.
QString decodeText(const QByteArray &bytes);

long len(const QString &s);                                       // Len
QString left(const QString &s, long n);                           // Left
QString right(const QString &s, long n);                          // Right
QString mid(const QString &s, long start, long n = -1);           // Mid; -1 = to the end, other n < 1 = ""
long pos(const QString &s, const QString &t, long start = 1);     // Pos; 0 when absent, 0 for ""
QString replace(const QString &s, long start, long n, const QString &with);   // Replace
QString space(long n);                                            // Space
QString fill(const QString &chars, long n);                       // Fill
int asc(const QString &s);                                        // Asc: first byte, 0..255
QString charOf(int code);                                         // Char
QString upper(const QString &s);                                  // Upper: ASCII letters only
QString lower(const QString &s);                                  // Lower: ASCII letters only
QString trim(const QString &s);                                   // Trim: blanks (32) only
QString leftTrim(const QString &s);
QString rightTrim(const QString &s);

} // namespace rt
