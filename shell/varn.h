#pragma once
// varn: the application object. Its events: create, open (the start-up:
// configuration, connection, first run, login, main frame), systemerror
// (opens w_system_error), close (frees uo_fun and disconnects) and destroy.

#include "runtime/core/application.h"
#include "runtime/sql/connect.h"

#include <QString>

class varn : public rt::Application {
    Q_OBJECT
public:
    explicit varn(rt::Object *parent = nullptr);
    ~varn() override;

    // The built-in database account as the program keeps it (Base64 texts,
    // turned into plain text with uo_fun.f_decode at each start). Only the
    // user name is built in: the password comes from the account setting
    // (VARN_DB_PASSWORD) or, with PostgreSQL, the user's password file.
    static QString builtinUser();
    static QString builtinPassword();

    // Steps 2 to 4 of the start-up: the settings of sqlca from the [option]
    // keys of varn.ini (read with their defaults) and the decoded built-in
    // account.
    static rt::sql::ConnectSettings readSettings(const QString &ls_uid, const QString &ls_pwd);

private:
    void startUp();
    void shutDown();
};
