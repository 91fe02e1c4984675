#pragma once
// Who may do what: the role rules of the whole program in one table.
//
// A role is the exact text of sys_user.userstatus, which the login keeps in
// gs_userstatus. Each right names the roles that hold it; a role the table
// does not name (another text, an empty or a null one) holds no right.
// Every window that checks a role asks the table:
//
//   if (!session::may(session::Right::Restore)) { ...refuse...; return; }

#include <QString>
#include <QStringList>

#include <vector>

namespace session {

// The role texts the program knows.
inline const QString kSuperUser = QStringLiteral("超级用户");
inline const QString kSystemManager = QStringLiteral("系统管理员");
inline const QString kOperator = QStringLiteral("普通操作员");
inline const QString kPlainUser = QStringLiteral("一般用户");

enum class Right {
    ChangeData,       // the student list's edits and saves, the division's set-up windows and wizard, display plans
    ManageUsers,      // the user windows, the navigation item 系统维护/用户管理, the status bar's user field
    ManageSuperUsers, // give the role 超级用户, change, reset or delete the account of a 超级用户
    Backup,           // back up the database
    Restore,          // restore the database
    Import,           // import into a list
    Clear,            // clear tables
    Replace,          // replace a column's values in a list
    UpdateMenu,       // update the navigation table from a file
};

struct RightRow {
    Right right;
    QString name;      // the right's name, as the table is written
    QStringList roles; // the roles that hold it
};

// The table, one row per right, in the order of Right.
const std::vector<RightRow> &rights();

// Whether a role holds a right.
bool may(Right right, const QString &role);
// Whether the logged-in user (gs_userstatus) holds a right.
bool may(Right right);

// Tests: give a right to other roles for a while, and the table back.
namespace test {
void setRoles(Right right, const QStringList &roles);
void resetRights();
} // namespace test

} // namespace session
