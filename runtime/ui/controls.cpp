/*
 * Wraps Qt widgets as controls that scripts can drive. A constructor creates the widget, hands it
 * to setWidget and, where the control takes input, connects the Qt signals to events raised by
 * name. Setters keep the property in the object and push it to the widget, which the accessors
 * cast back from widget() and which may be null. Typing marks a line edit as changed, and the end
 * of the edit reports that change once. Radio button groups are not stored but worked out from the
 * rectangles of the group boxes whenever they are needed.
 */
#include "runtime/ui/controls.h"

#include "runtime/core/strings.h"
#include "runtime/ui/color.h"
#include "runtime/ui/composition.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/editvalidator.h"
#include "runtime/ui/images.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcutEvent>
#include <QRadioButton>

namespace rt {

// Removes the access key markers and keeps the character after each one as it is: "Save && E&xit"
// becomes "Save & Exit".
QString accessKeyText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            out += text[++i];
            continue;
        }
        // Only an "&" at the very end can still be met here, having no character to mark; it is
        // dropped, so "Tom&" gives "Tom".
        if (text[i] != QLatin1Char('&'))
            out += text[i];
    }
    return out;
}

namespace {

// Shape and shadow are chosen separately and then combined by the caller: StyleLowered gives Panel
// with Sunken, StyleBox gives Box with Plain.
QFrame::Shape frameShapeFor(BorderStyle s)
{
    return s == StyleBox || s == StyleShadowBox ? QFrame::Box : QFrame::Panel;
}

QFrame::Shadow frameShadowFor(BorderStyle s)
{
    switch (s) {
    case StyleLowered: return QFrame::Sunken;
    case StyleRaised: return QFrame::Raised;
    default: return QFrame::Plain;
    }
}

// Gives the horizontal part only; the caller must add the vertical flag, or the text loses its
// place at the top.
Qt::Alignment qtAlignment(Alignment a)
{
    switch (a) {
    case Alignment::Center: return Qt::AlignHCenter;
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

using detail::ScriptScope;

} // namespace

void detail::finishPendingEdit(Object *control, bool &pending)
{
    if (!pending)
        return;
    // Cleared before the event runs: the script may move the focus and so end the same edit again,
    // which must not raise modified twice. It also means that the flag, a member of the control,
    // is not touched after a script that may destroy the control.
    pending = false;
    raiseEvent(control, QStringLiteral("modified"));
}

// ---- StaticText ------------------------------------------------------------

StaticText::StaticText(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(l);
    applyAppearance();   // drawn in its colour also when disabled
}

QLabel *StaticText::label() const { return static_cast<QLabel *>(widget()); }

void StaticText::setText(const QString &text)
{
    m_text = text;
    applyText();
}

void StaticText::applyText()
{
    if (!label())
        return;
    // With a buddy "&" gives the access key; without one it is not shown.
    label()->setText(m_buddy ? m_text : accessKeyText(m_text));
}

// QLabel reads "&" as a marker only while it has a buddy, so the text is applied again after each
// change of buddy, from the unstripped m_text.
void StaticText::setBuddy(DragObject *buddy)
{
    m_buddy = buddy;
    if (label())
        label()->setBuddy(buddy ? buddy->widget() : nullptr);
    applyText();
}

void StaticText::setAlignment(Alignment a)
{
    m_alignment = a;
    if (label())
        label()->setAlignment(qtAlignment(a) | Qt::AlignTop);
}

void StaticText::setBorder(bool on)
{
    m_border = on;
    applyFrame();
}

void StaticText::setBorderStyle(BorderStyle s)
{
    m_borderStyle = s;
    applyFrame();
}

// The style is kept while the border is off, so turning the border on again brings back the last
// style set.
void StaticText::applyFrame()
{
    if (!label())
        return;
    if (!m_border) {
        label()->setFrameStyle(QFrame::NoFrame);
        return;
    }
    label()->setFrameShape(frameShapeFor(m_borderStyle));
    label()->setFrameShadow(frameShadowFor(m_borderStyle));
}

// ---- SingleLineEdit --------------------------------------------------------

SingleLineEdit::SingleLineEdit(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *e = new QLineEdit;
    setWidget(e);
    // Input beyond the byte limit or, without AutoHScroll, beyond the visible
    // width is refused. The validator is owned by its edit: it goes with it.
    EditValidator::install(e, [this](const QString &t) { return acceptsUserText(t); }, [this] { return m_settingByScript; });
    // Qt emits textEdited for input of the user but not for setText, so texts set by the program
    // do not reach userEdited this way.
    QObject::connect(e, &QLineEdit::textEdited, this, [this](const QString &t) { userEdited(t); });
    QObject::connect(e, &QLineEdit::editingFinished, this, [this] { finishEditing(); });
}

QLineEdit *SingleLineEdit::lineEdit() const { return static_cast<QLineEdit *>(widget()); }

QString SingleLineEdit::text() const { return lineEdit() ? lineEdit()->text() : QString(); }

void SingleLineEdit::setText(const QString &text)
{
    if (!lineEdit())
        return;
    // A text the program sets ends a composition open in the box.
    dropComposition(lineEdit());
    // While the flag is set, userEdited returns at once, and the validator can read it through its
    // second callback. The scope restores the former value, so nested scopes are fine.
    ScriptScope s(m_settingByScript);
    lineEdit()->setText(text);
    // The program's text replaces whatever the user had typed, so that change is no longer
    // reported by modified.
    m_pendingModified = false;
}

bool SingleLineEdit::acceptsUserText(const QString &text) const
{
    if (m_limit > 0 && rt::len(text) > m_limit)
        return false;
    if (!m_autoHScroll && lineEdit()) {
        const QLineEdit *e = lineEdit();
        // A password is measured by the bullets that stand for it, not by its letters: "iii"
        // counts as three bullets.
        const QString shown = m_password ? QString(text.size(), QChar(0x25CF)) : text;
        // With a contents width of 100 and no text margins the room is 94 pixels: a text 94 wide
        // is accepted, one 95 wide is refused.
        const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 6;
        // A box too narrow to have any room skips the check; otherwise it would refuse every
        // character.
        if (room > 0 && e->fontMetrics().horizontalAdvance(shown) > room)
            return false;
    }
    return true;
}

void SingleLineEdit::userEdited(const QString &)
{
    if (m_settingByScript)
        return;
    // Set before the events, so that a script asking isModified from editchanged already gets
    // true.
    m_pendingModified = true;
    // The editchanged script may destroy this control. The QPointer then turns null and the second
    // notification is skipped instead of running on a dead object.
    QPointer<SingleLineEdit> self(this);
    if (hasEvent(QStringLiteral("editchanged")))
        detail::raiseEvent(this, QStringLiteral("editchanged"));
    if (self)
        raise(Notify::Change, {});
}

void SingleLineEdit::finishEditing()
{
    detail::finishPendingEdit(this, m_pendingModified);
}

void SingleLineEdit::setPassword(bool on)
{
    m_password = on;
    if (lineEdit())
        lineEdit()->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void SingleLineEdit::setDisplayOnly(bool on)
{
    m_displayOnly = on;
    if (lineEdit())
        lineEdit()->setReadOnly(on);
}

void SingleLineEdit::setBorder(bool on)
{
    m_border = on;
    if (lineEdit())
        lineEdit()->setFrame(on);
}

void SingleLineEdit::setBorderStyle(BorderStyle s) { m_borderStyle = s; }

// Converts the 1-based start to Qt's 0-based one; a start of 0 or less counts as 1. The answer is
// the length really selected: in "hello", start 4 and length 10 select "lo" and give 2. Without a
// widget it is -1.
int SingleLineEdit::selectText(int start, int length)
{
    if (!lineEdit())
        return -1;
    lineEdit()->setSelection(qMax(0, start - 1), length);
    return int(lineEdit()->selectedText().size());
}

QString SingleLineEdit::selectedText() const { return lineEdit() ? lineEdit()->selectedText() : QString(); }

// ---- CommandButton / PictureButton -----------------------------------------

namespace {
// Sees the shortcut event before the button does. The button is both the watched object and the
// parent, so m_button is valid for as long as the filter lives.
class AccessKeyPress : public QObject {
public:
    explicit AccessKeyPress(QPushButton *b) : QObject(b), m_button(b) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Shortcut)
            return false;
        auto *s = static_cast<QShortcutEvent *>(e);
        // An access key shared by several widgets, or a button that cannot be pressed, is left to
        // Qt's own handling.
        if (s->isAmbiguous() || !m_button->isEnabled() || !m_button->isVisible())
            return false;
        m_button->click();
        // Stops the event here; passed on, it would make the button press itself a second time.
        return true;
    }

private:
    QPushButton *m_button;
};
} // namespace

CommandButton::CommandButton(Object *parent, const QString &name) : CommandButton(parent, name, false) {}

// The unnamed bool only tells this overload from the public one; its value changes nothing.
// PictureButton comes through here too and gets the same button, filter and clicked connection.
CommandButton::CommandButton(Object *parent, const QString &name, bool) : DragObject(parent, name)
{
    auto *b = new QPushButton;
    // In a dialog Qt makes an auto-default button the default one as it gets the focus; with this
    // off, setDefault alone decides.
    b->setAutoDefault(false);
    // The access key presses the button at once, the focus staying where
    // it is (not after the pressed look of a moment).
    b->installEventFilter(new AccessKeyPress(b));
    setWidget(b);
    QObject::connect(b, &QPushButton::clicked, this, [this] {
        detail::raiseEvent(this, QStringLiteral("clicked"));
    });
}

QPushButton *CommandButton::button() const { return static_cast<QPushButton *>(widget()); }

void CommandButton::setText(const QString &text)
{
    m_text = text;
    applyText();
}

void CommandButton::applyText()
{
    if (button())
        button()->setText(m_text);
}

void CommandButton::setDefault(bool on)
{
    m_default = on;
    if (button())
        button()->setDefault(on);
}

// True means that the click was made, not that a script handled it. The clicked event comes from
// the connection made in the constructor, the same path as a mouse click.
bool CommandButton::press()
{
    if (!button() || !isVisible() || !isEnabled())
        return false;
    // The window is checked apart from the control's own visibility; a control without a parent
    // window is still pressed.
    Window *w = parentWindow();
    if (w && !w->isVisible())
        return false;
    button()->click();
    return true;
}

PictureButton::PictureButton(Object *parent, const QString &name) : CommandButton(parent, name, true) {}

void PictureButton::setPictureName(const QString &name)
{
    m_picture = name;
    applyPicture();
}

void PictureButton::setDisabledName(const QString &name)
{
    m_disabled = name;
    applyPicture();
}

void PictureButton::setOriginalSize(bool on)
{
    m_originalSize = on;
    applyPicture();
}

void PictureButton::setEnabled(bool on)
{
    // Must come first, as applyPicture picks the picture by asking isEnabled().
    CommandButton::setEnabled(on);
    applyPicture();
}

void PictureButton::applyPicture()
{
    if (!button())
        return;
    // The disabled picture is used only when one is named; otherwise a disabled button keeps its
    // normal picture.
    const QString name = (!isEnabled() && !m_disabled.isEmpty()) ? m_disabled : m_picture;
    const QPixmap p = name.isEmpty() ? QPixmap() : loadPicture(name);
    // A picture that cannot be loaded clears the icon, so the former one does not stay on the
    // button.
    button()->setIcon(p.isNull() ? QIcon() : QIcon(p));
    // Without this Qt would fit the icon into the style's default icon size, shrinking larger
    // pictures.
    if (!p.isNull())
        button()->setIconSize(p.size());
}

// ---- Picture ---------------------------------------------------------------

namespace {
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace

Picture::Picture(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *l = new PictureLabel;
    l->setScaledContents(true);
    setWidget(l);
}

QLabel *Picture::label() const { return static_cast<QLabel *>(widget()); }

// The name is kept even if no picture is found; the lookup after applying only decides the answer,
// 1 or -1.
int Picture::setPictureName(const QString &name)
{
    m_picture = name;
    applyPicture();
    return findPicture(name).isEmpty() ? -1 : 1;
}

void Picture::setOriginalSize(bool on)
{
    m_originalSize = on;
    applyPicture();
}

void Picture::applyPicture()
{
    if (!label())
        return;
    const QPixmap p = m_picture.isEmpty() ? QPixmap() : loadPicture(m_picture);
    label()->setPixmap(p);
    label()->setScaledContents(!m_originalSize);
    // A missing picture leaves the control's size alone. The size is taken in device-independent
    // pixels: a 200 by 100 pixmap with a pixel ratio of 2 counts as 100 by 50.
    if (m_originalSize && !p.isNull()) {
        // The control takes the picture's size.
        const QSize px = p.deviceIndependentSize().toSize();
        // Control sizes are in units, not pixels, so both sides are converted.
        resize(pixelsToUnitsX(px.width()), pixelsToUnitsY(px.height()));
    }
}

void Picture::setBorder(bool on)
{
    m_border = on;
    // Applies the stored style again, which draws or removes the frame according to the new
    // m_border.
    setBorderStyle(m_borderStyle);
}

void Picture::setBorderStyle(BorderStyle s)
{
    m_borderStyle = s;
    if (!label())
        return;
    if (!m_border) {
        label()->setFrameStyle(QFrame::NoFrame);
        return;
    }
    label()->setFrameShape(frameShapeFor(s));
    label()->setFrameShadow(frameShadowFor(s));
}

// ---- CheckBox / RadioButton / GroupBox -------------------------------------

CheckBox::CheckBox(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *c = new QCheckBox;
    setWidget(c);
    // Checked is already toggled when clicked runs.
    QObject::connect(c, &QCheckBox::clicked, this, [this] {
        detail::raiseEvent(this, QStringLiteral("clicked"));
    });
}

QCheckBox *CheckBox::checkBox() const { return static_cast<QCheckBox *>(widget()); }

void CheckBox::setText(const QString &text)
{
    m_text = text;
    if (checkBox())
        checkBox()->setText(text);
}

bool CheckBox::isChecked() const { return checkBox() && checkBox()->isChecked(); }

// Qt does not emit clicked for setChecked, so no event is raised.
void CheckBox::setChecked(bool on)
{
    if (checkBox())
        checkBox()->setChecked(on);
}

RadioButton::RadioButton(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *r = new QRadioButton;
    // Qt's own exclusivity covers all radio buttons under one parent widget and knows nothing of
    // the group boxes around them; setChecked does the work instead.
    r->setAutoExclusive(false);
    setWidget(r);
    // Without auto-exclusion Qt toggles a radio button like a check box, so a click on a checked
    // one has just unchecked it when this runs.
    QObject::connect(r, &QRadioButton::clicked, this, [this] {
        // A click checks the button (a checked one stays checked) and
        // unchecks the rest of its group, then clicked runs.
        setChecked(true);
        detail::raiseEvent(this, QStringLiteral("clicked"));
    });
}

QRadioButton *RadioButton::radioButton() const { return static_cast<QRadioButton *>(widget()); }

void RadioButton::setText(const QString &text)
{
    m_text = text;
    if (radioButton())
        radioButton()->setText(text);
}

bool RadioButton::isChecked() const { return radioButton() && radioButton()->isChecked(); }

void RadioButton::setChecked(bool on)
{
    if (!radioButton())
        return;
    radioButton()->setChecked(on);
    // Unchecking touches no other button, so a group may end up with none checked.
    if (on)
        for (RadioButton *other : group())
            if (other->radioButton())
                other->radioButton()->setChecked(false);
}

namespace {
// The innermost group box of the container that holds a control's whole
// rectangle; nullptr when none does (a button only partly inside a box
// belongs to the container).
GroupBox *enclosingGroup(const QList<DragObject *> &siblings, const DragObject *c)
{
    GroupBox *best = nullptr;
    // QRect::contains answers false for a null rectangle, so a button without a size is treated as
    // 1 by 1 at its corner.
    const QRect r(c->x(), c->y(), qMax(1, c->width()), qMax(1, c->height()));
    for (DragObject *s : siblings) {
        auto *g = qobject_cast<GroupBox *>(s);
        if (!g)
            continue;
        const QRect gr(g->x(), g->y(), g->width(), g->height());
        // Touching the edge still counts as inside: in a box at x 0 with width 100, a button at x
        // 80 fits with width 20 but not with 21.
        if (!gr.contains(r))
            continue;
        // A box replaces the best one only when it lies within it, so the inner of two nested
        // boxes wins in either order. Of boxes that overlap without nesting, the first found
        // stays; of equal ones, the last.
        if (!best || QRect(best->x(), best->y(), best->width(), best->height()).contains(gr))
            best = g;
    }
    return best;
}
} // namespace

// Computed anew on each call, so moving or resizing a button or a box changes the group without
// further bookkeeping. Without a container the list is empty.
QList<RadioButton *> RadioButton::group() const
{
    QList<RadioButton *> out;
    Container *c = containerOf(parentObject());
    if (!c)
        return out;
    const QList<DragObject *> siblings = c->controls();
    GroupBox *mine = enclosingGroup(siblings, this);
    for (DragObject *s : siblings) {
        auto *r = qobject_cast<RadioButton *>(s);
        // Two null results compare equal, which makes the buttons outside every box a group of
        // their own.
        if (r && r != this && enclosingGroup(siblings, r) == mine)
            out << r;
    }
    return out;
}

GroupBox::GroupBox(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *g = new QGroupBox;
    // The frame covers the area of the controls it surrounds; mouse input passes through it to
    // what lies beneath.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    setWidget(g);
    // A group box lies below the controls it frames.
    g->lower();
}

QGroupBox *GroupBox::groupBox() const { return static_cast<QGroupBox *>(widget()); }

void GroupBox::setText(const QString &text)
{
    m_text = text;
    if (groupBox())
        groupBox()->setTitle(text);
}

} // namespace rt
