#pragma once
// A DataStore: a DataWindow without a view. Scripts create it, set its
// DataObject and transaction, and use the data functions of DWBase.

#include "runtime/dw/dwbase.h"

namespace rt {

class DataStore : public DWBase {
    Q_OBJECT
public:
    explicit DataStore(Object *parent = nullptr);
    ~DataStore() override;
    Kind kind() const override { return Kind::DataStore; }
};

} // namespace rt
