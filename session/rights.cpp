// The role rules of the whole program.
#include "session/rights.h"

#include "session/session.h"

namespace session {

namespace {

std::vector<RightRow> table()
{
    const QStringList super{kSuperUser};
    const QStringList managers{kSuperUser, kSystemManager};
    return {
        {Right::ChangeData, QStringLiteral("ChangeData"), super},
        {Right::ManageUsers, QStringLiteral("ManageUsers"), managers},
        {Right::ManageSuperUsers, QStringLiteral("ManageSuperUsers"), super},
        {Right::Backup, QStringLiteral("Backup"), managers},
        {Right::Restore, QStringLiteral("Restore"), managers},
        {Right::Import, QStringLiteral("Import"), super},
        {Right::Clear, QStringLiteral("Clear"), super},
        {Right::Replace, QStringLiteral("Replace"), super},
        {Right::UpdateMenu, QStringLiteral("UpdateMenu"), super},
    };
}

// Holds the live table, built from table() on the first call and then kept, so a change made
// through setRoles reaches rights() and may() at once.
std::vector<RightRow> &current()
{
    static std::vector<RightRow> rows = table();
    return rows;
}

} // namespace

const std::vector<RightRow> &rights() { return current(); }

bool may(Right right, const QString &role)
{
    // An empty role is refused before the lookup, so not even a row whose list held an empty text
    // could grant a right.
    if (role.isEmpty())
        return false;
    for (const RightRow &row : current())
        if (row.right == right)
            return row.roles.contains(role);
    // A right without a row is held by nobody.
    return false;
}

bool may(Right right) { return may(right, gs_userstatus); }

namespace test {

void setRoles(Right right, const QStringList &roles)
{
    for (RightRow &row : current())
        if (row.right == right)
            row.roles = roles;
}

// Assigns a fresh table() into the same vector, so a reference obtained from rights() still sees
// the table afterwards.
void resetRights() { current() = table(); }

} // namespace test

} // namespace session
