/*
 * Converts a comma-separated filter into Qt's filter syntax, lets the user pick one file to open
 * or save, and hands the choice back through the path and file references. Both public entry
 * points run the same routine and differ only in a flag. That routine takes a prepared answer when
 * the test hooks are active and shows a Qt dialog otherwise. An accepted file's folder is stored
 * in the registry under one key, and the next call without a full path starts from there.
 */
#include "runtime/ui/filedialog.h"

#include "runtime/sys/registry_store.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace rt {

namespace {

// "*.TXT" also as "*.txt" (and "*.txt" as "*.TXT"): the system's platform
// matches names in any letter case.
QStringList expandPatterns(const QString &patterns)
{
    // Keeps the order of first appearance and drops repeats: "*.txt;*.Doc" gives "*.txt", "*.TXT",
    // "*.Doc", "*.doc", "*.DOC".
    QStringList out;
    const QStringList parts = patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &p0 : parts) {
        const QString p = p0.trimmed();
        // Qt reads "*.*" literally and would hide names without a dot, so both forms become "*".
        if (p == QStringLiteral("*.*") || p == QStringLiteral("*")) {
            if (!out.contains(QStringLiteral("*")))
                out << QStringLiteral("*");
            continue;
        }
        for (const QString &v : {p, p.toLower(), p.toUpper()})
            if (!out.contains(v))
                out << v;
    }
    return out;
}

} // namespace

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char(','));
    QStringList out;
    // Labels and patterns alternate, so a last label without a pattern is dropped: "A,*.a,B"
    // yields only the entry for A.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        const QStringList expanded = expandPatterns(patterns);
        if (expanded.isEmpty())
            continue;
        // A label that already ends with its pattern in parentheses keeps
        // the words only; the patterns follow once.
        const int open = int(label.lastIndexOf(QLatin1Char('(')));
        // For "Text (*.txt)" with pattern "*.txt", open is 5 and the size 12, so the 5 characters
        // from position 6 are compared; they match and the label becomes "Text".
        if (open >= 0 && label.endsWith(QLatin1Char(')'))
            && label.mid(open + 1, label.size() - open - 2).trimmed().compare(patterns, Qt::CaseInsensitive) == 0)
            label = label.left(open).trimmed();
        // A label such as "(*.txt)" is cut down to nothing above, so the patterns stand in for it.
        if (label.isEmpty())
            label = patterns;
        out << label + QStringLiteral(" (") + expanded.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // A filter without a comma is a bare pattern list and serves as its own label: "*.txt" gives
    // "*.txt (*.txt *.TXT)".
    if (parts.size() == 1 && !parts[0].trimmed().isEmpty())
        out << parts[0].trimmed() + QStringLiteral(" (") + expandPatterns(parts[0]).join(QLatin1Char(' ')) + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

namespace {

// The last folder is kept per user in the registry stand-in, beside the
// program's other per-user settings.
const QString kDialogKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\varn\\FileDialog");
const QString kLastFolder = QStringLiteral("LastFolder");

void rememberFolderOf(const QString &chosen)
{
    const QString folder = QFileInfo(chosen).absolutePath();
    if (folder.isEmpty())
        return;
    registrySet(kDialogKey, kLastFolder, RegString, folder);
}

} // namespace

QString fileDialogStartPath(const QString &path)
{
    // A full path is returned without a look at the disk, so it may name a file that does not
    // exist yet.
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        return path;
    QString folder;
    // The stored folder may have been removed since it was saved, so it counts only while it is
    // still a directory.
    if (registryGet(kDialogKey, kLastFolder, folder) != 1 || folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return path.isEmpty() ? folder : QDir(folder).filePath(path);
}

void forgetLastFileFolder()
{
    registryDelete(kDialogKey, kLastFolder);
}

namespace {

// path is both input and output: the starting point has to be worked out from it before the result
// overwrites it.
int fileDialog(bool save, const QString &title, QString &path, QString &file, const QString &ext, const QString &filter)
{
    const QString qtFilter = qtFileFilter(filter);
    if (test::active()) {
        test::FileDialogRecord r;
        r.save = save;
        r.title = title;
        r.path = path;
        // Taken before rememberFolderOf runs below, so the record shows the folder left by the
        // previous choice.
        r.startPath = fileDialogStartPath(path);
        r.ext = ext;
        r.filter = filter;
        r.qtFilter = qtFilter;
        test::FileDialogAnswer a;
        // With no prepared answer the call behaves as a cancelled dialog; strict mode reports it
        // as a failure too.
        if (!test::takeFileDialogAnswer(a)) {
            a.result = 0;
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected file dialog \"%1\" (%2)").arg(title, filter));
        }
        QString chosen = a.path;
        // Does for the prepared answer what the default suffix does in the real dialog: with ext
        // "txt", "report" becomes "report.txt" and "report.doc" stays.
        if (a.result == 1 && save && !ext.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += QLatin1Char('.') + ext;
        r.result = a.result;
        r.chosenPath = a.result == 1 ? chosen : QString();
        test::recordFileDialog(r);
        if (a.result == 1) {
            rememberFolderOf(chosen);
            path = chosen;
            file = QFileInfo(chosen).fileName();
        } else {
            path.clear();
            file.clear();
        }
        return a.result;
    }

    Window *owner = activeWindow();
    QFileDialog dlg(owner ? owner->widget() : nullptr, title);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // An existing file is accepted for saving without a question, so asking before overwriting is
    // left to the caller.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!qtFilter.isEmpty())
        dlg.setNameFilters(qtFilter.split(QStringLiteral(";;")));
    if (!ext.isEmpty())
        dlg.setDefaultSuffix(ext);
    const QString start = fileDialogStartPath(path);
    const QFileInfo fi(start);
    // A folder is only opened; for a file, its folder is opened and its name filled in.
    if (fi.isDir())
        dlg.setDirectory(start);
    else {
        dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        path.clear();
        file.clear();
        return 0;
    }
    rememberFolderOf(dlg.selectedFiles().first());
    // Qt answers with forward slashes; the caller gets the platform's own separators.
    path = QDir::toNativeSeparators(dlg.selectedFiles().first());
    file = QFileInfo(dlg.selectedFiles().first()).fileName();
    return 1;
}

} // namespace

int getFileOpenName(const QString &title, QString &path, QString &file, const QString &ext, const QString &filter)
{
    return fileDialog(false, title, path, file, ext, filter);
}

int getFileSaveName(const QString &title, QString &path, QString &file, const QString &ext, const QString &filter)
{
    return fileDialog(true, title, path, file, ext, filter);
}

} // namespace rt
