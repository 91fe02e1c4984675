// w_import_settxt: one text into a whole column of the import preview.
#include "maintenance/w_import_settxt.h"

#include "maintenance/maintenance_common.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QRegularExpression>

// Registers the window class and fills one grid column with a single typed text. The constructor
// lays out the controls and binds the handlers. On open, the grid arrives as the message's object
// parameter and is kept in iw_dw, which the confirm handler uses later. The column is not stored:
// both handlers ask the grid for its current one.
RT_REGISTER_CLASS(w_import_settxt, Window);

using maintenance::make;

namespace {

// The most bytes a column of type "char(n)" holds; 0 for no limit.
long columnLength(rt::DataWindowControl *dw, const QString &column)
{
    // The whole type must match, in either case: "char(255)" gives 255, while a type without a
    // length in this form gives 0 and so goes unchecked.
    static const QRegularExpression re(QStringLiteral("^char\\((\\d+)\\)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(dw->describe(column + QStringLiteral(".ColType")).trimmed());
    return m.hasMatch() ? m.captured(1).toLong() : 0;
}

} // namespace

w_import_settxt::w_import_settxt(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_import_settxt"), QStringLiteral("替换内容"), false, 1650, 700);
    setIcon(QString());

    pb_cancel = make<rt::PictureButton>(this, "pb_cancel", 1250, 220, 340, 100);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("放弃"));
    pb_cancel->setCancel(true);
    pb_cancel->setTabOrder(30);
    pb_ok = make<rt::PictureButton>(this, "pb_ok", 1250, 80, 340, 100);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setToolTip(QStringLiteral("保存退出"));
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(20);
    mle_1 = make<rt::MultiLineEdit>(this, "mle_1", 80, 100, 1060, 440);
    mle_1->setVScrollBar(true);
    mle_1->setAutoVScroll(true);
    mle_1->setTabOrder(10);
    // Created after the edit field it surrounds (x 40 to 1190 around 80 to 1140), so the field has
    // to be raised above it again.
    gb_1 = make<rt::GroupBox>(this, "gb_1", 40, 20, 1150, 560);
    mle_1->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    pb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_import_settxt::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    // A parameter that is missing or not a grid ends in the null object error below.
    iw_dw = rt::DataWindowControl::fromObject(rt::message().PowerObjectParm.data());
    if (!iw_dw)
        rt::throwNullObject(QStringLiteral("iw_dw"));
    const QString column = iw_dw->getColumnName();
    if (column.isEmpty()) {
        gb_1->setText(QStringLiteral("列："));
        pb_ok->setEnabled(false);
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("没有选中要设置内容的列，请先在数据栏中单击该列!!!"),
                       rt::Exclamation);
        return;
    }
    gb_1->setText(QStringLiteral("列：") + iw_dw->describe(column + QStringLiteral("_t.Text")));
}

void w_import_settxt::okClicked()
{
    // iw_dw is a QPointer, so it reads null once the grid is destroyed.
    if (!iw_dw)
        return;
    const QString column = iw_dw->getColumnName();
    if (column.isEmpty())
        return;
    const QString text = mle_1->text();
    const long most = columnLength(iw_dw, column);
    // Checked before the first write, so a refused text changes no row. The length counts code
    // page bytes: for char(4), 王小明 (6) is refused and 王五 (4) fits.
    if (most > 0 && rt::len(text) > most) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("内容太长，最多只能输入%1个字节!!!").arg(most),
                       rt::Exclamation);
        mle_1->setFocus();
        return;
    }
    // Rows count from 1; an empty grid skips the loop and the window just closes.
    for (long row = 1; row <= iw_dw->rowCount(); ++row)
        iw_dw->setItem(row, iw_dw->getColumnName(), text);
    rt::closeWindow(this);
}
