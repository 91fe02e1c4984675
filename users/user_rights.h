#pragma once
// Roles and account states of sys_user, and the rights that the user
// windows check before they change an account.
//
// Roles are the exact texts of sys_user.userstatus; who manages users and
// who manages the accounts of a "超级用户" is the session's rights table
// (session::Right::ManageUsers, ManageSuperUsers). An account state
// (usertag) is admitted at login unless it is "R" or "S" in either letter
// case.

#include "session/rights.h"

#include <QString>
#include <QVariant>

namespace rt {
class DWBase;
}

namespace users {

using session::kPlainUser;
using session::kSuperUser;
using session::kSystemManager;

// Message texts of the rights checks.
inline const QString kNoRightToManage = QStringLiteral("对不起，您没有管理用户的权限!!!");
inline const QString kOnlySuperUser = QStringLiteral("对不起，只有超级用户才能管理超级用户的帐号!!!");
inline const QString kKeepOneSuperUser = QStringLiteral("至少要保留一个使用中的超级用户!!!");
inline const QString kNotOwnAccount = QStringLiteral("不能删除您自己的帐号!!!");
inline const QString kUpdateFailed = QStringLiteral("数据更新失败!!!");
inline const QString kDatabaseError = QStringLiteral("数据库错误：");

// The title of every message box of the user windows: gs_inc + "软件".
QString messageTitle();

// Whether an account's role is "超级用户".
bool isSuperUser(const QString &role);
// Whether the logged-in user may change an account whose role is
// accountRole: ManageUsers, and ManageSuperUsers for a "超级用户" account.
bool mayChangeAccount(const QString &accountRole);

// Whether an account state lets its user log in (null and any text but
// "R" and "S", either letter case).
bool admitted(const QString &usertag);

// A 超级用户 whose state admits the login.
bool superUserInUse(const QString &userstatus, const QString &usertag);

// The rows of a user list (over dw_user_brow; shown and filtered-out rows,
// with their current values) that hold a 超级用户 in use, leaving out the
// row with the given row id (0: none).
long superUsersInUse(const rt::DWBase *dw, long exceptRowId = 0);

// A text read from the database or a list: a null QVariant becomes a null
// QString, any other value its text (an empty text stays a non-null "").
QString textOf(const QVariant &v);

} // namespace users
