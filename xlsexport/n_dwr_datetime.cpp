// The export's date-and-time service.
#include "xlsexport/n_dwr_datetime.h"

#include "runtime/core/datetime.h"
#include "runtime/core/registry.h"

// Registers the class with the runtime and puts a validity check in front of the runtime's seconds
// difference, so an unset moment never reaches it.
RT_REGISTER_CLASS(n_dwr_datetime, NonVisual);

n_dwr_datetime::n_dwr_datetime(rt::Object *parent) : rt::Object(parent) {}

long n_dwr_datetime::of_secondsafter(const QDateTime &adtm_start, const QDateTime &adtm_end) const
{
    if (!adtm_start.isValid() || !adtm_end.isValid())
        return 0;
    return long(rt::secondsAfter(adtm_start, adtm_end));
}
