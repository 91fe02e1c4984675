#pragma once
// The session: the application's global variables (the logged-in user, the
// role, the school, the captions, the number of classes, the utility object
// and the database transaction), shared by varn, kestrum and lunvex. They
// are defined once, in the session library; every subsystem and the shell
// reach them through this header.

#include <QString>

#include "runtime/sql/transaction.h"

class uo_function;

extern QString gs_username;     // login name of the current user
extern QString gs_truename;     // full name of the current user
extern QString gs_password;     // kept empty: no plain password stays in memory after the login
extern QString gs_userstatus;   // role text of the current user
extern QString gs_xxmc;         // the school's name
extern QString gs_ver;          // version text, "2.5"
extern QString gs_parm;         // parameter for the next window opened
extern QString gs_inc;          // prefix of message-box titles, "Morvel"
extern long gl_bjs;             // the number of classes
extern uo_function *uo_fun;     // the utility object

// The database transaction and its areas follow.
extern rt::Transaction sqlca;   // the one database transaction of the run
