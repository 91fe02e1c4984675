// The student register's commands: the file and grid popups, the tool
// dialogs opened on the grid, the query, printing, the spreadsheet export
// and the import of students from a file.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "controls/uo_picture.h"
#include "listframe/m_poput_menu.h"
#include "listframe/m_public_menu.h"
#include "printing/printout.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/sys/files.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/rights.h"
#include "session/session.h"

namespace {
// Opens a tool dialog on the grid; a dialog that is not there opens nothing.
void openTool(const QString &className, rt::Object *dw)
{
    rt::openWithParm(className, dw);
}

// Calls a global function of another library with the grid, when it is there.
void callWithGrid(const QString &function, rt::Object *dw)
{
    if (!rt::globalFunctionExists(function))
        return;
    rt::Args args{QVariant::fromValue<QObject *>(dw)};
    rt::callGlobal(function, args);
}
} // namespace

void uo_varn_xsxx::ue_column() { openTool(QStringLiteral("w_show_column"), dw_1); }
void uo_varn_xsxx::ue_zoom() { openTool(QStringLiteral("w_zoom"), dw_1); }
void uo_varn_xsxx::ue_rowheight() { openTool(QStringLiteral("w_rowheight"), dw_1); }
void uo_varn_xsxx::ue_sort() { openTool(QStringLiteral("w_sort"), dw_1); }
void uo_varn_xsxx::ue_replace() { openTool(QStringLiteral("w_replace"), dw_1); }
void uo_varn_xsxx::ue_goto() { openTool(QStringLiteral("w_goto_line"), dw_1); }
void uo_varn_xsxx::ue_sql() { openTool(QStringLiteral("w_sql_syntax"), dw_1); }
void uo_varn_xsxx::ue_output() { openTool(QStringLiteral("w_output"), dw_1); }
// Preview, print and export show what the cells show: text still in a
// cell's editor is taken first, and a text the grid refuses (it says why)
// stops them, the text left to correct.
void uo_varn_xsxx::ue_preview()
{
    if (dw_1->acceptText() == 1)
        openTool(QStringLiteral("w_preview"), dw_1);
}
void uo_varn_xsxx::ue_print()
{
    if (dw_1->acceptText() == 1)
        printing::printOut(dw_1, boxTitle());
}
void uo_varn_xsxx::p_excel_clicked()
{
    if (dw_1->acceptText() == 1)
        callWithGrid(QStringLiteral("uf_save_dw_as_excel"), dw_1);
}

void uo_varn_xsxx::ue_query()
{
    // The query reads the list again: pending changes are saved or dropped
    // first, as the user answers; Cancel or a failed save keeps them.
    const int li_asked = askToSave();
    if (li_asked < 0)
        return;
    // Dropped changes leave the grid even when the query is cancelled.
    if (li_asked == 2)
        retrieveList();
    callWithGrid(QStringLiteral("gf_query"), dw_1);
}

// ---- popups -----------------------------------------------------------------------------------

void uo_varn_xsxx::p_files_clicked()
{
    delete m_popmenu.data();
    m_popmenu = new m_public_menu(this);
    m_popmenu->setParentWindow(parentWindow());
    m_public_menu::m_files_t *m_files = m_popmenu->m_files;
    if (!session::may(session::Right::Import))
        m_files->m_import->setEnabled(false);
    if (dw_1->rowCount() < 1)
        m_files->m_output->setEnabled(false);
    m_files->popMenu(x() + p_files->x(), y() + p_files->height() + 16);
}

void uo_varn_xsxx::dw_1_rbuttondown(const rt::DWObject &dwo)
{
    is_colname = rt::lower(dwo.Name);

    delete m_poput.data();
    m_poput = new m_poput_menu(this);
    m_poput->setParentWindow(parentWindow());
    m_poput_menu::m_edit_t *m_edit = m_poput->m_edit;
    m_edit->m_copy->setVisible(false);
    m_edit->m_modify->setVisible(false);
    m_edit->m_see->setVisible(false);
    if (rt::MenuItem *line = m_edit->item(QStringLiteral("m_-1")))
        line->setVisible(false);
    if (!canChange()) {
        m_edit->m_add->setEnabled(false);
        m_edit->m_delete->setEnabled(false);
    }
    if (!session::may(session::Right::Replace))
        m_edit->m_replace->setEnabled(false);
    if (dw_1->rowCount() < 1) {
        m_edit->m_delete->setEnabled(false);
        m_edit->m_replace->setEnabled(false);
    }
    m_edit->popMenu(pointerX() + x(), pointerY() + y());
}

// ---- import ----------------------------------------------------------------------------------

void uo_varn_xsxx::ue_import()
{
    if (!session::may(session::Right::Import))
        return;
    QString ls_path;
    QString ls_file;
    rt::getFileOpenName(QStringLiteral("选择要导入的文件"), ls_path, ls_file, QStringLiteral("TXT"),
                        QStringLiteral("文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF"));
    if (ls_path.isEmpty())
        return;
    if (!rt::fileExists(ls_path)) {
        showImportResult(ls_path, -100);
        return;
    }
    // The file's rows go after the rows of the grid, all of them or none;
    // they reach the table with the next save.
    QString ls_why;
    const long ll_added = importStudents(ls_path, ls_why);
    if (ll_added >= 0)
        showImportResult(ls_path, ll_added);
    else if (!ls_why.isEmpty())   // else the user cancelled
        rt::messageBox(boxTitle(), QStringLiteral("数据导入失败，没有导入任何学生!!!\n") + ls_why, rt::Exclamation);
}

void uo_varn_xsxx::showImportResult(const QString &ls_path, long ll_result)
{
    if (ll_result >= 0) {
        rt::messageBox(boxTitle(), QStringLiteral("成功导入 %1 名学生!!!").arg(ll_result));
        return;
    }
    QString ls_why;
    switch (ll_result) {
    case -100:
        ls_why = QStringLiteral("文件不存在：") + ls_path;
        break;
    case -2:
        ls_why = QStringLiteral("文件中没有学生记录。");
        break;
    case -4: {
        const rt::ImportError &err = rt::lastImportError();
        const QString ls_col = dw_1->columnName(err.column);
        const QString ls_type = rt::lower(dw_1->describe(ls_col + QStringLiteral(".ColType")));
        const QString ls_head = dw_1->describe(ls_col + QStringLiteral("_t.Text"));
        const QString ls_name = ls_head == QLatin1String("!") || ls_head == QLatin1String("?") ? ls_col : ls_head;
        if (ls_type.startsWith(QLatin1String("char")))
            ls_why = QStringLiteral("第 %1 条记录的第 %2 个字段（%3）太长。").arg(err.row).arg(err.column).arg(ls_name);
        else
            ls_why = QStringLiteral("第 %1 条记录的第 %2 个字段（%3）不是数字。").arg(err.row).arg(err.column).arg(ls_name);
        break;
    }
    default:
        ls_why = QStringLiteral("文件格式无法识别或文件无法读取。");
        // Why it could not be read (too large for the memory, no right to read it).
        if (ll_result == -1 && !rt::lastImportError().text.isEmpty())
            ls_why += u'\n' + rt::lastImportError().text;
        break;
    }
    rt::messageBox(boxTitle(), QStringLiteral("数据导入失败，没有导入任何学生!!!\n") + ls_why, rt::Exclamation);
}
