// Every window of the program, opened as the program opens it, and every
// user object in a window of its own: each label's, button's, check box's,
// radio button's and group box's text fits its box in the font it is drawn
// with, at 96 dpi on a 1024 × 768 screen. A text that does not fit is cut
// (a label wraps its last characters below its box, a button clips them).
#include "runtime/core/registry.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/userobject.h"
#include "session/test_support.h"
#include "tests/e2e/every_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

namespace {

// The text as drawn: an access key's "&" is not drawn, "&&" is one "&".
QString drawn(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int widest(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

void collect(const rt::Container *c, QList<rt::DragObject *> &out)
{
    for (rt::DragObject *d : c->controls()) {
        out << d;
        if (auto *inner = dynamic_cast<const rt::Container *>(d))
            collect(inner, out);
    }
}

// What does not fit, as "control 'text' needs n px, has m".
QStringList cutTexts(const rt::Container *c)
{
    QList<rt::DragObject *> all;
    collect(c, all);
    QStringList cut;
    auto report = [&](rt::DragObject *d, const QString &text, int need, int has) {
        if (need > has)
            cut << QStringLiteral("%1 '%2' needs %3 px, has %4").arg(d->instanceName(), text).arg(need).arg(has);
    };
    for (rt::DragObject *d : all) {
        QWidget *w = d->widget();
        if (!w)
            continue;
        if (auto *l = qobject_cast<QLabel *>(w); l && qobject_cast<rt::StaticText *>(d)) {
            const QString text = l->buddy() ? drawn(l->text()) : l->text();
            if (text.trimmed().isEmpty())
                continue;
            const QFontMetrics fm(l->font());
            const QRect box = l->contentsRect();
            // A box of one line must hold each line whole; a taller box
            // holds the text wrapped.
            if (box.height() < 2 * fm.lineSpacing() || !l->wordWrap())
                report(d, text, widest(fm, text), box.width());
            else
                report(d, text, l->heightForWidth(l->width()), l->height());
        } else if (auto *x = qobject_cast<QAbstractButton *>(w); x && (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))) {
            if (x->text().isEmpty())
                continue;
            // The text's part of the box, right of the indicator.
            QStyleOptionButton opt;
            opt.initFrom(x);
            opt.text = x->text();
            const bool radio = qobject_cast<QRadioButton *>(w);
            const QRect r = x->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, x);
            const QString text = drawn(x->text());
            report(d, text, widest(QFontMetrics(x->font()), text), r.width());
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            if (b->text().isEmpty())
                continue;
            const QString text = drawn(b->text());
            const QFontMetrics fm(b->font());
            const int frame = 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            report(d, text, widest(fm, text) + icon + frame, b->width());
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            if (!g->title().isEmpty())
                report(d, drawn(g->title()), QFontMetrics(g->font()).horizontalAdvance(drawn(g->title())) + 16, g->width());
        }
    }
    return cut;
}

} // namespace

TEST(WindowTexts, EveryTextOfEveryWindowFitsItsBox)
{
    // The windows as the program opens them, their open events run: the
    // texts they set then (captions, labels filled from the database or the
    // settings) are the ones measured.
    e2e::EveryWindow program;
    QStringList cut;
    int windows = 0;
    const QStringList unseen = program.forEach([&](const QString &name, rt::Window *w) {
        ++windows;
        for (const QString &s : cutTexts(w))
            cut << name + QStringLiteral(".") + s;
    });
    EXPECT_GT(windows, 20) << "not seen: " << unseen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

TEST(WindowTexts, EveryTextOfEveryUserObjectFitsItsBox)
{
    sessiontest::Installation inst;
    inst.connectSqlca();
    rt::test::setLogicalDpi(96);
    rt::test::setScreenSize(QSize(1024, 768));
    QApplication::setFont(QApplication::font());   // the program's default font
    QStringList cut;
    int objects = 0;
    QStringList names = rt::registeredClasses();
    names.sort();
    for (const QString &name : names) {
        if (rt::classKind(name) != rt::ClassKind::UserObject)
            continue;
        auto *host = new rt::Window;
        rt::Object *o = rt::createObject(name, host);
        ASSERT_NE(o, nullptr) << name.toStdString();
        ++objects;
        host->resize(4000, 3000);
        host->widget()->show();
        QApplication::processEvents();
        if (const auto *c = dynamic_cast<const rt::Container *>(o))
            for (const QString &s : cutTexts(c))
                cut << name + QStringLiteral(".") + s;
        delete host;
    }
    EXPECT_GT(objects, 10);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}
