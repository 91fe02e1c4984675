/*
 * Runs a modal window that swaps all rows of the navigation table for those of a text file.
 * Opening retrieves the current rows into the hidden grid dw_1, browsing only fills the path box,
 * and the update button does the rest. An update passes through the right, the path, the file, the
 * text check and a trial import into a separate store; only then are dw_1's rows deleted, the new
 * ones copied in and the grid saved. The old rows are deleted from what was retrieved, so the open
 * script has to run before an update.
 */
#include "navigation/w_update_menu.h"

#include "controls/uo_hline.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sys/files.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/rights.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QFile>
#include <QRegularExpression>

#include <limits>

RT_REGISTER_CLASS(w_update_menu, Window);

namespace {

constexpr long kWindowText = 33554432;
constexpr long kWhite = 16777215;
// Split keeps empty parts, so a line needs exactly eleven tabs; trailing tabs count even when the
// last fields are empty.
constexpr int kFields = 12;

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

void textFont(rt::DragObject *c, int weight = 400)
{
    c->setFont(QStringLiteral("宋体"), -9, weight);
    c->setTextColor(kWindowText);
}

// A whole number that fits a long.
bool wholeNumber(const QString &field)
{
    // Spaces around the number and one sign are allowed: " 12 " and "+5" pass, while "", "1a" and
    // "4.0" do not.
    static const QRegularExpression re(QStringLiteral("^ *[-+]?[0-9]+ *$"));
    if (!re.match(field).hasMatch())
        return false;
    bool ok = false;
    const qlonglong v = field.trimmed().toLongLong(&ok);
    // The limits are those of 32 bits, whatever the platform's long: 2147483647 passes, 2147483648
    // is refused. More digits than a qlonglong holds already leave ok false.
    return ok && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

} // namespace

w_update_menu::w_update_menu(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_update_menu"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("更新菜单"));
    setTitleBar(true);
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(67108864);
    resize(1829, 760);

    // Never shown: it holds the rows as retrieved on opening, and saving it is what changes the
    // table.
    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->setDataObject(QStringLiteral("dw_menu_brow"));
    dw_1->place(37, 640, 165, 60);
    dw_1->setVisible(false);

    cb_brow = rt::create<rt::CommandButton>(this, QStringLiteral("cb_brow"));
    cb_brow->place(1463, 292, 320, 96);
    cb_brow->setText(QStringLiteral("浏览(&B)"));
    textFont(cb_brow);
    cb_brow->setTabOrder(20);

    sle_1 = rt::create<rt::SingleLineEdit>(this, QStringLiteral("sle_1"));
    sle_1->place(37, 296, 1399, 88);
    sle_1->setBorderStyle(rt::StyleLowered);
    textFont(sle_1);
    sle_1->setBackColor(kWhite);
    sle_1->setTabOrder(10);

    pb_cancel = rt::create<rt::PictureButton>(this, QStringLiteral("pb_cancel"));
    pb_cancel->place(1463, 512, 320, 104);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setCancel(true);
    textFont(pb_cancel);
    pb_cancel->setTabOrder(40);

    pb_update = rt::create<rt::PictureButton>(this, QStringLiteral("pb_update"));
    pb_update->place(1097, 512, 320, 104);
    pb_update->setText(QStringLiteral("更新(&U)"));
    pb_update->setDefault(true);
    textFont(pb_update);
    pb_update->setTabOrder(30);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 448, 1829, 12);

    st_3 = rt::create<rt::StaticText>(this, QStringLiteral("st_3"));
    st_3->place(110, 112, 1682, 64);
    st_3->setText(QStringLiteral("选择菜单更新文件，点击“更新”即可，更新后请退出重新登录。"));
    textFont(st_3);
    st_3->setBackColor(kWhite);

    st_2 = rt::create<rt::StaticText>(this, QStringLiteral("st_2"));
    st_2->place(37, 32, 402, 64);
    st_2->setText(QStringLiteral("提示："));
    textFont(st_2, 700);
    st_2->setBackColor(kWhite);

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(0, 0, 1829, 212);
    textFont(st_1);
    st_1->setBackColor(kWhite);

    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 212, 1829, 12);

    // The white panel lies behind the hint.
    st_2->bringToTop();
    st_3->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    cb_brow->on(QStringLiteral("clicked"), [this] { browseScript(); });
    pb_update->on(QStringLiteral("clicked"), [this] { updateScript(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// The grid goes first, while the window's widgets (its view and editor
// among them) still exist.
w_update_menu::~w_update_menu() { delete dw_1; }

void w_update_menu::openScript()
{
    // uo_fun is a global made outside this window; a missing one is reported by name before it is
    // used.
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    // The transaction has to be set before retrieve, which reads through it.
    dw_1->setTransObject(&sqlca);
    dw_1->retrieve();
}

void w_update_menu::browseScript()
{
    QString ls_path, ls_file;
    rt::getFileOpenName(QStringLiteral("打开文件"), ls_path, ls_file, QStringLiteral("TXT"),
                        QStringLiteral("文本文件(*.TXT),*.TXT,文本文件(*.*),*.*"));
    // After a cancelled dialog ls_path is still empty, and the path typed earlier stays in the
    // box.
    if (!ls_path.isEmpty())
        sle_1->setText(ls_path);
}

// For refusals the user can mend by another path: the message comes first, then the cursor returns
// to the path box. The window stays open.
void w_update_menu::refuse(const QString &message)
{
    rt::messageBox(boxTitle(), message);
    sle_1->setFocus();
}

// Stops at the first bad line and names it in message. It touches no window, and lines stays empty
// unless the whole text passes.
bool w_update_menu::checkNavigationText(const QString &text, QStringList &lines, QString &message)
{
    lines.clear();
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Splitting at the line feed and then dropping one carriage return handles both CRLF and LF
    // files.
    QStringList all = body.split(QLatin1Char('\n'));
    for (QString &l : all)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A final line break leaves an empty last element, "a\n" giving "a" and "". Only empty lines
    // at the end go; one in between stays, keeps the numbering true to the file, and fails below
    // as a line of one field.
    while (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    if (all.isEmpty()) {
        message = QStringLiteral("文件中没有菜单数据，菜单没有更新!!!");
        return false;
    }
    for (int i = 0; i < all.size(); ++i) {
        const QString line = QString::number(i + 1);
        const QStringList fields = all.at(i).split(QLatin1Char('\t'));
        if (fields.size() != kFields) {
            message = QStringLiteral("文件第") + line + QStringLiteral("行不是12个字段，菜单没有更新!!!");
            return false;
        }
        if (!wholeNumber(fields.at(0))) {
            message = QStringLiteral("文件第") + line + QStringLiteral("行的编号不是整数，菜单没有更新!!!");
            return false;
        }
        if (!wholeNumber(fields.at(5))) {
            message = QStringLiteral("文件第") + line + QStringLiteral("行的图片ID不是整数，菜单没有更新!!!");
            return false;
        }
        // A row opens only a window or a user object of the program.
        const QString ls_object = fields.at(6);
        // A row may name no object. classKind is asked only for a name that exists, and a class of
        // another kind is refused like an unknown one.
        if (!ls_object.isEmpty()
            && (!rt::classExists(ls_object)
                || (rt::classKind(ls_object) != rt::ClassKind::Window && rt::classKind(ls_object) != rt::ClassKind::UserObject))) {
            message = QStringLiteral("文件第") + line + QStringLiteral("行的对象“") + ls_object
                      + QStringLiteral("”不是本系统的窗口或对象，菜单没有更新!!!");
            return false;
        }
    }
    lines = all;
    return true;
}

void w_update_menu::updateScript()
{
    // Asked at each press, before the path is looked at, so the answer follows the user's status
    // at that moment.
    if (!session::may(session::Right::UpdateMenu)) {
        rt::messageBox(boxTitle(), QStringLiteral("对不起，只有超级用户才能更新菜单!!!"));
        return;
    }
    const QString ls_file = sle_1->text();
    if (ls_file.isEmpty()) {
        refuse(QStringLiteral("文件名不能为空，请重新输入或选择!!!"));
        return;
    }
    if (!rt::fileExists(ls_file)) {
        refuse(QStringLiteral("对不起，文件没找到，请重新输入或选择!!!"));
        return;
    }

    // The whole file is checked, and read into a store of its own, before
    // the table's rows are touched.
    QFile f(ls_file);
    if (!f.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("对不起，文件不能读取，请重新输入或选择!!!"));
        return;
    }
    QStringList ls_lines;
    QString ls_message;
    if (!checkNavigationText(rt::decodeText(f.readAll()), ls_lines, ls_message)) {
        refuse(ls_message);
        return;
    }
    // Using dw_1's data object gives the store the same columns, so a value that does not fit is
    // found here while dw_1 is still unchanged.
    rt::DataStore lds_file;
    lds_file.setDataObject(dw_1->dataObject());
    const long ll_imported = lds_file.importString(ls_lines.join(QLatin1Char('\n')));
    // Each line must have become a row. As no blank lines remain, the error's row is also the line
    // number in the file.
    if (ll_imported != ls_lines.size()) {
        const rt::ImportError &e = rt::lastImportError();
        refuse(QStringLiteral("文件第") + QString::number(e.row) + QStringLiteral("行第") + QString::number(e.column)
               + QStringLiteral("列的数据不正确，菜单没有更新!!!"));
        return;
    }

    // The table's rows become deletions, the file's rows insertions.
    if (dw_1->acceptText() != 1)
        return;
    // After a failed save these are the rows of the failed attempt; they are removed too, so a
    // further press starts from an empty grid again.
    const long ll_rows = dw_1->rowCount();
    // Backwards, because deleting a row moves up those after it; counting upwards would skip every
    // second row.
    for (long ll_row = ll_rows; ll_row >= 1; --ll_row)
        dw_1->deleteRow(ll_row);
    // The grid is empty by now, so rowCount() + 1 is 1 and the rows keep the file's order.
    lds_file.rowsCopy(1, lds_file.rowCount(), rt::DWBuffer::Primary, dw_1, dw_1->rowCount() + 1, rt::DWBuffer::Primary);

    QString err;
    // Only a successful save closes the window; otherwise path and grid remain for another press.
    if (rt::saveChanges(*dw_1, sqlca, &err) == 1) {
        rt::messageBox(boxTitle(), QStringLiteral("菜单更新成功，请退出程序再进入!!!"));
        rt::closeWindow(this);
    } else if (sqlca.failure() == rt::Transaction::Failure::EarlierStored) {
        // An earlier save whose outcome was not known is learnt stored: the
        // shared save has read the menu again when it carried that save,
        // this press's replacement put back on it, still to save; its text
        // says so.
        rt::messageBox(boxTitle(), err);
    } else {
        rt::messageBox(boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), err, sqlca));
    }
}
