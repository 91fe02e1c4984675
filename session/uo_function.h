#pragma once
// uo_function: the utility object (global instance uo_fun): window
// placement, the program directory, text replacement, Base64 encoding of
// passwords, the character transform and a few file and system helpers.

#include "runtime/core/array.h"
#include "runtime/core/object.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class uo_function : public rt::Object {
    Q_OBJECT
public:
    explicit uo_function(rt::Object *parent = nullptr);

    // Centres a window on the screen (window units; fractions dropped
    // toward zero). A null window raises the null-object error.
    void f_movetocenter(rt::Object *w_win);
    // Gives a window the size of the screen, placed at (1, 1).
    void f_maxwindow(rt::Object *w_win);
    // Directory of the running program, without a trailing separator.
    QString f_path();
    // Replaces every occurrence of ls_str1 in ls_str by ls_str2; lb_qfdx
    // true compares case-sensitively. Inserted text is not searched again.
    // An empty ls_str1 leaves the text unchanged.
    QString f_replace(const QString &ls_str, const QString &ls_str1, const QString &ls_str2, bool lb_qfdx = false);
    // Base64 (RFC 4648 alphabet) over the text's ANSI bytes, without "=".
    QString f_encode(const QString &ls_str);
    // Base64 back to text; trailing "=" are dropped. A character outside
    // ASCII raises the array-bounds error.
    QString f_decode(const QString &ls_str);
    // The system's keyless digit transform.
    QString f_encrypt(const QString &ls_str);
    // The whole file (read in blocks of 32765 bytes); empty when unreadable.
    QByteArray f_read_images(const QString &ls_images);
    // Sounds are not played.
    void f_playsound(const QString &ls_soundfile);
    // The database server's current date and time (asked of sqlca): null
    // when the query fails, the local time when sqlca is not connected.
    QDateTime f_getserverdate();
    QString f_computername();
    // The directory of the system's libraries; null when unknown.
    QString f_getsystemdirectory();
    // Copies a file; with lb_flag true an existing target is kept and the
    // copy fails. True on success.
    bool f_copyfile(const QString &ls_file1, const QString &ls_file2, bool lb_flag);

    // Replaces how f_getserverdate asks the database (tests): answers the
    // server's time, or a null QDateTime when the query failed.
    using ServerDateQuery = std::function<QDateTime()>;
    static void setServerDateQuery(ServerDateQuery query);

    // The Base64 alphabet and its tables, built by the constructor event.
    QString ls_base = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    rt::BoundedArray<QString, 0, 63> encmap;
    rt::BoundedArray<QString, 0, 127> decmap;
};
