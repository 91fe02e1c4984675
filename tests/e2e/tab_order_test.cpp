// The Tab key in every window of the program, opened as the program opens
// it: from the first field, Tab visits each enabled, visible control that
// takes the focus once (all cells of a grid are one stop), in reading order
// (top to bottom, left to right along a line), and comes back to the first.
// Where the system fixes another order for a window, that order holds; the
// few controls it keeps out of the Tab key's way are left out.
#include "tests/e2e/every_window.h"

#include "runtime/testing/keys.h"
#include "runtime/ui/dragobject.h"
#include "runtime/ui/tab.h"

#include <QApplication>
#include <QMap>
#include <QRect>

#include <algorithm>

namespace {

// Windows whose tab order the system states, differing from reading order.
const QMap<QString, QStringList> &givenOrders()
{
    static const QMap<QString, QStringList> m{
        {QStringLiteral("w_replace"),
         {QStringLiteral("ddlb_1"), QStringLiteral("ddlb_2"), QStringLiteral("ddlb_3"), QStringLiteral("ddlb_4"),
          QStringLiteral("pb_find"), QStringLiteral("pb_replace"), QStringLiteral("pb_replaceall"), QStringLiteral("pb_cancel")}},
        {QStringLiteral("w_zoom"), {QStringLiteral("cb_ok"), QStringLiteral("cb_cancel"), QStringLiteral("sle_custom")}},
        {QStringLiteral("w_rowheight"),
         {QStringLiteral("cb_ok"), QStringLiteral("em_1"), QStringLiteral("cb_cancel"), QStringLiteral("em_2"), QStringLiteral("em_3")}},
        {QStringLiteral("w_code_brow"),
         {QStringLiteral("dw_1"), QStringLiteral("dw_2"), QStringLiteral("cb_add"), QStringLiteral("cb_insert"),
          QStringLiteral("cb_modify"), QStringLiteral("cb_delete"), QStringLiteral("cb_close")}},
        {QStringLiteral("w_graph_type"), {QStringLiteral("cb_ok"), QStringLiteral("cb_cancel"), QStringLiteral("mle_1")}},
        {QStringLiteral("w_code_add"), {QStringLiteral("sle_1"), QStringLiteral("cb_yes"), QStringLiteral("cb_cancel")}},
        {QStringLiteral("w_goto_line"), {QStringLiteral("em_1"), QStringLiteral("pb_ok"), QStringLiteral("pb_cancel")}},
        {QStringLiteral("w_text"), {QStringLiteral("mle_1"), QStringLiteral("pb_ok"), QStringLiteral("pb_cancel")}},
        {QStringLiteral("w_graph_spacing"), {QStringLiteral("em_spacing"), QStringLiteral("cb_2"), QStringLiteral("cb_1")}},
        // Three columns side by side, each read top to bottom.
        {QStringLiteral("w_graph_color"),
         {QStringLiteral("sle_red"), QStringLiteral("sle_green"), QStringLiteral("sle_blue"),
          QStringLiteral("rb_series_foreground"), QStringLiteral("rb_series_background"), QStringLiteral("rb_graph_background"),
          QStringLiteral("rb_graph_textcolor"), QStringLiteral("cb_2"), QStringLiteral("cb_1"), QStringLiteral("em_series")}},
        {QStringLiteral("w_change_password"),
         {QStringLiteral("sle_1"), QStringLiteral("sle_2"), QStringLiteral("sle_3"), QStringLiteral("sle_username"),
          QStringLiteral("cb_ok"), QStringLiteral("cb_cancel")}},
    };
    return m;
}

// Controls the system keeps out of the tab order: reached by the mouse or
// an access key only.
const QMap<QString, QStringList> &outOfTab()
{
    static const QMap<QString, QStringList> m{
        {QStringLiteral("w_replace"), {QStringLiteral("cbx_1"), QStringLiteral("cbx_2")}},
        {QStringLiteral("w_zoom"),
         {QStringLiteral("rb_300"), QStringLiteral("rb_200"), QStringLiteral("rb_100"), QStringLiteral("rb_65"),
          QStringLiteral("rb_30"), QStringLiteral("rb_custom")}},
        {QStringLiteral("w_rowheight"), {QStringLiteral("cbx_1")}},
        {QStringLiteral("w_goto_line"), {QStringLiteral("vsb_1")}},
    };
    return m;
}

void collect(const rt::Container *c, QList<rt::DragObject *> &out)
{
    for (rt::DragObject *d : c->controls()) {
        out << d;
        if (auto *inner = dynamic_cast<const rt::Container *>(d))
            collect(inner, out);
    }
}

// The control that holds a widget (the innermost one).
rt::DragObject *controlOf(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *d = qobject_cast<rt::DragObject *>(w->property("rtObject").value<QObject *>()))
            return d;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

QString nameOf(rt::DragObject *d) { return d ? d->instanceName() : QStringLiteral("(nothing)"); }

struct Stop {
    rt::DragObject *d;
    QRect r;
};

// Reading order: lines from top to bottom, left to right along a line. A
// control whose top lies within half the height of the line's first control
// (at least 8 pixels) below that control's top is on its line.
QList<rt::DragObject *> readingOrder(QList<Stop> l)
{
    std::stable_sort(l.begin(), l.end(), [](const Stop &a, const Stop &b) { return a.r.top() < b.r.top(); });
    QList<rt::DragObject *> order;
    for (int i = 0; i < l.size();) {
        const int tolerance = std::max(8, std::min(l[i].r.height(), 40) / 2);
        int j = i + 1;
        while (j < l.size() && l[j].r.top() - l[i].r.top() <= tolerance)
            ++j;
        QList<Stop> line = l.mid(i, j - i);
        std::stable_sort(line.begin(), line.end(), [](const Stop &a, const Stop &b) { return a.r.left() < b.r.left(); });
        for (const Stop &s : line)
            order << s.d;
        i = j;
    }
    return order;
}

// The stops Tab must make, in reading order; the fields of a tab control's
// page follow its tab, in their own reading order.
QList<rt::DragObject *> stops(const QString &cls, rt::Window *w)
{
    QList<rt::DragObject *> all;
    collect(w, all);
    QWidget *top = w->widget();
    const QStringList out = outOfTab().value(cls);
    QList<rt::Tab *> tabs;
    for (rt::DragObject *d : all)
        if (auto *t = qobject_cast<rt::Tab *>(d);
            t && t->widget() && t->takesFocus() && t->widget()->isVisibleTo(top) && t->widget()->isEnabled())
            tabs << t;
    QList<Stop> outer;
    QMap<rt::Tab *, QList<Stop>> inner;
    for (rt::DragObject *d : all) {
        QWidget *x = d->widget();
        if (!x || !d->takesFocus() || !x->isVisibleTo(top) || !x->isEnabled() || out.contains(d->instanceName()))
            continue;
        const Stop s{d, QRect(x->mapTo(top, QPoint(0, 0)), x->size())};
        rt::Tab *in = nullptr;
        for (rt::Tab *t : tabs)
            if (t != d && t->widget()->isAncestorOf(x))
                in = t;
        if (in)
            inner[in] << s;
        else
            outer << s;
    }
    QList<rt::DragObject *> order;
    for (rt::DragObject *d : readingOrder(outer)) {
        order << d;
        if (auto *t = qobject_cast<rt::Tab *>(d))
            order << readingOrder(inner.value(t));
    }
    const QStringList given = givenOrders().value(cls);
    if (!given.isEmpty()) {
        QList<rt::DragObject *> byGiven;
        for (const QString &n : given)
            for (rt::DragObject *d : order)
                if (d->instanceName() == n)
                    byGiven << d;
        for (rt::DragObject *d : order)
            if (!byGiven.contains(d))
                byGiven << d;   // unnamed there: shows up as a difference
        order = byGiven;
    }
    return order;
}

// Tab from the first stop until the focus is back there: the controls the
// focus passed, each once in a row.
QList<rt::DragObject *> walk(rt::Window *w, rt::DragObject *first, qsizetype stops, int limit)
{
    QList<rt::DragObject *> seen;
    first->setFocus();
    QApplication::processEvents();
    seen << controlOf(QApplication::focusWidget());
    for (int i = 0; i < limit; ++i) {
        rt::test::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
        if (!w->isOpen())
            break;
        rt::DragObject *now = controlOf(QApplication::focusWidget());
        if (now == seen.last()) {
            // In a window of one field, Tab that stays on it has wrapped.
            if (stops == 1) {
                seen << now;
                break;
            }
            continue;
        }
        const bool again = seen.contains(now);
        seen << now;
        if (again)
            break;   // back at the first one, or caught in a loop
    }
    return seen;
}

QString names(const QList<rt::DragObject *> &l)
{
    QStringList n;
    for (rt::DragObject *d : l)
        n << nameOf(d);
    return n.join(QStringLiteral(", "));
}

} // namespace

TEST(TabOrder, TabVisitsEveryFieldOfEveryWindowInReadingOrderAndWraps)
{
    e2e::EveryWindow program;
    QStringList wrong;
    int walked = 0;
    const QStringList unseen = program.forEach([&](const QString &cls, rt::Window *w) {
        const QList<rt::DragObject *> expected = stops(cls, w);
        if (expected.isEmpty())
            return;
        ++walked;
        QList<rt::DragObject *> want = expected;
        want << expected.first();
        const QList<rt::DragObject *> got = walk(w, expected.first(), expected.size(), 2000);
        const QString what = QStringLiteral("%1: Tab goes %2; reading order is %3").arg(cls, names(got), names(want));
        if (got != want)
            wrong << what;
    });
    EXPECT_GT(walked, 20) << "not seen: " << unseen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}
