#pragma once
// The rows of a report file: its data(...) item after the DataWindow's
// source (SaveAs writes it). Create() of such a text shows the same rows.

#include "runtime/dw/import/importers.h"

#include <QString>

#include <vector>

namespace rt::dw {

// The values of a data(...) item, `columns` a record, in the column order
// of the table: "text" (with ~ escapes), bare numbers, null. False with
// `error` when the body is malformed or its value count is no multiple of
// `columns`.
bool readReportData(const QString &body, int columns, std::vector<ImportRecord> &out, QString &error);

} // namespace rt::dw
