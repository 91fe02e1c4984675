/*
 * Builds a live DataWindow control from a definition, fills it with predictable rows and turns an
 * object's name and row into a pixel rectangle. Clicks go to the centre of that rectangle, and the
 * counters scan the same kind of rectangle in an image for dark, red or exactly coloured pixels.
 * Events are checked through a string list that handlers append to as they fire.
 */
#pragma once
// Shared by the DataWindow control's tests: a grid on a window with its
// definition, where its objects are painted, and the pixels and events seen.
#include "runtime/dw/control/datawindowcontrol.h"

#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/painter.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/ui/color.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/images.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using rt::DataWindowControl;
using rt::DWObject;

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace dwctest {

struct Grid {
    DataWindowControl dw;
    // The syntax is read as UTF-8. A definition that fails to load is reported with its error
    // text, but construction goes on, because gtest's fatal assertions cannot be used in a
    // constructor.
    explicit Grid(const char *syntax = rt::dw::testdefs::kGrid, int width = 3200, int height = 800)
    {
        // Set before the control is sized, so that the unit and pixel figures below hold whatever
        // the screen's own DPI.
        rt::test::setLogicalDpi(96);
        QString err;
        EXPECT_EQ(dw.create(QString::fromUtf8(syntax), &err), 1) << err.toStdString();
        dw.setInstanceName(QStringLiteral("dw_1"));
        dw.resize(width, height);   // 3200 x 800 units = 700 x 200 px
        dw.widget()->show();
    }
    long add(const QString &code, const QString &name, int sex, double score = 0)
    {
        // Row 0 appends, and the items are then set by the row number returned.
        const long r = dw.insertRow(0);
        dw.setItem(r, "code", code);
        dw.setItem(r, "name", name);
        dw.setItem(r, "sex", sex);
        dw.setItem(r, "label", sex == 1 ? QStringLiteral("男") : sex == 0 ? QStringLiteral("女") : QString::number(sex));
        dw.setItem(r, "score", score);
        return r;
    }
    // Rows alternate in sex, starting with 1: rows(2) adds 001, 学生1, 男 and then 002, 学生2, 女, both
    // with score 0.
    void rows(int n)
    {
        for (int i = 1; i <= n; ++i)
            add(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i), i % 2);
    }
    QRect rect(const char *name, long row) const { return dw.objectPixelRect(QString::fromLatin1(name), row); }
    // A point of the control in units, at the centre of an object of a row.
    QPoint unitsAt(const char *name, long row) const
    {
        // The rectangle is in pixels while clickAt takes units, so the centre is converted.
        const QPoint c = rect(name, row).center();
        return QPoint(rt::pixelsToUnitsX(c.x()), rt::pixelsToUnitsY(c.y()));
    }
    void click(const char *name, long row) { rt::test::clickAt(dw.control(), unitsAt(name, row)); }
};

// Pixels darker than mid-grey: the ink of text.
inline int inkIn(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Pixels clearly red: the ink of red text.
inline int redIn(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(img.pixel(x, y));
            if (c.red() > 160 && c.green() < 110 && c.blue() < 110)
                ++n;
        }
    return n;
}

// The mask drops alpha, so 0xffff0000 matches 0x00ff0000. The colour must match exactly, so
// blended edge pixels are not counted.
inline int pixelsOf(const QImage &img, const QRect &r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                ++n;
    return n;
}

// Event arguments as text: rows as numbers, dwo by its name.
inline QString argText(const rt::Args &a)
{
    QStringList parts;
    for (const QVariant &v : a) {
        // The exact type is compared as well, since canConvert alone also accepts types that
        // merely convert.
        if (v.canConvert<DWObject>() && v.userType() == qMetaTypeId<DWObject>())
            parts << v.value<DWObject>().Name;
        else
            parts << v.toString();
    }
    return parts.join(QLatin1Char(','));
}

// Each handler keeps a reference to the log, so the log must outlive any event the control can
// still fire. All the listed events return the same answer.
inline void record(DataWindowControl &dw, QStringList &log, std::initializer_list<const char *> events, int answer = 0)
{
    for (const char *e : events) {
        const QString name = QString::fromLatin1(e);
        dw.on(name, [&log, name, answer](rt::Args &a) -> QVariant {
            log << name + QLatin1Char('(') + argText(a) + QLatin1Char(')');
            return answer;
        });
    }
}

} // namespace dwctest
