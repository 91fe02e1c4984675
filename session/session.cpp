// The session's global variables, defined once for the program and its libraries.
#include "session/session.h"

QString gs_username;
QString gs_truename;
QString gs_password;
QString gs_userstatus;
QString gs_xxmc;
QString gs_ver = QStringLiteral("2.5");
QString gs_parm;
QString gs_inc = QStringLiteral("Morvel");
long gl_bjs = 0;
uo_function *uo_fun = nullptr;

// The database transaction and its areas follow.
rt::Transaction sqlca;
