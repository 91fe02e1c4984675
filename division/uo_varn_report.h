#pragma once
// uo_varn_report: the division reports, a list and report work object
// (uo_report) that fills its grid itself. The main frame initialises it by
// name with a DataWindow name:
// - "dw_varn_report", the result analysis: one line per class 1..gl_bjs
//   with the head count, boys, girls, the average total score, the average
//   of each subject (positive scores summed, divided by the whole class)
//   and, per condition, the students whose value is above 0; the headings
//   carry the subject and condition names, the header the school's name.
//   A class count below 1 is reported and gives no lines.
// - "dw_report_bjhmc", the class rosters: four students a line, every
//   class on lines (and a page) of its own.
// - any other name: that DataWindow, retrieved.
// Every report opens in print preview with rulers and shows its page count
// in the main frame's status bar.

#include "listframe/uo_report.h"

class uo_varn_report : public uo_report {
    Q_OBJECT
public:
    explicit uo_varn_report(rt::Object *parent = nullptr);

    void of_initialize(const QString &ls_dwname, const QString &ls_where) override;
    // The records the status bar counts: for the rosters the students
    // listed (a roster line holds up to four), otherwise the grid's rows.
    long of_getrowcount() override;

private:
    void buildAnalysis();
    void buildRosters();
};
