// Roles and account states of sys_user.
#include "users/user_rights.h"

#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/dwbase.h"
#include "session/session.h"

namespace users {

// Decides from role texts, state tags and the session's rights what may be done to an account. The
// tests build on each other: role and state give whether one account is a super user in use, and
// superUsersInUse applies that to a whole list.
QString messageTitle()
{
    return gs_inc + QStringLiteral("软件");
}

bool isSuperUser(const QString &role)
{
    return role == kSuperUser;
}

bool mayChangeAccount(const QString &accountRole)
{
    if (!session::may(session::Right::ManageUsers))
        return false;
    return !isSuperUser(accountRole) || session::may(session::Right::ManageSuperUsers);
}

bool admitted(const QString &usertag)
{
    const QString tag = rt::upper(usertag);
    return tag != QLatin1String("R") && tag != QLatin1String("S");
}

bool superUserInUse(const QString &userstatus, const QString &usertag)
{
    return isSuperUser(userstatus) && admitted(usertag);
}

long superUsersInUse(const rt::DWBase *dw, long exceptRowId)
{
    if (!dw)
        return 0;
    long n = 0;
    // Rows hidden by a filter are still accounts, so both buffers are counted. With tags "U" and
    // "r" on two super users, the result is 1.
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter}) {
        const long count = buf == rt::DWBuffer::Primary ? dw->rowCount() : dw->filteredCount();
        for (long r = 1; r <= count; ++r) {
            if (exceptRowId && dw->getRowIdFromRow(r, buf) == exceptRowId)
                continue;
            if (superUserInUse(dw->getItemString(r, "userstatus", buf), dw->getItemString(r, "usertag", buf)))
                ++n;
        }
    }
    return n;
}

QString textOf(const QVariant &v)
{
    if (rt::isNull(v))
        return QString();
    QString s = v.toString();
    // A non-null value can still convert to a null QString; replacing it keeps null reserved for a
    // null value.
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

} // namespace users
