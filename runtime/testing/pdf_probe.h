#pragma once
// For tests that read back a printed PDF with the poppler tools: run a
// program and take what it prints, and a file's page count and page size
// as pdfinfo reports them.

#include "runtime/sql/program_run_test_support.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace rt::test {

// Runs `program` with `args` (at most a minute) and returns its standard
// output; `env` is the environment it runs in. Started by fork and exec
// (runtime/sql/program_run_test_support.h).
inline QString programOutput(const QString &program, const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return QString::fromUtf8(runProgram(program, args, env.toStringList(), 60000).output);
}

struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0;   // points
};

inline PdfInfo pdfInfo(const QString &path)
{
    PdfInfo info;
    const QString out = programOutput(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    if (size.hasMatch()) {
        info.width = size.captured(1).toDouble();
        info.height = size.captured(2).toDouble();
    }
    return info;
}

} // namespace rt::test
