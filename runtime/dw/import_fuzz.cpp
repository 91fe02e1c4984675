// libFuzzer target: the readers of ImportFile (TAB text, CSV, dBASE) and
// the conversion of their fields into typed columns. The first byte picks
// the reader; the rest is the file.
#include "runtime/dw/datastore.h"
#include "runtime/dw/import/importers.h"

#include <cstddef>
#include <cstdint>

namespace {

// Built on the first call and shared by later runs, so the syntax is parsed once. The store is
// never deleted, which keeps its destructor from running at exit.
rt::DataStore &store()
{
    static rt::DataStore *ds = [] {
        auto *s = new rt::DataStore;
        s->create(QStringLiteral("release 8;\n"
                                 "datawindow(units=0 processing=1 )\n"
                                 "table(column=(type=char(10) name=a dbname=\"a\" )\n"
                                 " column=(type=long name=b dbname=\"b\" )\n"
                                 " column=(type=decimal(2) name=c dbname=\"c\" )\n"
                                 " column=(type=date name=d dbname=\"d\" )\n"
                                 " column=(type=datetime name=e dbname=\"e\" )\n"
                                 " column=(type=time name=f dbname=\"f\" )\n"
                                 " column=(type=int name=g dbname=\"g\" ) )\n"));
        return s;
    }();
    return *ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // A first byte of 5 gives 5 % 3 = 2, the dBASE reader; 0 selects TAB text and 1 CSV.
    const int mode = data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::vector<rt::dw::ImportRecord> records;
    rt::DataStore &ds = store();
    // The store outlives each run, so it is reset to keep one input from building on the rows of
    // the one before.
    ds.reset();
    // dBASE input is handed over as raw bytes, and this branch returns before any text decoding or
    // import into the store.
    if (mode == 2) {
        QString error;
        rt::dw::readDbf(bytes, records, error);
        return 0;
    }
    const QString text = rt::dw::decodeImportText(bytes);
    if (mode == 0)
        rt::dw::readTabText(text, records);
    else
        rt::dw::readCsvText(text, records);
    // The records parsed above are dropped; the same text goes through the store's own import,
    // where its fields meet the typed columns.
    ds.importString(text, mode == 0 ? rt::SaveAsType::Text : rt::SaveAsType::CSV);
    return 0;
}
