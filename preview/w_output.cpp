// w_output: the export window.
#include "preview/w_output.h"

#include "controls/response_window.h"
#include "listframe/gf_add_where.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/syntaxfromsql.h"
#include "runtime/sys/files.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

// Lets the user pick a file name and a format and writes the rows behind a list to that file. The
// constructor builds the controls from one format table, the open event takes the list from the
// message object, and the clicks lead to the extension, browse and export methods. The export
// reads the list's SELECT and visible columns through describe(), builds its own grid from them
// and saves that, so rows edited in the list do not reach the file. Refusals before the retrieve
// leave the window open; from the retrieve on, it closes whatever the result.
RT_REGISTER_CLASS(w_output, Window);

namespace {

using controls::make;

// A format: its radio button, caption, the extension its click puts on the
// name, the browse dialog's default extension and filter, and the file
// type SaveAs writes (Excel: the spreadsheet export entry instead).
struct Format {
    const char *name;
    // Caption and filter hold Chinese text and are decoded with fromUtf8; the name and the two
    // extensions are plain ASCII and are read as Latin-1.
    const char *caption;
    const char *extension;
    const char *defaultExtension;
    const char *filter;
    rt::SaveAsType type;
};

// The order is part of the layout: the constructor pairs entry i with radios[i] and derives the
// button's place from i. Entry 1, rb_13, is also the fallback of formatOf() and browse(), so a new
// entry must not go in front of it.
const Format kFormats[] = {
    {"rb_14", "EXCEL    微软EXCEL格式", ".XLS", "XLS", "微软电子表格文件(*.XLS),*.XLS", rt::SaveAsType::Excel},
    {"rb_13", "EXCEL5   微软EXCEL5格式", ".XLS", "XLS", "微软电子表格文件(*.XLS),*.XLS", rt::SaveAsType::Excel},
    {"rb_12", "TEXT     文本文件格式", ".TXT", "TXT", "文本文件(*.TXT),*.TXT", rt::SaveAsType::Text},
    {"rb_11", "CSV      逗号分隔", ".CSV", "CSV", "逗号分隔(*.CSV),*.CSV", rt::SaveAsType::CSV},
    {"rb_10", "SYLK     微软件电子表格", ".XLS", "XLS", "微软电子表格文件(*.XLS),*.XLS", rt::SaveAsType::SYLK},
    {"rb_9", "WKS      Lotus 1-2-3 格式", ".WKS", "WKS", "Lotus 1-2-3 文件(*.WKS),*.WKS", rt::SaveAsType::WKS},
    {"rb_8", "WK1      Lotus 1-2-3 格式", ".WKS", "WKS", "Lotus 1-2-3 文件(*.WKS),*.WKS", rt::SaveAsType::WK1},
    {"rb_7", "DIF      数据交换格式", ".DIF", "DIF", "数据交换文件(*.DIF),*.DIF", rt::SaveAsType::DIF},
    {"rb_6", "Dbase2     dBASE-II 格式", ".DBF", "DBF", "数据库文件(*.DBF),*.DBF", rt::SaveAsType::dBASE2},
    {"rb_5", "Dbase3     dBASE-III 格式", ".DBF", "DBF", "数据库文件(*.DBF),*.DBF", rt::SaveAsType::dBASE3},
    {"rb_4", "SQLInsert  SQL语法", ".SQL", "SQL", "SQL语法文件(*.SQL),*.SQL", rt::SaveAsType::SQLInsert},
    {"rb_3", "PSReport   PB报表格式", ".PSR", "PSR", "PB报表文件(*.PSR),*.PSR", rt::SaveAsType::PSReport},
    {"rb_2", "WMF        微软图元文件格式", ".WMF", "WMF", "微软图元文件(*.WMF),*.WMF", rt::SaveAsType::WMF},
    {"rb_1", "HTMLTable\t超文本链接格式", ".HTML", "HTML", "超文本链接文件(*.HTML),*.HTML", rt::SaveAsType::HTMLTable},
};

// Matches by instance name, which the constructor took from the same table; a button with another
// name gets the EXCEL5 entry.
const Format &formatOf(const rt::RadioButton *rb)
{
    for (const Format &f : kFormats)
        if (rb->instanceName() == QLatin1String(f.name))
            return f;
    return kFormats[1];
}

} // namespace

w_output::w_output(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_output"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("导出"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(67108864);
    setCenter(true);
    resize(2220, 1196);

    cbx_1 = make<rt::CheckBox>(this, "cbx_1", 55, 1004, 402, 72);
    cbx_1->setText(QStringLiteral("包括标题(&T)"));
    cbx_1->setChecked(true);
    cbx_1->setTabOrder(50);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(0, 0, 100, 100);
    dw_1->setVisible(false);
    dw_1->setTabOrder(0);
    // a failed retrieve is reported by the export run itself, with the
    // database's text
    dw_1->on(QStringLiteral("dberror"), [] { return 1; });

    pb_cancel = make<rt::PictureButton>(this, "pb_cancel", 1890, 988, 274, 100);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("放弃导出"));
    pb_cancel->setCancel(true);
    pb_cancel->setTabOrder(70);
    pb_ok = make<rt::PictureButton>(this, "pb_ok", 1580, 988, 274, 100);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setToolTip(QStringLiteral("开始导出"));
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(60);

    // Must list the members in the order of kFormats, or a member would point to the button of
    // another format.
    rt::RadioButton **radios[] = {&rb_14, &rb_13, &rb_12, &rb_11, &rb_10, &rb_9, &rb_8,
                                  &rb_7,  &rb_6,  &rb_5,  &rb_4,  &rb_3,  &rb_2, &rb_1};
    for (int i = 0; i < 14; ++i) {
        const int column = i / 7, line = i % 7;
        rt::RadioButton *rb = make<rt::RadioButton>(this, kFormats[i].name, 91 + column * 1040, 320 + line * 88, 1000, 72);
        rb->setText(QString::fromUtf8(kFormats[i].caption));
        rb->setTabOrder(30 + line * 2 + column);   // along each line of the two columns
        rb->on(QStringLiteral("clicked"), [this, rb] { formatClicked(rb); });
        *radios[i] = rb;
    }

    sle_1 = make<rt::SingleLineEdit>(this, "sle_1", 73, 92, 1918, 84);
    sle_1->setTabOrder(10);
    gb_2 = make<rt::GroupBox>(this, "gb_2", 37, 232, 2138, 720);
    gb_2->setText(QStringLiteral("文件格式："));
    pb_save = make<rt::PictureButton>(this, "pb_save", 2010, 88, 110, 92);
    pb_save->setText(QStringLiteral("…"));
    pb_save->setToolTip(QStringLiteral("保存文件"));
    pb_save->setTabOrder(20);
    gb_1 = make<rt::GroupBox>(this, "gb_1", 37, 16, 2138, 196);
    gb_1->setText(QStringLiteral("文件名："));

    // Makes the spreadsheet export the default, so confirming at once needs no file name.
    rb_13->setChecked(true);

    // The parameter is taken while the window opens, as the message object is shared and a later
    // open can replace it. A parameter that is not a DWBase leaves iw_dw null.
    on(QStringLiteral("open"), [this] { iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data()); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    pb_ok->on(QStringLiteral("clicked"), [this] { exportRun(); });
    pb_save->on(QStringLiteral("clicked"), [this] { browse(); });
}

QString w_output::boxTitle() const { return gs_inc + QStringLiteral("软件"); }

QString w_output::withExtension(const QString &name, const QString &extension)
{
    if (name.isEmpty())
        return name;
    // Dots in folder names must not count, so the search starts after the last separator of either
    // kind. With none, folder is -1 and the search starts at 0: "list.2006.txt" has its first dot
    // at 4 and becomes "list" plus the extension.
    const qsizetype folder = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.indexOf(u'.', folder + 1);
    return dot < 0 ? name + extension : name.left(dot) + extension;
}

QString w_output::exportSelect(const QString &listSelect, const QStringList &visibleDbNames, const QString &fallbackTable)
{
    QString select = QStringLiteral("SELECT ") + visibleDbNames.join(u',');
    // With no visible column only "SELECT" is left after trimming, so the result reads "SELECT
    // FROM t" with a single space.
    select = select.trimmed();
    // Negative when no FROM is found, as for an empty SELECT; the fallback table is used then.
    const qsizetype from = gf_sql_clauses(listSelect).from;
    if (from >= 0)
        select += u' ' + listSelect.mid(from).trimmed();
    else
        select += QStringLiteral(" FROM ") + fallbackTable;
    return select;
}

void w_output::formatClicked(rt::RadioButton *rb)
{
    // An empty name stays empty, so that exportRun() can still refuse it; a bare extension would
    // pass as a name.
    const QString text = sle_1->text();
    if (text.isEmpty())
        return;
    sle_1->setText(withExtension(text, QString::fromLatin1(formatOf(rb).extension)));
}

void w_output::browse()
{
    // the first selected radio button in the order of the table decides
    const Format *format = &kFormats[1];
    for (rt::RadioButton *rb : {rb_13, rb_14, rb_10, rb_12, rb_11, rb_8, rb_9, rb_7, rb_6, rb_5, rb_4, rb_3, rb_2, rb_1}) {
        if (rb->isChecked()) {
            format = &formatOf(rb);
            break;
        }
    }
    // Both start empty, so the dialog gets no name from the edit, and an empty ls_file afterwards
    // means it was cancelled.
    QString ls_file, ls_name;
    rt::getFileSaveName(QStringLiteral("保存文件"), ls_file, ls_name, QString::fromLatin1(format->defaultExtension),
                        QString::fromUtf8(format->filter));
    if (!ls_file.isEmpty())
        sle_1->setText(ls_file);
}

void w_output::exportRun()
{
    // the two workbook formats: the spreadsheet export entry asks for its
    // own file
    if (rb_14->isChecked() || rb_13->isChecked()) {
        // The list is passed as a QObject pointer; what the function returns is not looked at, and
        // the window closes either way.
        rt::Args args{QVariant::fromValue<QObject *>(iw_dw)};
        rt::callGlobal(QStringLiteral("uf_save_dw_as_excel"), args);
        rt::closeWindow(this);
        return;
    }
    const QString file = sle_1->text();
    if (file.isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("文件名不能为空，请重新输入!!!"));
        sle_1->setFocus();
        return;
    }
    // The answer 1 is Yes; any other answer keeps the window open with the name still in the edit.
    if (rt::fileExists(file)
        && rt::messageBox(boxTitle(), QStringLiteral("文件已经存在，要覆盖吗???"), rt::Question, rt::YesNo) != 1)
        return;
    if (!iw_dw)
        rt::throwNullObject(QStringLiteral("iw_dw"));

    // the visible columns in column order, over the list's own FROM clause
    const QString ls_sql = iw_dw->describe(QStringLiteral("DataWindow.Table.Select"));
    const long ll_col = iw_dw->describe(QStringLiteral("DataWindow.Column.Count")).toLong();
    QStringList visible;
    QString ls_table;
    for (long ii = 1; ii <= ll_col; ++ii) {
        // "#n" addresses a column by its number, and the numbers start at 1. The database name has
        // the form "t.a".
        const QString ls_name = iw_dw->describe(QStringLiteral("#%1.DBName").arg(ii));
        // Set for hidden columns too, so after the loop it holds the table of the last column:
        // "t.c" gives "t", and a name without a dot gives an empty text.
        ls_table = ls_name.left(std::max<qsizetype>(0, ls_name.indexOf(u'.')));
        // The inner describe() turns the number into the column's name, the outer one asks for
        // that column's Visible property.
        const QString ls_visible = iw_dw->describe(iw_dw->describe(QStringLiteral("#%1.Name").arg(ii)) + QStringLiteral(".Visible"));
        if (ls_visible == QLatin1String("1"))
            visible << ls_name;
    }
    // describe() answers "!" when it cannot give the property; that is passed on as an empty
    // SELECT, which leads to the fallback table.
    const QString ls_sqlsyntax = exportSelect(ls_sql == QLatin1String("!") ? QString() : ls_sql, visible, ls_table);

    QString ls_error;
    const QString ls_dwsyntax = rt::syntaxFromSQL(sqlca, ls_sqlsyntax, QStringLiteral("Style(Type=grid)"), ls_error);
    if (!ls_error.isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("SyntaxFromSQL错误: ") + ls_error);
        return;
    }
    ls_error.clear();
    dw_1->create(ls_dwsyntax, &ls_error);
    if (!ls_error.isEmpty()) {
        rt::messageBox(boxTitle(), QStringLiteral("建立错误: ") + ls_error);
        return;
    }
    // Follows create(), so that the grid just generated is the one connected for the retrieve
    // below.
    dw_1->setTransObject(&sqlca);
    if (dw_1->retrieve() < 0) {
        // never a file of the rows a failed retrieve happened to leave
        rt::messageBox(boxTitle(), QStringLiteral("数据导出失败!!!\n") + sqlca.SQLErrText);
        rt::closeWindow(this);
        return;
    }

    // The workbook formats have returned above, so their two buttons are left out of the loop.
    rt::SaveAsType type = rt::SaveAsType::Text;
    for (rt::RadioButton *rb : {rb_12, rb_11, rb_10, rb_9, rb_8, rb_7, rb_6, rb_5, rb_4, rb_3, rb_2, rb_1})
        if (rb->isChecked())
            type = formatOf(rb).type;
    // the heading line of TEXT is a line of its own, written by SaveAs
    const bool heading = type == rt::SaveAsType::Text && cbx_1->isChecked();
    // The value 1 means the file was written; anything else is reported as a failure.
    const int ll_ret = dw_1->saveAs(file, type, heading);
    rt::messageBox(boxTitle(), ll_ret == 1 ? QStringLiteral("数据导出成功!!!") : QStringLiteral("数据导出失败!!!"));
    rt::closeWindow(this);
}
