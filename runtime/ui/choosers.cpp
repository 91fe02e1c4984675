/*
 * Runs the font and colour choosers modally and converts between the caller's longs and Qt's fonts
 * and colours. While test::active() holds, no dialog appears: the request is recorded and a
 * prepared answer is used, or a cancel when there is none. Otherwise a Qt dialog opens over an
 * owner window found from a handle or by walking up an object's parents. The caller gets a choice
 * only after OK; on cancel the font fields are cleared, while the colours stay as they were.
 */
#include "runtime/ui/choosers.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/dragobject.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/font.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rt {

namespace {

constexpr long DefaultFontFlags = 131395;

// Leaves rgbcolors, flags and hwndparent alone, so these survive a cancel.
void clearFont(FontChoice &f)
{
    f.facename.clear();
    f.height = 0;
    f.weight = 0;
    f.italic = false;
    f.underline = false;
    f.strikeout = false;
    f.fonttype = 0;
}

// A handle that does not lead to a window falls back to the active window. The result may be null,
// which gives a dialog without a parent.
QWidget *ownerWidget(long hwnd)
{
    if (auto *w = qobject_cast<Window *>(objectFromHandle(hwnd)))
        return w->widget();
    Window *a = activeWindow();
    return a ? a->widget() : nullptr;
}

// The first open window of type Main in the order of openWindows(), else the active window, which
// may be null.
Window *mainWindow()
{
    const QList<Window *> l = openWindows();
    for (Window *w : l)
        if (w->windowType() == WindowType::Main)
            return w;
    return activeWindow();
}

// The colour goes through resolveColor, so a system colour shows as the palette has it now.
void paintSwatch(QPushButton *b, long colour)
{
    QPixmap p(24, 14);
    p.fill(resolveColor(colour));
    b->setIcon(QIcon(p));
}

} // namespace

bool chooseFont(FontChoice &f)
{
    // The default is stored in f itself, so the caller finds it there after the call, even after a
    // cancel.
    if (f.flags == 0)
        f.flags = DefaultFontFlags;
    // Only the magnitude counts: -12 and 12 both mean 12 points, and 0 means 9.
    const int points = f.height == 0 ? 9 : int(qAbs(f.height));
    // Kept apart because f.facename is overwritten, while systemFontFace needs the face the caller
    // came with.
    const QString initialFace = f.facename;
    if (test::active()) {
        test::ChooserRecord r;
        r.kind = QStringLiteral("font");
        r.initial = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                        .arg(f.facename)
                        .arg(points)
                        .arg(f.weight)
                        .arg(f.italic ? 1 : 0)
                        .arg(f.underline ? 1 : 0)
                        .arg(f.strikeout ? 1 : 0)
                        .arg(f.rgbcolors);
        test::FontAnswer a;
        // Without a prepared answer the chooser counts as cancelled; in strict mode it is reported
        // as a failure too.
        if (!test::takeFontAnswer(a)) {
            a.ok = false;
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected font chooser (%1)").arg(r.initial));
        }
        r.ok = a.ok;
        test::recordChooser(r);
        if (!a.ok) {
            clearFont(f);
            return false;
        }
        f.facename = systemFontFace(a.faceName, initialFace);
        f.height = -qAbs(a.points);
        f.weight = a.weight;
        f.italic = a.italic;
        f.underline = a.underline;
        f.strikeout = a.strikeout;
        f.rgbcolors = a.color;
        return true;
    }

    QDialog dlg(ownerWidget(f.hwndparent));
    dlg.setWindowTitle(QFontDialog::tr("Select Font"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *fonts = new QFontDialog(&dlg);
    // A QFontDialog is a top-level window by default; as a plain widget it can sit in the layout
    // of dlg.
    fonts->setWindowFlags(Qt::Widget);
    // Its own buttons are left out, since the box at the bottom serves the font and the colour
    // together.
    fonts->setOption(QFontDialog::NoButtons, true);
    fonts->setOption(QFontDialog::ScalableFonts, true);
    // The size goes in negative because mapFont reads a positive height as units, not points. A
    // weight of 0 or less becomes 400.
    QFont initial = mapFont(f.facename, -points, f.weight > 0 ? int(f.weight) : 400, f.italic, f.underline, f.strikeout);
    fonts->setCurrentFont(initial);
    layout->addWidget(fonts);
    // The font part is a dialog of its own: Esc and Enter in it end the
    // whole chooser, not that part alone.
    QObject::connect(fonts, &QDialog::rejected, &dlg, &QDialog::reject);
    QObject::connect(fonts, &QDialog::accepted, &dlg, &QDialog::accept);
    // A working copy: f.rgbcolors changes only after OK, so cancelling drops a colour picked
    // meanwhile.
    long colour = f.rgbcolors;
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("颜色：")));
    auto *colourButton = new QPushButton;
    paintSwatch(colourButton, colour);
    // Capturing locals by reference works because exec() below returns before they go out of
    // scope.
    QObject::connect(colourButton, &QPushButton::clicked, &dlg, [&] {
        const QColor c = QColorDialog::getColor(resolveColor(colour), &dlg);
        // getColor returns an invalid colour when it is cancelled; the old one then stays.
        if (c.isValid()) {
            colour = colorToLong(c);
            paintSwatch(colourButton, colour);
        }
    });
    row->addWidget(colourButton);
    row->addStretch();
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) {
        clearFont(f);
        return false;
    }
    const QFont chosen = fonts->currentFont();
    f.facename = systemFontFace(chosen.family(), initialFace);
    f.height = -(chosen.pointSize() > 0 ? chosen.pointSize() : qRound(chosen.pointSizeF()));
    f.weight = chosen.weight();
    f.italic = chosen.italic();
    f.underline = chosen.underline();
    f.strikeout = chosen.strikeOut();
    f.rgbcolors = colour;
    return true;
}

Window *windowOf(Object *o)
{
    for (QObject *p = o; p; p = p->parent()) {
        if (auto *w = qobject_cast<Window *>(p))
            return w;
        // A menu item or control with no parent window does not end the search; the walk goes on
        // to its own parent.
        if (auto *m = qobject_cast<MenuItem *>(p)) {
            if (Window *w = m->parentWindow())
                return w;
        }
        if (auto *c = qobject_cast<DragObject *>(p)) {
            if (Window *w = c->parentWindow())
                return w;
        }
    }
    return nullptr;
}

bool chooseColor(long &colour, long *custom, Object *owner)
{
    Window *ownerWindow = owner ? windowOf(owner) : nullptr;
    // Also reached when an owner is given but belongs to no window.
    if (!ownerWindow)
        ownerWindow = mainWindow();
    QWidget *parent = ownerWindow ? ownerWindow->widget() : nullptr;
    if (test::active()) {
        test::ChooserRecord r;
        r.kind = QStringLiteral("color");
        r.initial = QString::number(colour);
        test::ColorAnswer a;
        if (!test::takeColorAnswer(a)) {
            a.ok = false;
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected colour chooser (%1)").arg(colour));
        }
        r.ok = a.ok;
        r.owner = ownerWindow;
        test::recordChooser(r);
        // A prepared answer sets the colour only; custom is not touched on this path.
        if (a.ok)
            colour = a.color;
        return a.ok;
    }
    // Qt keeps the custom colours for the whole application, so all 16 are set each time, or those
    // of an earlier call would show. A custom that is not null must hold 16 longs.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, resolveColor(custom ? custom[i] : 0));
    QColorDialog dlg(resolveColor(colour), parent);
    dlg.setOption(QColorDialog::DontUseNativeDialog, true);
    // Blocks the owner's window only; without an owner the whole application is blocked.
    dlg.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dlg.exec() != QDialog::Accepted || !dlg.selectedColor().isValid())
        return false;
    colour = colorToLong(dlg.selectedColor());
    if (custom)
        for (int i = 0; i < 16; ++i)
            custom[i] = colorToLong(QColorDialog::customColor(i));
    return true;
}

} // namespace rt
