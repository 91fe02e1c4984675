/*
 * Builds and destroys a DataStore, leaving the data work to DWBase.
 */
#include "runtime/dw/datastore.h"

namespace rt {

DataStore::DataStore(Object *parent) : DWBase(parent) {}

DataStore::~DataStore() = default;

} // namespace rt
