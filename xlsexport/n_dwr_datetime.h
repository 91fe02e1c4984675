#pragma once
// n_dwr_datetime: the date-and-time service of the workbook export. The
// progress window measures the time an export has taken with it.

#include "runtime/core/object.h"

#include <QDateTime>

class n_dwr_datetime : public rt::Object {
    Q_OBJECT
public:
    explicit n_dwr_datetime(rt::Object *parent = nullptr);

    // Whole seconds from adtm_start to adtm_end (negative when adtm_end is
    // earlier); 0 when either is not a valid date and time.
    long of_secondsafter(const QDateTime &adtm_start, const QDateTime &adtm_end) const;
};
