#include "runtime/dw/savechanges.h"

#include "runtime/dw/dwbase.h"
#include "runtime/sql/failuretext.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/environment.h"

#include <QCoreApplication>
#include <QThread>

#include <vector>

namespace rt {

namespace {

// The hourglass while the database works: a locked embedded database makes
// a statement or the COMMIT wait up to five seconds.
class BusyPointer {
public:
    // The pointer belongs to the GUI thread; a save made on a worker
    // thread's own connection leaves it alone.
    BusyPointer()
        : m_gui(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (m_gui)
            m_previous = setPointer(QStringLiteral("HourGlass!"));
    }
    ~BusyPointer()
    {
        if (m_gui)
            setPointer(m_previous);
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_gui;
    QString m_previous;
};

void keepFirstError(QString *errorText, const QString &text)
{
    if (errorText && errorText->isEmpty())
        *errorText = text;
}

} // namespace

int commitOrRollback(Transaction &trans, bool ok, QString *errorText)
{
    const BusyPointer busy;
    if (errorText)
        errorText->clear();
    if (ok) {
        if (trans.commit() == 0)
            return 1;
        keepFirstError(errorText, trans.SQLErrText);
    } else {
        keepFirstError(errorText, trans.SQLErrText);
    }
    const long dbCode = trans.SQLDBCode;
    const QString text = errorText ? *errorText : trans.SQLErrText;
    const Transaction::Failure failure = trans.failure();
    const bool heldByOther = trans.heldByOther();
    trans.rollback();
    // The caller reports the failure, not the rollback's own status, and
    // learns from failure() what the failure left stored.
    trans.setError(dbCode, text, failure);
    if (heldByOther)
        trans.markHeldByOther();
    return -1;
}

namespace {

// A save refused because an earlier one, whose outcome was not known, is
// learnt stored. The lists whose edits went in it take what is stored, the
// edits made in them since put back (each would otherwise be sent a second
// time by the next save, and refused as changed since it was read); the
// other lists of this save keep their edits, taken back with it. The
// status stays the refusal's, its text what became of the edits.
void readAgain(std::initializer_list<DWBase *> dws, Transaction &trans, QString *errorText)
{
    const long dbCode = trans.SQLDBCode;
    const QString text = trans.SQLErrText;
    bool read = false, all = true;
    DWBase::LaterEdits later;
    for (DWBase *dw : dws) {
        if (!dw || !dw->editsLearntStored())
            continue;
        read = true;
        if (dw->retrieveStoredKeepingLater(&later) < 0)
            all = false;
    }
    const QString said = !all   ? text
                         : read ? sql::earlierSaveStoredLaterEditsText(later.kept, later.notKept)
                                : sql::earlierSaveStoredEditsKeptText();
    if (errorText)
        *errorText = said;
    trans.setError(dbCode, said, Transaction::Failure::EarlierStored);
}

int save(std::initializer_list<DWBase *> dws, Transaction &trans, QString *errorText, const std::function<bool()> &beforeCommit)
{
    const BusyPointer busy;
    if (errorText)
        errorText->clear();
    bool ok = true;
    for (DWBase *dw : dws) {
        if (!dw)
            continue;
        if (dw->update(true, false) != 1) {
            ok = false;
            break;
        }
    }
    if (ok && beforeCommit)
        ok = beforeCommit();
    if (commitOrRollback(trans, ok, errorText) != 1) {
        if (trans.failure() == Transaction::Failure::EarlierStored)
            readAgain(dws, trans, errorText);
        for (DWBase *dw : dws)
            if (dw)
                dw->keepSentOnlyWhilePending();
        return -1;
    }
    for (DWBase *dw : dws)
        if (dw)
            dw->resetUpdate();
    return 1;
}

} // namespace

int saveChanges(std::initializer_list<DWBase *> dws, Transaction &trans, QString *errorText)
{
    return save(dws, trans, errorText, {});
}

int saveChanges(DWBase &dw, Transaction &trans, QString *errorText, const std::function<bool()> &beforeCommit)
{
    return save({&dw}, trans, errorText, beforeCommit);
}

QString withDatabaseText(const QString &message, const QString &errorText)
{
    const QString said = sql::refusalText(errorText);
    return said.isEmpty() ? message : message + u'\n' + said;
}

bool saveMayBeStored(const Transaction &trans)
{
    switch (trans.failure()) {
    case Transaction::Failure::NotKnown:
    case Transaction::Failure::EarlierStored:
        return true;
    case Transaction::Failure::None:
    case Transaction::Failure::NothingStored:
        break;
    }
    return false;
}

QString withDatabaseText(const QString &message, const QString &errorText, const Transaction &trans)
{
    if (saveMayBeStored(trans))
        if (const QString said = sql::refusalText(errorText); !said.isEmpty())
            return said;
    return withDatabaseText(message, errorText);
}

int saveChanges(DWBase &dw, Transaction &trans, QString *errorText)
{
    return saveChanges({&dw}, trans, errorText);
}

} // namespace rt
