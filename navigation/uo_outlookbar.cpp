/*
 * Keeps the navigation items in a hidden store and shows one group of them at a time as icons
 * between two stacks of group buttons. Items enter through the of_additem forms, which check them
 * and append store rows; nothing is visible until of_paint sorts the store, rebuilds the buttons
 * and copies the current group's rows into the view. Pointer events read the name of the object
 * under the pointer and turn it into a change of group, a scroll, a border change or
 * ue_itemclicked. The number of groups on top and the current group's name tie these steps
 * together, so the buttons must be rebuilt before the icons. The look is read back from the
 * registry whenever the current row changes.
 */
#include "navigation/uo_outlookbar.h"

#include "navigation/m_outlookbar_menu.h"
#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sys/registry_store.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <cmath>

RT_REGISTER_CLASS(uo_outlookbar, DataWindowControl);

namespace {

// Layout of the group buttons.
constexpr int kButtonHeight = 70;
// A button of 70 leaves a gap of 14: the header's first button covers 3 to 73 and its second
// starts at 87.
constexpr int kButtonStep = 84;       // a button and the gap after it
constexpr int kButtonX = 3;
// Taken off the bar's width to get a button's width: 462 gives 435, so a button at x 3 ends at
// 438.
constexpr int kWidthMargin = 27;
constexpr int kHeaderTop = 3;
constexpr int kFooterTop = 5;
// With one button in the footer the band is 84 - 4 = 80 high, and the button ends at 5 + 70 = 75.
constexpr int kFooterTrim = 4;

// The part before the tab is the plain value, the part after it an expression worked out for each
// row, so that only the current icon gets a border although the property belongs to the whole
// column.
const QString kPressed = QStringLiteral("0\tIF (CurrentRow() = GetRow(), 5, 0)");
const QString kRaised = QStringLiteral("0\tIF (CurrentRow() = GetRow(), 6, 0)");

// A string argument of a by-name call; null stays null.
QString str(const QVariant &v) { return rt::isNull(v) ? QString() : v.toString(); }

// Null, empty or only spaces.
bool blank(const QString &s) { return s.isNull() || rt::trim(s).isEmpty(); }

// The object under the pointer is an icon: its picture or its caption.
bool isIcon(const QString &ls_object)
{
    if (ls_object.isEmpty())
        return false;
    // Both names are eight characters long, so one cut serves both and drops the tab and row
    // number that follow. The comparison is exact, so callers pass the text in lower case.
    const QString head = ls_object.left(8);
    return head == QLatin1String("f_bitmap") || head == QLatin1String("icontext");
}

// The whole-number part of a number item; null stays null.
QVariant wholeNumber(const QVariant &v)
{
    if (rt::isNull(v))
        return rt::null<qlonglong>();
    // Cuts toward zero rather than rounding: 7.9 gives 7 and -7.9 gives -7.
    return QVariant::fromValue<qlonglong>(qlonglong(std::trunc(v.toDouble())));
}

} // namespace

uo_outlookbar::uo_outlookbar(rt::Object *parent) : rt::DataWindowControl(parent)
{
    setClassName(QStringLiteral("uo_outlookbar"));
    setDataObject(QStringLiteral("dw_outlookbar_view"));
    setLiveScroll(true);
    setBorder(true);
    resize(462, 1352);
    setTabOrder(1);

    // Constructor: the item store, the null string, the popup menu.
    ids_data = new rt::DataStore(this);
    ids_data->setDataObject(QStringLiteral("dw_outlookbar_data"));
    // Null and empty are different here: a null picture marks a group-only row, which
    // of_rebuild_icons skips.
    is_nullstring = QString();
    im_popupmenu = new m_outlookbar_menu(this);
    im_popupmenu->ivo_parent = this;

    // The bar's own events, in declaration order.
    on(QStringLiteral("lbuttonup"), [this] { lButtonUpScript(); });
    on(QStringLiteral("mousemove"), [this] { mouseMoveScript(); });
    // Declared without a script of its own: clickedScript raises it, and what a click opens is
    // left to whoever handles it.
    declareEvent(QStringLiteral("ue_itemclicked"));
    // For an icon, rButtonDownScript raises this event instead of opening the menu itself, so the
    // menu comes up through this script.
    on(QStringLiteral("ue_rbuttondown_icon"), [this] { popupMenu(); });
    declareEvent(QStringLiteral("ue_key"));

    // Functions reached by name.
    defineFunction(QStringLiteral("of_reset"), [this] { of_reset(); });
    defineFunction(QStringLiteral("of_rebuild_groups"), [this] { return of_rebuild_groups(); });
    defineFunction(QStringLiteral("of_paint"), [this] { return of_paint(); });
    defineFunction(QStringLiteral("of_largeicons"), [this] { of_largeicons(); });
    // A null first argument stays null, which of_setcolor treats as the caption colour.
    defineFunction(QStringLiteral("of_setcolor"),
                   [this](rt::Args &a) { of_setcolor(str(a.value(0)), rt::toLong(a.value(1))); });
    defineFunction(QStringLiteral("of_additem"), [this](rt::Args &a) { return byNameAddItem(a); });
    defineFunction(QStringLiteral("of_rebuild_icons"), [this] { of_rebuild_icons(); });
    defineFunction(QStringLiteral("of_smallicons"), [this] { of_smallicons(); });

    // Runtime events.
    on(QStringLiteral("clicked"), [this](rt::Args &a) { clickedScript(long(a.value(2).toLongLong())); });
    // Connected after the item store is created, because resizeScript reads the store's row count.
    on(QStringLiteral("resize"), [this] { resizeScript(); });
    on(QStringLiteral("rowfocuschanged"), [this] { rowFocusChangedScript(); });
    on(QStringLiteral("rbuttondown"), [this](rt::Args &a) { rButtonDownScript(a); });
}

uo_outlookbar::~uo_outlookbar()
{
    // Destructor: the menu, then the item store.
    delete im_popupmenu.data();
    // Both members are QPointers, so one whose object is already gone reads as null, and deleting
    // null does nothing.
    delete ids_data.data();
}

// ---- items ------------------------------------------------------------------

int uo_outlookbar::byNameAddItem(const rt::Args &a)
{
    // The overloads share one name, so the argument count alone picks the form.
    switch (a.size()) {
    case 1:
        return of_additem(str(a.value(0)));
    case 6:
        // With six arguments the fifth and sixth are the parameter and the dwname, not an object
        // name and type.
        return of_additem(str(a.value(0)), str(a.value(1)), str(a.value(2)), a.value(3), str(a.value(4)), str(a.value(5)));
    case 8:
        return of_additem(str(a.value(0)), str(a.value(1)), str(a.value(2)), a.value(3), str(a.value(4)), str(a.value(5)),
                          str(a.value(6)), str(a.value(7)));
    // The ninth argument is not added at the end: the trigger-or-post flag takes the seventh place
    // and moves the parameter and the dwname one place on.
    case 9:
        return of_additem(str(a.value(0)), str(a.value(1)), str(a.value(2)), a.value(3), str(a.value(4)), str(a.value(5)),
                          str(a.value(6)), str(a.value(7)), str(a.value(8)));
    // Any other count, such as 7, ends in the throw below, which names the call of_additem/7. No
    // return follows it, so the throw must not come back.
    default:
        break;
    }
    // No form of that many arguments.
    rt::throwFunctionNotFound(className(), QStringLiteral("of_additem/%1").arg(a.size()));
}

int uo_outlookbar::of_additem(const QString &ps_groupname)
{
    if (blank(ps_groupname))
        return -1;
    // The null picture makes this a group-only row: it yields a button in of_rebuild_groups but no
    // icon.
    return of_addgroupicon(ps_groupname, is_nullstring, is_nullstring, QVariant::fromValue<qlonglong>(0), is_nullstring,
                           is_nullstring, QString(QLatin1String("")), is_nullstring, is_nullstring);
}

int uo_outlookbar::of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                              const QVariant &pl_iconid, const QString &ls_parm, const QString &ls_dwname)
{
    if (blank(ps_groupname))
        return -1;
    if (blank(ps_icontext))
        return -2;
    if (blank(ps_iconbitmap))
        return -3;
    // Only null is refused; an id of 0 is accepted.
    if (rt::isNull(pl_iconid))
        return -4;
    // The object name and type go in as null, and a click hands them on as null. The parameter and
    // the dwname are stored without a check.
    return of_addgroupicon(ps_groupname, ps_icontext, ps_iconbitmap, pl_iconid, is_nullstring, is_nullstring,
                           QString(QLatin1String("")), ls_parm, ls_dwname);
}

int uo_outlookbar::of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                              const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                              const QString &ls_parm, const QString &ls_dwname)
{
    // All checks are left to the nine-argument form, so both forms answer the same codes.
    return of_additem(ps_groupname, ps_icontext, ps_iconbitmap, pl_iconid, ps_objectname, ps_objecttype,
                      QString(QLatin1String("")), ls_parm, ls_dwname);
}

int uo_outlookbar::of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                              const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                              const QString &ps_trigorpost, const QString &ls_parm, const QString &ls_dwname)
{
    // The order of the checks decides the code when several values are bad: a blank icon text
    // together with a null id answers -2, not -4.
    if (blank(ps_groupname))
        return -1;
    if (blank(ps_icontext))
        return -2;
    if (blank(ps_iconbitmap))
        return -3;
    if (rt::isNull(pl_iconid))
        return -4;
    if (blank(ps_objectname))
        return -5;
    const QString ls_type = ps_objecttype.isNull() ? QString() : rt::upper(ps_objecttype);
    if (blank(ls_type))
        return -6;
    // The type is compared whole, after upper-casing: "w" is accepted and stored as "W", while
    // "WU" answers -6.
    if (ls_type != QLatin1String("W") && ls_type != QLatin1String("U"))
        return -6;
    const QString ls_trig = ps_trigorpost.isNull() ? QString(QLatin1String("")) : ps_trigorpost;
    return of_addgroupicon(ps_groupname, ps_icontext, ps_iconbitmap, pl_iconid, ps_objectname, ls_type, ls_trig, ls_parm,
                           ls_dwname);
}

// Expects values already checked by the of_additem forms. It only appends: the store is not sorted
// and the view not touched until the bar is painted.
int uo_outlookbar::of_addgroupicon(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                                   const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                                   const QString &ps_trigorpost, const QString &ls_parm, const QString &ls_dwname)
{
    // Texts longer than the store's columns are cut to their width (whole
    // characters), so that every value is stored; a group is known by the
    // name as stored.
    const rt::dw::Definition *def = ids_data->definition();
    auto fit = [def](const char *column, const QString &value) -> QVariant {
        if (value.isNull())
            return rt::nullString();
        // A length of 0, also used when there is no definition, means no limit, and the value is
        // stored uncut.
        const int n = def ? def->column(def->columnIndex(QString::fromLatin1(column)))->charLength() : 0;
        // With a column of 10 characters, a text of 12 keeps its first 10.
        return n > 0 && rt::len(value) > n ? rt::left(value, n) : value;
    };
    // The search must use the cut name, since that is what earlier rows hold; the full name of a
    // long group would never match them. Two long names that are equal up to the column's width
    // therefore become one group.
    const QVariant lv_group = fit("groupname", ps_groupname);
    const QString ls_group = lv_group.toString();

    const long ll_rows = ids_data->rowCount();
    const long ll_found =
        ll_rows > 0 ? ids_data->find(QStringLiteral("GroupName = ") + rt::dw::quoteString(ls_group), 1, ll_rows) : 0;
    // Rows of the groups A, A, B make two groups: another A takes the id already on its rows, and
    // a new C gets 2 + 1 = 3.
    long ll_groupid;
    if (ll_found > 0)
        ll_groupid = long(ids_data->getItemNumber(ll_found, QStringLiteral("Group_ID")));
    else if (ll_rows == 0)
        ll_groupid = 1;
    else
        ll_groupid = groupCount(ll_rows) + 1;

    const long ll_row = ids_data->insertRow(0);
    // Nothing has been written yet at this point, so a failure leaves the store as it was.
    if (ll_row < 1)
        return -9;
    ids_data->setItem(ll_row, QStringLiteral("GroupName"), lv_group);
    ids_data->setItem(ll_row, QStringLiteral("Group_ID"), ll_groupid);
    ids_data->setItem(ll_row, QStringLiteral("BitmapName"), fit("bitmapname", ps_iconbitmap));
    ids_data->setItem(ll_row, QStringLiteral("IconText"), fit("icontext", ps_icontext));
    // Stored as given, without a cut; clickedScript and rButtonDownScript reduce it to a whole
    // number when they hand it on.
    ids_data->setItem(ll_row, QStringLiteral("IconID"), pl_iconid);
    ids_data->setItem(ll_row, QStringLiteral("ObjectName"), fit("objectname", ps_objectname));
    ids_data->setItem(ll_row, QStringLiteral("ObjectType"), fit("objecttype", ps_objecttype));
    ids_data->setItem(ll_row, QStringLiteral("PostOrTrigger"), fit("postortrigger", ps_trigorpost));
    ids_data->setItem(ll_row, QStringLiteral("parm"), fit("parm", ls_parm));
    ids_data->setItem(ll_row, QStringLiteral("dwname"), fit("dwname", ls_dwname));
    return 1;
}

void uo_outlookbar::of_reset()
{
    // Setting the data objects anew is what empties both the store and the view. It comes before
    // resizeScript, which works on the new view and, finding no rows in the store, leaves the
    // group buttons alone.
    ids_data->setDataObject(QStringLiteral("dw_outlookbar_data"));
    setDataObject(QStringLiteral("dw_outlookbar_view"));
    ii_groupsontop = 1;
    is_currentgroup = QString(QLatin1String(""));
    // The new view has the definition's layout, the large icons: the bar
    // believes so too, and lays it out for its width as a resize does, so
    // that the look kept in the registry is applied anew to the first row.
    ib_largeicons = true;
    // An empty state counts as raised in mouseMoveScript until a change of row sets it to 6.
    is_pictureborder.clear();
    resizeScript();
}

// The number of distinct groups, the store's f_groupcount on a row.
long uo_outlookbar::groupCount(long row) const
{
    return rt::toLong(ids_data->evaluate(QStringLiteral("f_GroupCount"), row));
}

// ---- painting -------------------------------------------------------------------

int uo_outlookbar::of_paint()
{
    // Drawing is off from here to the end, so the bar is not seen half built. There is no early
    // return on the way, since drawing has to be switched on again even when the store is empty.
    setRedraw(false);
    // of_rebuild_icons only appends, so without this the icons of the group shown before would
    // stay above the new ones.
    reset();
    const int li_result = of_rebuild_groups();
    if (li_result > 0)
        of_rebuild_icons();
    // The first icon becomes the current row at once, so the look kept in
    // the registry applies without waiting for the pointer.
    if (rowCount() > 0 && getRow() < 1)
        setRow(1);
    setRedraw(true);
    return li_result;
}

int uo_outlookbar::of_rebuild_groups()
{
    if (ids_data->rowCount() < 1)
        return -1;
    // The filter below compares neighbouring rows, so the rows of a group must stand together
    // first.
    ids_data->sort();
    // Leaves the first row of each group, so that row n is group n: sorted rows A, A, B, C, C keep
    // rows 1, 3 and 4. The first row has no row before it to differ from and is let through by its
    // number.
    ids_data->setFilter(QStringLiteral("(groupname <> groupname[-1]) OR GetRow() = 1"));
    ids_data->filter();

    const long ll_rows = ids_data->rowCount();
    const int li_groups = int(groupCount(ll_rows));
    const int t = ii_groupsontop;

    // The buttons of the last painting must go before others are created under the same names. The
    // answer is not looked at, as on a first painting there is nothing to destroy.
    for (int n = 1; n <= li_groups; ++n)
        modify(QStringLiteral("Destroy group_") + QString::number(n));

    const QString ls_width = QString::number(width() - kWidthMargin);
    for (int n = 1; n <= li_groups; ++n) {
        const bool lb_header = n <= t;
        // With 4 groups and 2 on top, the header's buttons stand at y 3 and 87 and the footer's,
        // counted from its own top, at 5 and 89.
        const int li_y = lb_header ? (n - 1) * kButtonStep + kHeaderTop : (n - t - 1) * kButtonStep + kFooterTop;
        const QString ls_mod = QStringLiteral("create text(band=") + (lb_header ? QLatin1String("header") : QLatin1String("footer"))
                               + QStringLiteral(" y=\"") + QString::number(li_y)
                               + QStringLiteral("\" alignment=\"2\" text=\"")
                               + rt::dwQuote(ids_data->getItemString(n, QStringLiteral("groupname")))
                               + QStringLiteral("\"  border=\"6\" color=\"0\" x=\"") + QString::number(kButtonX)
                               + QStringLiteral("\" height=\"") + QString::number(kButtonHeight) + QStringLiteral("\" width=\"")
                               + ls_width
                               + QStringLiteral("\"  font.face=\"MS Sans Serif\" font.height=\"-9\" name=group_")
                               + QString::number(n)
                               + QStringLiteral(" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" "
                                                "background.mode=\"2\"  background.color=\"79741120\")");
        // Any text returned is an error. It is reported when ib_debug is set, and the loop goes on
        // to the next button.
        const QString ls_err = modify(ls_mod);
        if (!ls_err.isEmpty() && ib_debug)
            rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("建立组错误：") + ls_err + QStringLiteral("\n\n") + ls_mod);
    }

    // With 4 groups and 2 on top, the header is 2 * 84 = 168 high and the footer 2 * 84 - 4 = 164.
    // When the last group is current, the footer has no buttons and its height is 0.
    setObjectProperty(QStringLiteral("DataWindow.Header.Height"), QString::number(t * kButtonStep));
    setObjectProperty(QStringLiteral("DataWindow.Footer.Height"),
                      QString::number(t < li_groups ? (li_groups - t) * kButtonStep - kFooterTrim : 0));
    // Read while the store is still filtered to one row per group; with all items back, row t
    // would be the t-th item instead of the t-th group.
    is_currentgroup = ids_data->getItemString(t, QStringLiteral("groupname"));

    // Brings every item back, for of_rebuild_icons to copy and for of_addgroupicon to search.
    ids_data->setFilter(QStringLiteral(""));
    ids_data->filter();
    return 1;
}

void uo_outlookbar::of_rebuild_icons()
{
    const long ll_rows = ids_data->rowCount();
    // Relies on of_rebuild_groups having set the current group's name and sorted the store:
    // copying starts at the group's first row and stops at the first row of another group.
    long ll_row = ids_data->find(QStringLiteral("groupname = ") + rt::dw::quoteString(is_currentgroup), 1, ll_rows);
    if (ll_row < 1)
        return;
    for (; ll_row <= ll_rows; ++ll_row) {
        if (ids_data->getItemString(ll_row, QStringLiteral("groupname")) != is_currentgroup)
            break;
        if (rt::isNull(ids_data->getItem(ll_row, QStringLiteral("bitmapname"))))
            continue;   // a group-only row
        const long ll_new = insertRow(0);
        // The values are copied as variants rather than as text, so a null object name or type is
        // still null when the icon is clicked.
        setItem(ll_new, QStringLiteral("BitmapName"), ids_data->getItem(ll_row, QStringLiteral("BitmapName")));
        setItem(ll_new, QStringLiteral("IconText"), ids_data->getItem(ll_row, QStringLiteral("IconText")));
        setItem(ll_new, QStringLiteral("IconID"), ids_data->getItem(ll_row, QStringLiteral("IconID")));
        setItem(ll_new, QStringLiteral("ObjectName"), ids_data->getItem(ll_row, QStringLiteral("ObjectName")));
        setItem(ll_new, QStringLiteral("ObjectType"), ids_data->getItem(ll_row, QStringLiteral("ObjectType")));
        setItem(ll_new, QStringLiteral("PostOrTrigger"), ids_data->getItem(ll_row, QStringLiteral("PostOrTrigger")));
        setItem(ll_new, QStringLiteral("parm"), ids_data->getItem(ll_row, QStringLiteral("parm")));
        setItem(ll_new, QStringLiteral("dwname"), ids_data->getItem(ll_row, QStringLiteral("dwname")));
    }
}

// ---- icon size, colours, resizing --------------------------------------------------

// X of an object centred in the bar: Width / 2 - its width / 2.
void uo_outlookbar::centre(const QString &object)
{
    const long ll_width = rt::toLong(getObjectProperty(object + QStringLiteral(".Width")));
    // In a bar 462 wide, a picture of 146 goes to 231 - 73 = 158. An odd width gives a half, which
    // is why this is not whole-number arithmetic.
    const double ld_x = width() * 0.5 - ll_width * 0.5;
    setObjectProperty(object + QStringLiteral(".X"), rt::toString(ld_x));
}

void uo_outlookbar::of_largeicons()
{
    // rowFocusChangedScript calls this on each change of row, so the early return spares a new
    // layout and a registry write every time.
    if (ib_largeicons)
        return;
    // Set before fitCaption, which reads the flag to choose the caption's left edge and least
    // width.
    ib_largeicons = true;
    setRedraw(false);
    setObjectProperty(QStringLiteral("f_bitmap.Width"), QStringLiteral("146"));
    setObjectProperty(QStringLiteral("f_bitmap.Height"), QStringLiteral("128"));
    // centre reads the object's width back from the view, so it has to follow the line that sets
    // the width; the caption below is handled in the same order.
    centre(QStringLiteral("f_bitmap"));
    setObjectProperty(QStringLiteral("icontext.Height"), QStringLiteral("96"));
    fitCaption();
    centre(QStringLiteral("icontext"));
    setObjectProperty(QStringLiteral("icontext.Y"), QStringLiteral("152"));
    setObjectProperty(QStringLiteral("icontext.Alignment"), QStringLiteral("2"));
    // The caption reaches down to 152 + 96 = 248, which fits the row height of 256.
    setObjectProperty(QStringLiteral("DataWindow.Detail.Height"), QStringLiteral("256"));
    rt::registrySet(QString::fromLatin1(outlookbar::kIconsKey), QString(), rt::RegString, QStringLiteral("max"));
    setRedraw(true);
}

void uo_outlookbar::of_smallicons()
{
    if (!ib_largeicons)
        return;
    ib_largeicons = false;
    setRedraw(false);
    setObjectProperty(QStringLiteral("f_bitmap.Width"), QStringLiteral("73"));
    setObjectProperty(QStringLiteral("f_bitmap.Height"), QStringLiteral("64"));
    // Small icons stay at the left and are not centred: the picture covers 25 to 98 and the
    // caption starts at 115, the same offset fitCaption uses for its width.
    setObjectProperty(QStringLiteral("f_bitmap.X"), QStringLiteral("25"));
    setObjectProperty(QStringLiteral("icontext.Height"), QStringLiteral("57"));
    setObjectProperty(QStringLiteral("icontext.X"), QStringLiteral("115"));
    fitCaption();
    // Takes the picture's own Y, so that the caption stands beside the picture.
    setObjectProperty(QStringLiteral("icontext.Y"), getObjectProperty(QStringLiteral("f_bitmap.Y")));
    setObjectProperty(QStringLiteral("icontext.Alignment"), QStringLiteral("0"));
    setObjectProperty(QStringLiteral("DataWindow.Detail.Height"), QStringLiteral("100"));
    rt::registrySet(QString::fromLatin1(outlookbar::kIconsKey), QString(), rt::RegString, QStringLiteral("min"));
    setRedraw(true);
}

void uo_outlookbar::of_setcolor(const QString &ls_arg, long ll_color)
{
    // Changes the view only; the registry is not written here.
    if (!ls_arg.isNull() && rt::lower(ls_arg) == QLatin1String("back"))
        setObjectProperty(QStringLiteral("DataWindow.Color"), QString::number(ll_color));
    else
        setObjectProperty(QStringLiteral("icontext.Color"), QString::number(ll_color));
}

void uo_outlookbar::rowFocusChangedScript()
{
    // A newly current icon starts out raised, so a pressed look does not pass from one icon to the
    // next.
    is_pictureborder = QStringLiteral("6");
    quint32 ll_color = 0;
    // An answer other than 1 means no value was read, and the colour in use stays.
    if (rt::registryGet(QString::fromLatin1(outlookbar::kBackColorKey), QString(), ll_color) == 1)
        of_setcolor(QStringLiteral("back"), long(ll_color));
    if (rt::registryGet(QString::fromLatin1(outlookbar::kTextColorKey), QString(), ll_color) == 1)
        of_setcolor(QStringLiteral("text"), long(ll_color));
    QString ls_ico;
    if (rt::registryGet(QString::fromLatin1(outlookbar::kIconsKey), QString(), ls_ico) == 1) {
        // Case and outer spaces do not matter, and any text other than "min" means large icons.
        if (rt::trim(rt::lower(ls_ico)) == QLatin1String("min"))
            of_smallicons();
        else
            of_largeicons();
    }
}

// The caption takes the bar's width beside (small icons) or under (large
// icons) its picture, so that a caption such as 分班结果分析 is neither cut
// nor broken onto a second line.
void uo_outlookbar::fitCaption()
{
    const long ll_x = ib_largeicons ? 20 : 115;
    // In a bar 462 wide the caption gets 422 for large icons and 327 for small ones. The lower
    // limits take over when the bar is narrower than 333 or 235.
    const long ll_w = qMax<long>(ib_largeicons ? 293 : 100, width() - ll_x - 20);
    setObjectProperty(QStringLiteral("icontext.Width"), QString::number(ll_w));
}

void uo_outlookbar::resizeScript()
{
    // Comes before the centring, which needs the caption's new width. With small icons the left
    // edges are fixed, so only this width follows the bar.
    fitCaption();
    if (ib_largeicons) {
        centre(QStringLiteral("f_bitmap"));
        centre(QStringLiteral("icontext"));
    }
    // Both scroll arrows keep 100 from the right edge: X is 362 in a bar 462 wide.
    setObjectProperty(QStringLiteral("st_up.X"), QString::number(width() - 100));
    setObjectProperty(QStringLiteral("st_down.X"), getObjectProperty(QStringLiteral("st_up.X")));
    const long ll_rows = ids_data->rowCount();
    if (ll_rows > 1) {
        const long n = groupCount(ll_rows);
        // Uses the same width as of_rebuild_groups, so a resized button matches one newly created.
        for (long i = 1; i <= n; ++i)
            modify(QStringLiteral("group_") + QString::number(i) + QStringLiteral(".Width = ")
                   + QString::number(width() - kWidthMargin));
    }
}

// ---- the pointer -------------------------------------------------------------------

void uo_outlookbar::setPictureBorder(const QString &value)
{
    setObjectProperty(QStringLiteral("f_bitmap.Border"), value);
}

void uo_outlookbar::clickedScript(long row)
{
    // The text is the object's name, a tab and a row number. It is lower-cased because all the
    // comparisons below use lower-case names.
    const QString ls_object = rt::lower(getObjectAtPointer());
    if (isIcon(ls_object)) {
        // Remembered so that mouseMoveScript keeps drawing the icon pressed and lButtonUpScript
        // knows there is a press to undo.
        is_pictureborder = QStringLiteral("5");
        setPictureBorder(kPressed);
        rt::Args args{QVariant::fromValue<qlonglong>(row),
                      wholeNumber(getItem(row, QStringLiteral("IconID"))),
                      getItem(row, QStringLiteral("ObjectName")),
                      getItem(row, QStringLiteral("ObjectType")),
                      getItem(row, QStringLiteral("PostOrTrigger")),
                      getItem(row, QStringLiteral("parm")),
                      getItem(row, QStringLiteral("dwname"))};
        // Must stay the last step of this branch: the handler may close what holds the bar, so no
        // member may be touched after it.
        fireEvent(QStringLiteral("ue_itemclicked"), args);
    } else if (ls_object.left(5) == QLatin1String("st_up")) {
        setObjectProperty(QStringLiteral("st_up.Border"), QStringLiteral("5"));
        // The view scrolls from the current row, which may be out of sight, so the first visible
        // row is made current first: with row 4 at the top, row 3 comes into view.
        setRow(rt::toLong(describe(QStringLiteral("DataWindow.FirstRowOnPage"))));
        scrollPriorRow();
        setObjectProperty(QStringLiteral("st_up.Border"), QStringLiteral("6"));
    } else if (ls_object.left(7) == QLatin1String("st_down")) {
        setObjectProperty(QStringLiteral("st_down.Border"), QStringLiteral("5"));
        // The same at the lower edge: with row 9 as the last visible one, the step leads to row
        // 10.
        setRow(rt::toLong(describe(QStringLiteral("DataWindow.LastRowOnPage"))));
        scrollNextRow();
        setObjectProperty(QStringLiteral("st_down.Border"), QStringLiteral("6"));
    } else if (ls_object.left(6) == QLatin1String("group_")) {
        const int li_tab = ls_object.indexOf(QLatin1Char('\t'));
        // For "group_12", a tab and a row, the tab is at 8, so two characters from position 6 give
        // 12. Without a tab, -1 takes the rest of the text.
        const int li_group = int(rt::toLong(ls_object.mid(6, li_tab < 0 ? -1 : li_tab - 6)));
        if (li_group != ii_groupsontop) {
            // Set before painting, because of_rebuild_groups splits the buttons between header and
            // footer by this number and takes the current group from it.
            ii_groupsontop = li_group;
            of_paint();
        }
    }
}

void uo_outlookbar::mouseMoveScript()
{
    const QString ls_object = rt::lower(getObjectAtPointer());
    if (isIcon(ls_object)) {
        const int li_tab = ls_object.indexOf(QLatin1Char('\t'));
        // The icon under the pointer becomes the current row, the one row the border expression
        // marks. This precedes reading the border state, since a change of row sets that state
        // back to raised.
        setRow(rt::toLong(ls_object.mid(li_tab + 1)));
        // Before the first change of the current row the border state is
        // still empty: the icon then shows raised.
        const QString ls_border = is_pictureborder.isEmpty() ? QStringLiteral("6") : is_pictureborder;
        setPictureBorder(QStringLiteral("0\tIF (CurrentRow() = GetRow(), ") + ls_border + QStringLiteral(", 0)"));
    } else {
        // A plain value without an expression takes the border off all icons. The remembered state
        // is kept, so a pressed icon looks pressed again when the pointer returns to it.
        setPictureBorder(QStringLiteral("0"));
    }
}

void uo_outlookbar::lButtonUpScript()
{
    // Without a press to undo, the border is left to mouseMoveScript.
    if (isIcon(rt::lower(getObjectAtPointer())) && is_pictureborder == QLatin1String("5")) {
        is_pictureborder = QStringLiteral("6");
        setPictureBorder(kRaised);
    }
}

void uo_outlookbar::rButtonDownScript(const rt::Args &a)
{
    const rt::DWObject dwo = a.value(3).value<rt::DWObject>();
    const QString ls_name = dwo.Name.toLower();
    // The name comes from the object itself and carries no tab or row, so it is compared whole
    // instead of through isIcon.
    if (ls_name == QLatin1String("f_bitmap") || ls_name == QLatin1String("icontext")) {
        const long row = long(a.value(2).toLongLong());
        // Hands on the four arguments received and adds the icon id as a fifth.
        rt::Args args{a.value(0), a.value(1), a.value(2), a.value(3), wholeNumber(getItem(row, QStringLiteral("IconID")))};
        fireEvent(QStringLiteral("ue_rbuttondown_icon"), args);
        // The event's own script has already opened the menu; going on would open it a second
        // time.
        return;
    }
    popupMenu();
}

// Pops up the menu's entries at the pointer in the window holding the bar.
void uo_outlookbar::popupMenu()
{
    if (!im_popupmenu)
        return;
    auto *lw_parent = qobject_cast<rt::Window *>(parentObject());
    // When the bar's parent object is not itself a window, the window is taken from the control
    // instead.
    if (!lw_parent)
        lw_parent = control() ? control()->parentWindow() : nullptr;
    if (lw_parent)
        im_popupmenu->setParentWindow(lw_parent);
    rt::MenuItem *m_outlook = im_popupmenu->item(QStringLiteral("m_outlook"));
    // The position is the pointer's within that window, or 0, 0 when no window was found.
    if (m_outlook)
        m_outlook->popMenu(lw_parent ? lw_parent->pointerX() : 0, lw_parent ? lw_parent->pointerY() : 0);
}
