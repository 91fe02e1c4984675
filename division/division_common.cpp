#include "division/division_common.h"

#include "controls/uo_hline.h"
#include "runtime/core/error.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/core/value.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/expr/expression.h"
#include "session/rights.h"
#include "session/session.h"
#include "session/uo_function.h"

namespace division {

namespace {

// `failed`: set where the read failed (its failure left in sqlca and said
// by the caller, not by a box of its own); without it a failure shows the
// list's own box and reads as no names.
QStringList named(const char *dataObject, const char *column, bool *failed = nullptr)
{
    const QString col = QString::fromLatin1(column);
    rt::DataStore ds;
    ds.setDataObject(QString::fromLatin1(dataObject));
    ds.setTransObject(&sqlca);
    if (failed)
        ds.on(QStringLiteral("dberror"), [] { return 1; });
    ds.setFilter(col + QStringLiteral("<>'<自定义>'"));
    QStringList names;
    const long n = ds.retrieve();
    if (failed)
        *failed = n < 0;
    for (long i = 1; i <= n; ++i)
        names << ds.getItemString(i, col);
    return names;
}

} // namespace

std::optional<long> storedClassCount(rt::Transaction &tr)
{
    QVariant n;
    const long code = rt::sql::selectInto(tr, QStringLiteral("SELECT bjs FROM fb_bjs"), {}, {n});
    if (code == -1)
        return std::nullopt;
    const long count = code == 100 || rt::isNull(n) ? 0 : long(n.toLongLong());
    gl_bjs = count;
    return count;
}

QStringList namedSubjects() { return named("dw_setup_kskm", "zwm"); }
QStringList namedConditions() { return named("dw_setup_tiao", "tjm"); }

std::optional<QString> conditionColumn(const QString &conditionName)
{
    bool failed = false;
    const int i = int(named("dw_setup_tiao", "tjm", &failed).indexOf(conditionName)) + 1;
    if (failed)
        return std::nullopt;
    return i >= 1 && i <= 5 ? QStringLiteral("tj") + QString::number(i) : QString();
}

void applyStudentCaptions(rt::DataWindowControl *dw)
{
    const QStringList conditions = namedConditions();
    for (int i = 1; i <= conditions.size(); ++i) {
        const QString col = QStringLiteral("tj") + QString::number(i);
        dw->modify(textModify(col + QStringLiteral("_t"), conditions[i - 1]));
        rt::DWBase *child = nullptr;
        if (dw->getChild(col, child) == 1 && child)
            child->setFilter(QStringLiteral("code=") + rt::dw::quoteString(conditions[i - 1]));
    }
    for (int i = int(conditions.size()) + 1; i <= 5; ++i)
        dw->modify(QStringLiteral("tj") + QString::number(i) + QStringLiteral(".Visible=0"));

    const QStringList subjects = namedSubjects();
    for (int i = 1; i <= subjects.size(); ++i)
        dw->modify(textModify(QStringLiteral("cj") + QString::number(i) + QStringLiteral("_t"), subjects[i - 1]));
    for (int i = int(subjects.size()) + 1; i <= 5; ++i)
        dw->modify(QStringLiteral("cj") + QString::number(i) + QStringLiteral(".Visible=0"));
}

QString textModify(const QString &object, const QString &text)
{
    return object + QStringLiteral(".Text='") + rt::dwQuote(text) + QStringLiteral("'");
}

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

bool maySave() { return session::may(session::Right::ChangeData); }

void confirmList(rt::Window *w, rt::DataWindowControl *dw)
{
    const int accepted = dw->acceptText();
    const long changed = dw->modifiedCount();
    if (accepted != 1)
        return;
    if (changed < 1) {
        rt::closeWindow(w);
        return;
    }
    if (!maySave())
        return;
    // The list keeps its changes until the commit, so that a failed save
    // sends them all again.
    QString err;
    if (rt::saveChanges(*dw, sqlca, &err) == 1) {
        rt::closeWindow(w);
        return;
    }
    // An earlier save whose outcome was not known is learnt stored: the
    // shared save has read the list again when it carried that save (the
    // edits made since put back), or kept its edits; its text says which.
    if (sqlca.failure() == rt::Transaction::Failure::EarlierStored) {
        rt::messageBox(boxTitle(), err);
        return;
    }
    rt::messageBox(boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), err, sqlca));
}

std::unique_ptr<rt::DataStore> rowsShown(rt::DataWindowControl *dw)
{
    auto rows = std::make_unique<rt::DataStore>();
    rows->setDataObject(dw->dataObject());
    if (dw->rowCount() > 0)
        dw->rowsCopy(1, dw->rowCount(), rt::DWBuffer::Primary, rows.get(), 1, rt::DWBuffer::Primary);
    return rows;
}

QString readListAgain(rt::DataWindowControl *dw, const QString &argument, rt::DataStore &shownBefore, const QString &head,
                      const QString &errorText, bool lostMeanwhile)
{
    using F = rt::Transaction::Failure;
    // What the failure means, read before the list is read again (a
    // connection opened again since no longer says it was lost).
    const F failure = lostMeanwhile && sqlca.failure() == F::None ? F::NothingStored : sqlca.failure();
    const QString notKnown = failure == F::NotKnown ? rt::withDatabaseText(head, errorText, sqlca) : QString();
    // Where the list cannot be read either (the server still out of
    // reach), the rows shown before the save are put back: the user keeps
    // a list to work from, and a press made again starts anew.
    const bool readAgain = dw->retrieve(argument) >= 0;
    if (!readAgain) {
        dw->reset();
        const long rows = shownBefore.rowCount();
        if (rows > 0)
            shownBefore.rowsCopy(1, rows, rt::DWBuffer::Primary, dw, 1, rt::DWBuffer::Primary);
        dw->resetUpdate();
        if (rows > 0)
            dw->setRow(1);   // a current row, as after a reading
    }
    const QString readAgainSaid = QStringLiteral("列表已经重新检索，显示的是数据库中的数据");
    const QString notReadSaid = QStringLiteral("列表没有能重新检索，显示的仍是先前读出的数据");
    const QString shown = (readAgain ? readAgainSaid : notReadSaid) + QStringLiteral("。");
    switch (failure) {
    case F::NothingStored:
        return head + QStringLiteral("\n与数据库服务器的连接断开了，数据库已经撤销了这次修改，数据没有写入数据库。") + shown
               + QStringLiteral("请检查网络和数据库服务器后重新操作。");
    case F::NotKnown:
        return notKnown + u'\n' + shown;
    case F::EarlierStored: {
        // what the earlier save stored is what the list now shows
        QString text = rt::sql::earlierSaveStoredReadAgainText();
        if (readAgain)
            return text;
        return text.contains(readAgainSaid) ? text.replace(readAgainSaid, notReadSaid) : text + u'\n' + shown;
    }
    case F::None:
        break;
    }
    return rt::withDatabaseText(head, errorText) + (readAgain ? QString() : u'\n' + shown);
}

rt::StaticText *hintText(rt::Object *parent, const char *name, const QString &text, int x, int y, int w, int h,
                         long backColor, int weight)
{
    auto *c = rt::create<rt::StaticText>(parent, QString::fromLatin1(name));
    c->place(x, y, w, h);
    c->setText(text);
    c->setFont(QStringLiteral("宋体"), -9, weight);
    c->setTextColor(kWindowText);
    c->setBackColor(backColor);
    return c;
}

rt::DataWindowControl *setupList(rt::Object *parent, const char *dataObject, int x, int y, int w, int h)
{
    auto *dw = new rt::DataWindowControl(parent);
    dw->setInstanceName(QStringLiteral("dw_1"));
    dw->setDataObject(QString::fromLatin1(dataObject));
    dw->place(x, y, w, h);
    dw->setVScrollBar(true);
    dw->setTabOrder(10);
    return dw;
}

uo_hline *hline(rt::Object *parent, const char *name, int x, int y, int w, int h)
{
    auto *l = rt::create<uo_hline>(parent, QString::fromLatin1(name));
    l->place(x, y, w, h);
    return l;
}

namespace {

rt::PictureButton *listButton(rt::Object *parent, const char *name, const QString &text, int x, int tab)
{
    auto *b = rt::create<rt::PictureButton>(parent, QString::fromLatin1(name));
    b->place(x, 860, 370, 100);
    b->setText(text);
    b->setFont(QStringLiteral("宋体"), -9, 400);
    b->setTextColor(kWindowText);
    b->setTabOrder(tab);
    return b;
}

} // namespace

rt::PictureButton *listOkButton(rt::Object *parent)
{
    auto *b = listButton(parent, "pb_ok", QStringLiteral("确定(&O)"), 1120, 20);
    b->setDefault(true);
    return b;
}

rt::PictureButton *listCancelButton(rt::Object *parent)
{
    auto *b = listButton(parent, "pb_cancel", QStringLiteral("取消(&C)"), 1531, 30);
    b->setCancel(true);
    b->setToolTip(QStringLiteral("关闭当前窗口"));
    return b;
}

void connectListButtons(rt::Window *w, rt::DataWindowControl *dw, rt::PictureButton *ok, rt::PictureButton *cancel)
{
    ok->on(QStringLiteral("clicked"), [w, dw] { confirmList(w, dw); });
    cancel->on(QStringLiteral("clicked"), [w] { rt::closeWindow(w); });
}

void openList(rt::Window *w, rt::DataWindowControl *dw, rt::PictureButton *ok)
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(w);
    if (!maySave()) {
        dw->object(QStringLiteral("DataWindow.ReadOnly")) = true;
        ok->setVisible(false);
    }
    dw->setTransObject(&sqlca);
    dw->retrieve();
}

} // namespace division
