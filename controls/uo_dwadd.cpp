/*
 * Hangs handlers on a DataWindow control so that columns with a drop-down work as code lists that
 * grow by typing, and numeric columns turn other text away. The constructor's handlers unpack the
 * event arguments and pass them to private methods. Focus fills the column's child list from
 * pub_code; a later change looks in that list, then in the table, and inserts what neither holds.
 * Both steps take the code type from the column's Tag through of_codetype, so they must agree on
 * it. All statements run on the shared sqlca, whose SQLCode and SQLErrText describe the statement
 * just run.
 */
#include "controls/uo_dwadd.h"

#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "runtime/sql/failuretext.h"

RT_REGISTER_CLASS(uo_dwadd, DataWindowControl);

namespace {

const QString kCodeArgument = QStringLiteral("ls_codetype");

// The child's SELECT names the code type as a retrieval argument, so that
// it travels as a bound value; the drop-down definition declares none, so
// the child gets it here.
void declareCodeArgument(rt::DWBase *child)
{
    rt::dw::Definition *def = child->definition();
    if (!def)
        return;
    // A child that is filled again may carry the argument from an earlier focus; a second entry
    // would leave two declared where retrieve passes one value.
    for (const rt::dw::ArgumentDef &a : def->table.arguments)
        if (a.name.compare(kCodeArgument, Qt::CaseInsensitive) == 0)
            return;
    def->table.arguments.push_back(rt::dw::ArgumentDef{kCodeArgument, QStringLiteral("string")});
}

// Max over no rows is null and null + 1 stays null, so an empty table or a type without codes
// starts at 1.
long numberOr1(const QVariant &v) { return rt::isNull(v) ? 1 : rt::toLong(v); }

} // namespace

uo_dwadd::uo_dwadd(rt::Object *parent) : rt::DataWindowControl(parent)
{
    setClassName(QStringLiteral("uo_dwadd"));
    resize(558, 304);
    setBorder(true);
    setLiveScroll(true);

    declareEvent(QStringLiteral("keyenter"));
    on(QStringLiteral("keyenter"), [this] { moveToNextColumn(false); });
    on(QStringLiteral("dberror"), [] { return 1; });
    on(QStringLiteral("itemfocuschanged"), [this](rt::Args &a) { itemFocusChanged(columnOf(a, 1)); });
    on(QStringLiteral("itemchanged"), [this](rt::Args &a) {
        // A null becomes an empty string, on which itemChanged returns before it touches the
        // database.
        const QVariant data = a.value(2);
        itemChanged(columnOf(a, 1), rt::isNull(data) ? QString() : data.toString());
    });
    on(QStringLiteral("editchanged"), [this](rt::Args &a) -> QVariant {
        const QVariant data = a.value(2);
        const int r = editChanged(long(a.value(0).toLongLong()), columnOf(a, 1), rt::isNull(data) ? QString() : data.toString());
        // Just a refusal gives the event an answer; otherwise the empty QVariant leaves it without
        // one.
        return r == 1 ? QVariant(1) : QVariant();
    });
}

QString uo_dwadd::columnOf(const rt::Args &a, int dwoIndex) const
{
    const rt::DWObject dwo = a.value(dwoIndex).value<rt::DWObject>();
    // An event that carries no object name is taken to concern the current column.
    return dwo.Name.isEmpty() ? getColumnName() : dwo.Name;
}

QString uo_dwadd::codeType(const QString &tag)
{
    // Trimming first brings a colon that is followed by blanks to the end, where the checks can
    // see it; blanks inside the name go last.
    QString ls_type = rt::trim(tag);
    if (ls_type.endsWith(QStringLiteral("：")))
        ls_type.chop(1);
    if (ls_type.endsWith(QLatin1Char(':')))
        ls_type.chop(1);
    ls_type.remove(QLatin1Char(' '));
    return ls_type;
}

QString uo_dwadd::of_codetype(const QString &column) { return codeType(describe(column + QStringLiteral(".Tag"))); }

bool uo_dwadd::refusesNumber(const QString &data)
{
    if (data.isEmpty() || rt::isNumber(data))
        return false;
    // What is left of a number being typed: a sign, a point, or both.
    QString rest = data;
    // At most one sign is taken off: "-." leaves "." and passes, "--" leaves "-" and is refused,
    // "1a" stays whole and is refused.
    if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+')))
        rest.remove(0, 1);
    return !(rest.isEmpty() || rest == QLatin1String("."));
}

void uo_dwadd::itemFocusChanged(const QString &ls_column)
{
    const QString ls_dddw = describe(ls_column + QStringLiteral(".dddw.Name"));
    // describe answers "?" for a property without a value and "!" for an invalid one; either way
    // the column has no list to fill.
    if (ls_dddw == QLatin1String("?") || ls_dddw == QLatin1String("!") || ls_dddw.isEmpty())
        return;
    rt::DWBase *ldwc_child = nullptr;
    if (getChild(ls_column, ldwc_child) != 1 || !ldwc_child)
        return;
    const QString ls_type = of_codetype(ls_column);
    ldwc_child->modify(QStringLiteral("DataWindow.Table.Select=\"SELECT xh,codename FROM pub_code WHERE codetype = :")
                       + kCodeArgument + QLatin1Char('"'));
    // Must come before retrieve, which hands ls_type over as the value of this argument.
    declareCodeArgument(ldwc_child);
    ldwc_child->setTransObject(&sqlca);
    ldwc_child->retrieve(ls_type);
}

void uo_dwadd::itemChanged(const QString &ls_column, const QString &data)
{
    const QString ls_dddw = describe(ls_column + QStringLiteral(".dddw.Name"));
    if (ls_dddw == QLatin1String("?") || ls_dddw == QLatin1String("!") || ls_dddw.isEmpty() || data.isEmpty())
        return;
    rt::DWBase *ldwc_child = nullptr;
    if (getChild(ls_column, ldwc_child) != 1 || !ldwc_child)
        return;
    ldwc_child->setTransObject(&sqlca);
    const QString ls_type = of_codetype(ls_column);

    // The list as it was filled when the column got the focus.
    if (ldwc_child->find(QStringLiteral("pbv_name = ") + rt::dw::quoteString(data), 1, ldwc_child->rowCount()) >= 1)
        return;

    // The table may hold the code already (added since the list was
    // filled); the name is unique within its type.
    QVariant ll_have;
    // A count yields one row even when nothing matches, so 0 is the normal result. If the query
    // fails, nothing is inserted, because the name might be there already.
    if (rt::sql::selectInto(sqlca, QStringLiteral("SELECT count(*) FROM pub_code WHERE codetype = :ls_type AND codename = :data"),
                            {ls_type, data}, {ll_have})
        == 0) {
        if (rt::toLong(ll_have) > 0)
            return;
    } else if (sqlca.SQLCode == -1) {
        rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("数据库错误：") + sqlca.SQLErrText, rt::Exclamation);
        return;
    }

    // bh counts over the whole table, xh within the type. With bh 1, 2, 7 in the table and xh 1, 2
    // in this type, the new code gets bh 8 and xh 3.
    QVariant ll_bh, ll_xh;
    rt::sql::selectInto(sqlca, QStringLiteral("SELECT Max ( bh ) + 1 FROM pub_code"), {}, {ll_bh});
    rt::sql::selectInto(sqlca, QStringLiteral("SELECT Max ( xh ) + 1 FROM pub_code WHERE codetype = :ls_type"), {ls_type}, {ll_xh});
    rt::sql::execute(sqlca,
                     QStringLiteral("INSERT INTO pub_code ( bh , xh , codetype , codename , sfmr ) "
                                    "VALUES ( :ll_bh , :ll_xh , :ls_type , :data , '1' )"),
                     {QVariant::fromValue<qlonglong>(numberOr1(ll_bh)), QVariant::fromValue<qlonglong>(numberOr1(ll_xh)), ls_type, data});
    if (sqlca.SQLCode == -1)
        rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("数据库错误：") + rt::sql::refusalText(sqlca.SQLErrText), rt::Exclamation);
}

int uo_dwadd::editChanged(long row, const QString &ls_column, const QString &data)
{
    // Three letters are enough to tell the type: "decimal(2)" gives "dec" and "long" gives "lon",
    // while "char(60)" gives "cha" and is not checked.
    const QString ls_type = rt::trim(rt::lower(rt::left(describe(ls_column + QStringLiteral(".ColType")), 3)));
    static const QStringList numeric = {QStringLiteral("dec"), QStringLiteral("int"), QStringLiteral("lon"),
                                        QStringLiteral("num"), QStringLiteral("rea"), QStringLiteral("ulo")};
    if (!numeric.contains(ls_type))
        return 0;
    const QVariant ld_null = rt::null<double>();
    // Must precede refusesNumber, which lets empty text pass and would leave the old value in
    // place.
    if (data.isEmpty()) {
        setItem(row, ls_column, ld_null);
        return 0;
    }
    if (refusesNumber(data)) {
        rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("错误：请输入数字!!!"), rt::Exclamation, rt::OK);
        setItem(row, ls_column, ld_null);
        return 1;
    }
    return 0;
}
