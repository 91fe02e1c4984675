#pragma once
// The standard controls. Each is a thin wrapper over one Qt widget, with the
// properties, functions and events that the system uses. Events are raised
// by name; a control without a script for an event ignores it.
//
// Events raised by user actions (scripts triggering an event by name run the
// scripts only: a triggered clicked does not toggle a check box):
//   every control   clicked, doubleclicked, rbuttondown, getfocus, losefocus,
//                   mousemove/mousedown/mouseup (flags, x, y) and bound events
//   edits           modified (Enter, or leaving after a change; not raised by
//                   assigning Text), editchanged and Notify::Change bindings
//                   on every change the user makes
//   drop-down list  selectionchanged(index), modified
//   scroll bars     lineup, linedown, pageup, pagedown, moved(position) /
//                   lineleft, lineright, pageleft, pageright, moved(position)

#include "runtime/ui/dragobject.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QComboBox;
class QScrollBar;
class QProgressBar;

namespace rt {

enum class Alignment { Left, Center, Right, Justify };

// ---------------------------------------------------------------------------
class StaticText : public DragObject {
    Q_OBJECT
public:
    explicit StaticText(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::StaticText; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment a);
    bool border() const { return m_border; }
    void setBorder(bool on);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle s);
    bool focusRectangle() const { return m_focusRect; }
    void setFocusRectangle(bool on) { m_focusRect = on; }

    QLabel *label() const;
    bool clicksOnRelease() const override { return true; }
    // The control a mnemonic of the text focuses (the next one in the tab
    // order, chosen when the window opens).
    void setBuddy(DragObject *buddy);

private:
    void applyFrame();
    void applyText();
    QString m_text;
    Alignment m_alignment = Alignment::Left;
    bool m_border = false;
    BorderStyle m_borderStyle = StyleBox;
    bool m_focusRect = false;
    QPointer<DragObject> m_buddy;
};

// ---------------------------------------------------------------------------
class SingleLineEdit : public DragObject {
    Q_OBJECT
public:
    explicit SingleLineEdit(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::SingleLineEdit; }

    QString text() const;
    void setText(const QString &text);   // no modified, no editchanged
    // Limit: the most bytes of the ANSI code page the user may type (0: none).
    int limit() const { return m_limit; }
    void setLimit(int bytes) { m_limit = bytes; }
    bool password() const { return m_password; }
    void setPassword(bool on);
    bool displayOnly() const { return m_displayOnly; }
    void setDisplayOnly(bool on);
    // AutoHScroll false: typing stops at the visible width.
    bool autoHScroll() const { return m_autoHScroll; }
    void setAutoHScroll(bool on) { m_autoHScroll = on; }
    bool border() const { return m_border; }
    void setBorder(bool on);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle s);
    // SelectText(start, length), 1-based characters; answers the length.
    int selectText(int start, int length);
    QString selectedText() const;
    // Modified(): a change of the user not yet reported by modified.
    bool isModified() const { return m_pendingModified; }

    QLineEdit *lineEdit() const;

private:
    bool acceptsUserText(const QString &text) const;
    void userEdited(const QString &text);
    void finishEditing();
    friend class EditFilter;
    int m_limit = 0;
    bool m_password = false;
    bool m_displayOnly = false;
    bool m_autoHScroll = true;
    bool m_border = true;
    BorderStyle m_borderStyle = StyleLowered;
    bool m_pendingModified = false;
    QString m_accepted;   // the text before the user's last keystroke
};

// ---------------------------------------------------------------------------
class MultiLineEdit : public DragObject {
    Q_OBJECT
public:
    explicit MultiLineEdit(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::MultiLineEdit; }

    // Lines are separated by "\r\n" in Text, as the system keeps them; both
    // "\r\n" and "\n" are accepted.
    QString text() const;
    void setText(const QString &text);
    bool displayOnly() const { return m_displayOnly; }
    void setDisplayOnly(bool on);
    bool vScrollBar() const { return m_vScroll; }
    void setVScrollBar(bool on);
    bool hScrollBar() const { return m_hScroll; }
    void setHScrollBar(bool on);
    bool autoVScroll() const { return m_autoVScroll; }
    void setAutoVScroll(bool on) { m_autoVScroll = on; }
    // AutoHScroll false: lines wrap at the width.
    bool autoHScroll() const { return m_autoHScroll; }
    void setAutoHScroll(bool on);
    bool border() const { return m_border; }
    void setBorder(bool on);
    int selectText(int start, int length);
    QString selectedText() const;

    QPlainTextEdit *textEdit() const;

private:
    friend class MleWidget;
    void finishEditing();
    bool m_displayOnly = false;
    bool m_vScroll = false;
    bool m_hScroll = false;
    bool m_autoVScroll = false;
    bool m_autoHScroll = false;
    bool m_border = true;
    bool m_pendingModified = false;
};

// ---------------------------------------------------------------------------
// EditMask: numeric masks ("###", "#####", "#########", "###,###."), string
// masks with literals ("####/##/##"), spin buttons with an increment and a
// range ("0~100").
class EditMask : public DragObject {
    Q_OBJECT
public:
    explicit EditMask(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::EditMask; }

    QString mask() const { return m_mask; }
    void setMask(const QString &mask);
    QString text() const;
    void setText(const QString &text);   // no modified, no change event
    bool spin() const { return m_spin; }
    void setSpin(bool on);
    double increment() const { return m_increment; }
    void setIncrement(double step) { m_increment = step; }
    // MinMax "min~max" (empty: no range).
    QString minMax() const { return m_minMax; }
    void setMinMax(const QString &range);
    bool displayOnly() const { return m_displayOnly; }
    void setDisplayOnly(bool on);
    // AutoSkip, kept as the box's property. A number box does not move the
    // focus on by itself once its digits are full: how many digits a number
    // has is the person's to type, and a digit typed past the box's would
    // land in the next control, the number cut in two (1000 read as 100).
    // Typed whole, it is taken whole or refused whole (holdsNumber).
    bool autoSkip() const { return m_autoSkip; }
    void setAutoSkip(bool on) { m_autoSkip = on; }
    bool border() const { return m_border; }
    void setBorder(bool on);
    int selectText(int start, int length);

    // Numeric masks: the value of the text (0 for an empty text).
    double value() const;
    // Numeric masks: whether the whole text is one number of the box (full-
    // width digits and signs read as the same; no more decimals than the
    // mask has, none in a box of whole numbers; any count of digits, for
    // the window's own range check to judge), and its value.
    bool holdsNumber(double *value = nullptr) const;
    // One step of the spin buttons as the user makes it (+1 up, -1 down):
    // within the range, raising the change event and marking modified.
    void stepBy(int steps);
    bool isNumericMask() const { return m_numeric; }

    QLineEdit *lineEdit() const;

private:
    friend class MaskSpinBox;
    void userChanged();
    void finishEditing();
    QString formatNumber(double v) const;
    bool acceptsUserText(const QString &text) const;
    QString m_mask;
    bool m_numeric = true;
    int m_digits = 0;     // integer digits of a numeric mask
    int m_decimals = 0;   // decimals of a numeric mask
    bool m_grouping = false;
    bool m_spin = false;
    double m_increment = 1;
    QString m_minMax;
    bool m_hasRange = false;
    double m_min = 0, m_max = 0;
    bool m_displayOnly = false;
    bool m_autoSkip = false;
    bool m_border = true;
    bool m_pendingModified = false;
    QString m_accepted;
};

// ---------------------------------------------------------------------------
class CommandButton : public DragObject {
    Q_OBJECT
public:
    explicit CommandButton(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::CommandButton; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Default: Enter in the window presses it; Cancel: Esc presses it.
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    bool isCancel() const { return m_cancel; }
    void setCancel(bool on) { m_cancel = on; }
    // The press of a person: raises clicked when the button is visible and
    // enabled (in a visible window), as Enter, Esc and access keys do.
    bool press();

    QPushButton *button() const;

protected:
    CommandButton(Object *parent, const QString &name, bool picture);
    virtual void applyText();
    QString m_text;

private:
    bool m_default = false;
    bool m_cancel = false;
};

class PictureButton : public CommandButton {
    Q_OBJECT
public:
    explicit PictureButton(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::PictureButton; }

    QString pictureName() const { return m_picture; }
    void setPictureName(const QString &name);
    QString disabledName() const { return m_disabled; }
    void setDisabledName(const QString &name);
    bool originalSize() const { return m_originalSize; }
    void setOriginalSize(bool on);
    void setEnabled(bool on) override;

private:
    void applyPicture();
    QString m_picture;
    QString m_disabled;
    bool m_originalSize = false;
};

// ---------------------------------------------------------------------------
class Picture : public DragObject {
    Q_OBJECT
public:
    explicit Picture(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::Picture; }

    QString pictureName() const { return m_picture; }
    // Looked up in the image directory, the program directory, then the
    // pictures built into the program; a missing picture shows nothing.
    int setPictureName(const QString &name);
    // OriginalSize: the control takes the picture's size; otherwise the
    // picture is stretched over the control.
    bool originalSize() const { return m_originalSize; }
    void setOriginalSize(bool on);
    bool border() const { return m_border; }
    void setBorder(bool on);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle s);
    bool focusRectangle() const { return m_focusRect; }
    void setFocusRectangle(bool on) { m_focusRect = on; }

    QLabel *label() const;
    bool clicksOnRelease() const override { return true; }

private:
    void applyPicture();
    QString m_picture;
    bool m_originalSize = false;
    bool m_border = false;
    BorderStyle m_borderStyle = StyleBox;
    bool m_focusRect = false;
};

// ---------------------------------------------------------------------------
class CheckBox : public DragObject {
    Q_OBJECT
public:
    explicit CheckBox(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::CheckBox; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isChecked() const;
    void setChecked(bool on);   // no event

    QCheckBox *checkBox() const;

private:
    QString m_text;
};

// Radio buttons are exclusive within their group: the radio buttons of the
// same parent whose whole rectangle lies inside the same group box (the
// innermost one, visible or not), or inside none.
class RadioButton : public DragObject {
    Q_OBJECT
public:
    explicit RadioButton(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::RadioButton; }

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isChecked() const;
    // Checking one unchecks the others of its group; no event.
    void setChecked(bool on);
    // The other radio buttons of this one's group.
    QList<RadioButton *> group() const;

    QRadioButton *radioButton() const;

private:
    QString m_text;
};

class GroupBox : public DragObject {
    Q_OBJECT
public:
    explicit GroupBox(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::GroupBox; }

    QString text() const { return m_text; }
    void setText(const QString &text);

    QGroupBox *groupBox() const;

private:
    QString m_text;
};

// ---------------------------------------------------------------------------
class DropDownListBox : public DragObject {
    Q_OBJECT
public:
    explicit DropDownListBox(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::DropDownListBox; }

    bool allowEdit() const { return m_allowEdit; }
    void setAllowEdit(bool on);
    // Limit: the most bytes of the ANSI code page the user may type into an
    // editable list (0: none).
    int limit() const { return m_limit; }
    void setLimit(int bytes) { m_limit = bytes; }
    // Sorted: items are kept in alphabetical order (case-insensitive).
    bool sorted() const { return m_sorted; }
    void setSorted(bool on);
    bool vScrollBar() const { return m_vScroll; }
    void setVScrollBar(bool on) { m_vScroll = on; }

    // Text: the selected item, the edited text, or a text that is no item.
    QString text() const;
    void setText(const QString &text);   // no event
    // AddItem: answers the 1-based position of the new item.
    int addItem(const QString &item);
    int insertItem(const QString &item, int index);
    int deleteItem(int index);
    int reset();
    int totalItems() const;
    // Text(index): the item at a 1-based position ("" outside).
    QString itemText(int index) const;
    QStringList items() const;
    // SelectItem(index): selects without raising an event; 0 clears the
    // selection. Answers the index, 0 when there is no such item.
    int selectItem(int index);
    // SelectItem(text, start): the first item from start that begins with
    // text (case-insensitive); answers its index or 0.
    int selectItem(const QString &text, int start = 0);
    // FindItem(text, start): the first item after start that begins with text.
    int findItem(const QString &text, int start = 0) const;
    // The 1-based index of the selected item, 0 for none.
    int selectedIndex() const;
    // A choice of the user: selects the item and raises selectionchanged and
    // modified.
    void choose(int index);

    QComboBox *comboBox() const;

protected:
    // Height is the height with the list dropped down: the box shows one
    // line and the list takes the rest.
    void applyGeometry() override;

private:
    friend class ComboWidget;
    void userSelected(int row);
    void finishEditing();
    int sortedPosition(const QString &item) const;
    bool m_allowEdit = false;
    int m_limit = 0;
    bool m_sorted = true;
    bool m_vScroll = false;
    QString m_freeText;   // a Text that is no item of a list without edit
    bool m_pendingModified = false;
    int m_lastIndex = 0;
};

// ---------------------------------------------------------------------------
// Scroll bars: Position does not move by itself on the arrows and the page
// areas; the scripts of lineup/linedown... set it. Dragging the thumb sets
// Position, then raises moved(position).
class ScrollBarBase : public DragObject {
    Q_OBJECT
public:
    int minPosition() const { return m_min; }
    void setMinPosition(int v);
    int maxPosition() const { return m_max; }
    void setMaxPosition(int v);
    int position() const { return m_pos; }
    void setPosition(int v);

    QScrollBar *scrollBar() const;
    // User actions: one arrow or page step (negative: up / left), or a move
    // of the thumb to a position.
    void userStep(int lines, bool page);
    void userMove(int position);

protected:
    ScrollBarBase(Object *parent, const QString &name, Qt::Orientation o);
    virtual QString lineEvent(bool forward) const = 0;
    virtual QString pageEvent(bool forward) const = 0;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    bool m_syncing = false;
};

class VScrollBar : public ScrollBarBase {
    Q_OBJECT
public:
    explicit VScrollBar(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::VScrollBar; }

protected:
    QString lineEvent(bool forward) const override { return forward ? QStringLiteral("linedown") : QStringLiteral("lineup"); }
    QString pageEvent(bool forward) const override { return forward ? QStringLiteral("pagedown") : QStringLiteral("pageup"); }
};

class HScrollBar : public ScrollBarBase {
    Q_OBJECT
public:
    explicit HScrollBar(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::HScrollBar; }

protected:
    QString lineEvent(bool forward) const override { return forward ? QStringLiteral("lineright") : QStringLiteral("lineleft"); }
    QString pageEvent(bool forward) const override { return forward ? QStringLiteral("pageright") : QStringLiteral("pageleft"); }
};

// ---------------------------------------------------------------------------
// Drawing controls. They take no mouse input; their owner clips them.
class Line : public DragObject {
    Q_OBJECT
public:
    explicit Line(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::Line; }

    int beginX() const { return m_x1; }
    int beginY() const { return m_y1; }
    int endX() const { return m_x2; }
    int endY() const { return m_y2; }
    void setBeginX(int v);
    void setBeginY(int v);
    void setEndX(int v);
    void setEndY(int v);
    void setPoints(int x1, int y1, int x2, int y2);
    long lineColor() const { return m_color; }
    void setLineColor(long c);
    // LineThickness in units (pixels = thickness across, at least 1).
    int lineThickness() const { return m_thickness; }
    void setLineThickness(int t);

protected:
    void applyGeometry() override { relayout(); }

private:
    void relayout();
    friend class LineWidget;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    long m_color = 0;
    int m_thickness = 4;
};

class Rectangle : public DragObject {
    Q_OBJECT
public:
    explicit Rectangle(Object *parent, const QString &name = QString());
    Kind kind() const override { return m_round ? Kind::RoundRectangle : Kind::Rectangle; }

    long fillColor() const { return m_fill; }
    void setFillColor(long c);
    long lineColor() const { return m_line; }
    void setLineColor(long c);
    int lineThickness() const { return m_thickness; }
    void setLineThickness(int t);
    int cornerWidth() const { return m_cornerW; }
    int cornerHeight() const { return m_cornerH; }
    void setCorner(int w, int h);

protected:
    Rectangle(Object *parent, const QString &name, bool round);

private:
    friend class RectWidget;
    bool m_round = false;
    long m_fill = 16777215;
    long m_line = 0;
    int m_thickness = 4;
    int m_cornerW = 46;
    int m_cornerH = 40;
};

class RoundRectangle : public Rectangle {
    Q_OBJECT
public:
    explicit RoundRectangle(Object *parent, const QString &name = QString());
};

// ---------------------------------------------------------------------------
class ProgressBar : public DragObject {
    Q_OBJECT
public:
    explicit ProgressBar(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::ProgressBar; }

    int setRange(int min, int max);
    int minPosition() const { return m_min; }
    int maxPosition() const { return m_max; }
    int position() const { return m_pos; }
    void setPosition(int v);

    QProgressBar *progressBar() const;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
};

// Shows "&" as the access key of a text ("&&" is a plain "&").
QString accessKeyText(const QString &text);

namespace detail {

// Sets a flag for as long as the scope lasts: the layer's own assignments
// (setText and the like) do not count as changes of the user.
struct ScriptScope {
    bool &flag;
    bool old;
    explicit ScriptScope(bool &f) : flag(f), old(f) { flag = true; }
    ~ScriptScope() { flag = old; }
};

// Ends an edit: a pending change of the user raises control's modified
// event once and is cleared.
void finishPendingEdit(Object *control, bool &pending);

} // namespace detail

} // namespace rt
