// Fuzzing the definition syntax: any text either parses into a model that
// writes back to text parsing to the same model, or gives an error text.
// The same text is also tried as a Modify on a real definition, which must
// leave a definition that still round-trips.

#include "runtime/dw/syntax/definition.h"
#include "runtime/dw/syntax/describe.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const char *const kBase =
    "release 8;datawindow(units=0 processing=1 print.orientation=0)header(height=72 color=\"536870912\")"
    "detail(height=76)table(column=(type=char(30) update=yes key=yes name=name dbname=\"t.name\" values=\"a\tb/\")"
    " column=(type=long name=sex dbname=\"t.sex\" initial=\"1\") retrieve=\"SELECT name, sex FROM t\" update=\"t\""
    " sort=\"name A\")text(band=header text=\"姓名\" name=name_t x=\"5\")"
    "column(band=detail id=1 name=name x=\"5\" edit.limit=30)column(band=detail id=2 name=sex x=\"300\" ddlb.limit=0)";

void roundTrip(const rt::dw::Definition &d)
{
    const QString written = rt::dw::writeDefinition(d);
    rt::dw::Definition again;
    QString err;
    if (!rt::dw::parseDefinition(written, again, err) || !(again == d))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    rt::dw::Definition d;
    QString err;
    if (rt::dw::parseDefinition(text, d, err)) {
        roundTrip(d);
        (void)rt::dw::describe(d, QStringLiteral("DataWindow.Syntax #1.Name #1.Visible DataWindow.Table.Sort"));
    } else if (err.isEmpty()) {
        std::abort();  // a refusal always says why
    }
    rt::dw::Definition base;
    if (!rt::dw::parseDefinition(QString::fromUtf8(kBase), base, err))
        std::abort();
    const rt::dw::Definition before = base;
    const QString answer = rt::dw::modify(base, text);
    if (!answer.isEmpty() && !(base == before))
        std::abort();  // a refused Modify changes nothing
    roundTrip(base);
    (void)rt::dw::describe(base, text);
    return 0;
}
