// Times the workbook export as a user makes it: the student list
// uo_varn_xsxx open on 100,000 students of the register (its grid
// dw_varn_xsxx with the drop-down and code-table columns whose display
// values the workbook shows), its export window w_output with "EXCEL"
// chosen and 确定 clicked: uf_save_dw_as_excel asks for the file, the
// progress window runs the export (rt::xls::ExportService) and closes.
// Baseline, in turns with it (window, LibreOffice, window, ...; medians):
// LibreOffice converting the same rows from CSV to .xls (soffice --headless
// --convert-to xls) with a user profile of its own, made by one conversion
// before the timed pairs. Goal: the export at least 10x faster. Prints the
// resident memory before, after and at the peak of the first export.
//
//   bench_xlsexport_bench [rows] [repetitions] [kit]
//
// "kit" times the export alone (no LibreOffice), e.g. under a profiler.
#include "bench/bench_support.h"
#include "preview/w_output.h"
#include "runtime/core/object.h"
#include "runtime/dw/dwbase.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "students/uo_varn_xsxx.h"
#include "controls/uo_dwsort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int reps = std::max(5, argc > 2 ? std::atoi(argv[2]) : 5);
    const bool kitOnly = argc > 3 && qstrcmp(argv[3], "kit") == 0;
    QTemporaryDir dir;
    // the export against LibreOffice's
    bench::promise(kitOnly ? 0 : 1);

    bench::Register reg(rt::Transaction::Engine::SQLite);
    if (!reg.ok() || !reg.fill(rows, 8) || !reg.connectProgram(8)) {
        std::printf("no register: %s\n", qPrintable(reg.error()));
        return 2;
    }
    rt::Window *frame = bench::openFrame();
    uo_varn_xsxx *list = bench::openStudentList(frame);
    if (!list || list->dw_1->rowCount() != rows) {
        std::printf("the student list did not show the %d students\n", rows);
        return 2;
    }
    sqlca.rollback();
    // The export entry's library, loaded by name as the program loads it.
    QLibrary lunvex(QCoreApplication::applicationDirPath() + QStringLiteral("/lunvex"));
    if (!lunvex.load()) {
        std::printf("cannot load the export entry's library: %s\n", qPrintable(lunvex.errorString()));
        return 2;
    }
    std::printf("workbook export of the student list: %d students x %d columns, %d pairs\n", rows, list->dw_1->columnCount(), reps);

    // 导出: EXCEL chosen and 确定 clicked; the file asked for, the progress
    // window run, "open now?" answered no.
    const QString xls = dir.filePath(QStringLiteral("students.xls"));
    double before = bench::residentMb(), after = 0, peak = 0;
    bool written = true;
    auto exportRun = [&] {
        QFile::remove(xls);
        double took = -1;
        rt::test::answerFileDialog(xls);
        rt::test::answerMessageBox(2);   // not open now
        rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [](rt::Window *) { rt::processPosted(); });
        rt::test::onOpen(QStringLiteral("w_output"), [&](rt::Window *w) {
            auto *out = qobject_cast<w_output *>(w);
            if (!out)
                return;
            rt::test::click(out->rb_14);   // EXCEL
            QElapsedTimer t;
            t.start();
            rt::test::click(out->pb_ok);
            took = bench::ms(t);
            if (out->isOpen())
                rt::closeWindow(out);
        });
        if (!after)
            bench::resetPeak();
        list->ue_output();
        rt::test::clearOnOpen();
        if (!after) {
            after = bench::residentMb();
            peak = bench::peakMb();
        }
        // a run that wrote nothing is no time at all
        written = written && took >= 0 && QFileInfo(xls).size() > 0 && rt::test::pendingMessageBoxAnswers() == 0;
        return written ? took : 1e9;
    };
    if (kitOnly) {
        std::printf("  export alone: %.1f ms (median of %d)\n", bench::medianOf(reps, exportRun), reps);
        return written ? 0 : 1;
    }

    // The same rows as CSV, converted by LibreOffice.
    const QString csv = dir.filePath(QStringLiteral("students.csv"));
    if (list->dw_1->saveAs(csv, rt::SaveAsType::CSV, true) != 1) {
        std::printf("cannot write %s\n", qPrintable(csv));
        return 2;
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString path = QStringLiteral("workbook export of the student list, %1 rows (window vs LibreOffice CSV -> .xls)").arg(rows);
    if (soffice.isEmpty()) {
        bench::verdict(path, "-", QStringLiteral("-"), QStringLiteral("LibreOffice not installed"), QStringLiteral("-"),
                       QStringLiteral("goal >= 10x faster"), false);
        return 1;
    }
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("lo-profile"))).toString();
    const QStringList args{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("xls"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), csv};
    int exitCode = 0;
    auto libreOffice = [&] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(soffice, args);
        p.waitForFinished(-1);
        exitCode = std::max(exitCode, p.exitCode());
        return bench::ms(t);
    };
    // The profile is made by a first conversion, before anything is timed.
    std::printf("  LibreOffice making its profile: %.1f ms\n", libreOffice());

    bench::printLoad("before");
    const bench::Turns t = bench::alternate(reps, exportRun, libreOffice);
    bench::printLoad("after");
    for (size_t i = 0; i < t.paths.size(); ++i)
        std::printf("  pair %zu: export %.1f ms, LibreOffice %.1f ms\n", i + 1, t.paths[i], t.baselines[i]);
    std::printf("  export %.1f ms (%s, %lld bytes); LibreOffice %.1f ms (exit %d, %lld bytes)\n", t.path, written ? "written" : "FAILED",
                QFileInfo(xls).size(), t.baseline, exitCode,
                QFileInfo(dir.filePath(QStringLiteral("lo/students.xls"))).size());
    std::printf("  memory: %.0f MB before, %.0f MB after, peak %.0f MB of the process\n", before, after, peak);
    bench::verdictFaster(path, "-", t, 10);
    rt::closeUserObject(frame, list);
    rt::closeWindow(frame);
    sqlca.disconnect();
    return written && exitCode == 0 ? 0 : 1;
}
