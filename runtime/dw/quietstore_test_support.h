#pragma once
// A data store for tests of saves that fail on purpose: the database's
// refusal is read from the transaction and the save's answer, not shown.
#include "runtime/dw/datastore.h"

#include <QString>

namespace rt::test {

class QuietStore : public rt::DataStore {
protected:
    void showDbError(long, const QString &, const QString &) override {}
};

} // namespace rt::test
