// The drop-down list box, the scroll bars and the progress bar.
#include "runtime/ui/controls.h"

#include "runtime/core/strings.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/editvalidator.h"
#include "runtime/ui/units.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace rt {

namespace {
using detail::ScriptScope;
} // namespace

// ---- DropDownListBox -------------------------------------------------------

class ComboWidget : public QComboBox {
public:
    // The box belongs to the widget tree and can outlive its script object, so m_owner is a
    // guarded pointer that turns null when the object goes.
    explicit ComboWidget(DropDownListBox *owner) : m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // With the list closed, Enter and Escape are ignored so that they travel on to the window.
        // With the list open they go to QComboBox, which uses them to choose or close.
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if ((enter || e->key() == Qt::Key_Escape) && !view()->isVisible()) {
            // Enter finishes the edit, then the window's default button.
            if (enter && m_owner)
                m_owner->finishEditing();
            e->ignore();
            return;
        }
        QComboBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        // Opening the list also takes the focus from the box. The edit is finished only when the
        // list is not showing, otherwise dropping it down would count as leaving the control.
        QComboBox::focusOutEvent(e);
        if (m_owner && !view()->isVisible())
            m_owner->finishEditing();
    }

private:
    QPointer<DropDownListBox> m_owner;
};

DropDownListBox::DropDownListBox(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *c = new ComboWidget(this);
    c->setInsertPolicy(QComboBox::NoInsert);
    // The box starts with nothing selected, which selectedIndex() answers as 0.
    c->setCurrentIndex(-1);
    setWidget(c);
    // Qt emits activated for a person's choice, not for setCurrentIndex(), so a selection made by
    // script does not come through here.
    QObject::connect(c, qOverload<int>(&QComboBox::activated), this, [this](int row) { userSelected(row); });
}

QComboBox *DropDownListBox::comboBox() const { return static_cast<QComboBox *>(widget()); }

// The control's height covers the box and its dropped list. The box takes at most its size hint
// and the rest is divided into rows: 200 pixels with a hint of 24 and a font height of 16 give
// (200 - 24) / 18 = 9 visible rows. The qMax calls keep at least one pixel and one row when the
// height is too small.
void DropDownListBox::applyGeometry()
{
    QComboBox *c = comboBox();
    if (!c)
        return;
    const QRect r = unitsToPixels(QRect(x(), y(), width(), height()));
    const int box = qMin(r.height(), c->sizeHint().height());
    c->setGeometry(r.x(), r.y(), r.width(), qMax(1, box));
    const int line = qMax(1, c->fontMetrics().height() + 2);
    c->setMaxVisibleItems(qMax(1, (r.height() - box) / line));
}

void DropDownListBox::setAllowEdit(bool on)
{
    m_allowEdit = on;
    QComboBox *c = comboBox();
    if (!c)
        return;
    const QString t = text();
    ScriptScope s(m_settingByScript);
    // Turning editing on makes a new line edit inside the combo box, so the validator and the
    // connection below have to be attached after this call.
    c->setEditable(on);
    if (on) {
        // An editable combo box brings its own completer, which would extend typed text to a
        // matching item.
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
        // A limit of zero or less admits any length. The lambdas read the fields when called, so a
        // later change of m_limit applies without installing again.
        if (!dynamic_cast<const EditValidator *>(c->lineEdit()->validator()))
            EditValidator::install(
                c->lineEdit(), [this](const QString &t) { return m_limit <= 0 || rt::len(t) <= m_limit; },
                [this] { return m_settingByScript; });
        // Typing marks a change as pending and raises editchanged at once; the change itself is
        // finished later by finishEditing().
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (m_settingByScript)
                return;
            m_pendingModified = true;
            if (hasEvent(QStringLiteral("editchanged")))
                detail::raiseEvent(this, QStringLiteral("editchanged"));
        });
    }
    // Puts the text back under the new mode, and clears the pending change as any setText() does.
    setText(t);
}

// Sorts the present items ignoring case: "b", "A", "a" become "A", "a", "b", equal ones keeping
// their order. Turning sorting off leaves the order as it is. Refilling loses the selection, so
// the text is saved first and set again at the end.
void DropDownListBox::setSorted(bool on)
{
    m_sorted = on;
    if (on && comboBox()) {
        ScriptScope s(m_settingByScript);
        const QString t = text();
        QStringList l = items();
        std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        comboBox()->clear();
        comboBox()->addItems(l);
        setText(t);
    }
}

QString DropDownListBox::text() const
{
    QComboBox *c = comboBox();
    if (!c)
        return QString();
    // An editable box answers what stands in its line edit, whether or not it is an item.
    if (m_allowEdit)
        return c->currentText();
    return c->currentIndex() >= 0 ? c->currentText() : m_freeText;
}

// In a box without editing the text selects the item that equals it exactly, letter case included.
// With items "Red" and "Blue", setText("red") finds none: the index becomes -1, "red" is kept in
// m_freeText and shown as the placeholder, and text() still answers it. No event is raised and a
// pending change is dropped.
void DropDownListBox::setText(const QString &text)
{
    QComboBox *c = comboBox();
    if (!c)
        return;
    ScriptScope s(m_settingByScript);
    if (m_allowEdit) {
        c->setEditText(text);
    } else {
        const int i = c->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        m_freeText = i >= 0 ? QString() : text;
        c->setPlaceholderText(m_freeText);
        c->setCurrentIndex(i);
    }
    m_pendingModified = false;
}

// The zero-based place after all items that sort before or equal to the new one; relies on the
// list being sorted already. For "A", "b", "c" a new "B" gets 2, so addItem() answers 3.
int DropDownListBox::sortedPosition(const QString &item) const
{
    const QStringList l = items();
    int i = 0;
    while (i < l.size() && QString::compare(l[i], item, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

int DropDownListBox::addItem(const QString &item)
{
    QComboBox *c = comboBox();
    if (!c)
        return -1;
    ScriptScope s(m_settingByScript);
    // Inserting into an empty combo box can select the new item and overwrite the typed text. The
    // old text and the lack of a selection are therefore noted here and restored after the insert.
    const QString keep = m_allowEdit ? c->currentText() : QString();
    const int at = m_sorted ? sortedPosition(item) : c->count();
    const int current = c->currentIndex();
    c->insertItem(at, item);
    if (current < 0)
        c->setCurrentIndex(-1);
    if (m_allowEdit)
        c->setEditText(keep);
    return at + 1;
}

// Inserts before the one-based index, clamped to the list. With three items, index 2 answers 2,
// while 9 appends and answers 4. A sorted box ignores the index and places the item by its text.
int DropDownListBox::insertItem(const QString &item, int index)
{
    QComboBox *c = comboBox();
    if (!c)
        return -1;
    if (m_sorted)
        return addItem(item);
    ScriptScope s(m_settingByScript);
    const int at = qBound(0, index - 1, int(c->count()));
    const int current = c->currentIndex();
    c->insertItem(at, item);
    if (current < 0)
        c->setCurrentIndex(-1);
    return at + 1;
}

// Answers the number of items left, or -1 for an index outside 1 to the count.
int DropDownListBox::deleteItem(int index)
{
    QComboBox *c = comboBox();
    if (!c || index < 1 || index > c->count())
        return -1;
    ScriptScope s(m_settingByScript);
    c->removeItem(index - 1);
    return c->count();
}

int DropDownListBox::reset()
{
    QComboBox *c = comboBox();
    if (!c)
        return -1;
    ScriptScope s(m_settingByScript);
    c->clear();
    m_freeText.clear();
    c->setPlaceholderText(QString());
    return 1;
}

int DropDownListBox::totalItems() const { return comboBox() ? int(comboBox()->count()) : 0; }

QString DropDownListBox::itemText(int index) const
{
    QComboBox *c = comboBox();
    if (!c || index < 1 || index > c->count())
        return QString();
    return c->itemText(index - 1);
}

QStringList DropDownListBox::items() const
{
    QStringList l;
    if (QComboBox *c = comboBox())
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
    return l;
}

// An index outside the list clears the selection and the shown text and answers 0. Neither path
// raises an event.
int DropDownListBox::selectItem(int index)
{
    QComboBox *c = comboBox();
    if (!c)
        return -1;
    ScriptScope s(m_settingByScript);
    if (index < 1 || index > c->count()) {
        c->setCurrentIndex(-1);
        if (m_allowEdit)
            c->setEditText(QString());
        m_freeText.clear();
        c->setPlaceholderText(QString());
        return 0;
    }
    m_freeText.clear();
    c->setPlaceholderText(QString());
    c->setCurrentIndex(index - 1);
    // Remembered so that a person choosing this same row later does not raise selectionchanged.
    m_lastIndex = index;
    return index;
}

// Finds the first item beginning with the text, in any letter case, after the one-based position
// start. With "apple" and "Apricot", "ap" from 0 gives 1, from 1 gives 2 and from 2 gives -1; the
// search does not wrap round.
int DropDownListBox::findItem(const QString &text, int start) const
{
    const QStringList l = items();
    for (int i = qMax(0, start); i < l.size(); ++i)
        if (l[i].startsWith(text, Qt::CaseInsensitive))
            return i + 1;
    return -1;
}

int DropDownListBox::selectItem(const QString &text, int start)
{
    const int i = findItem(text, start);
    // Without a match the present selection stays and the answer is 0.
    return i > 0 ? selectItem(i) : 0;
}

int DropDownListBox::selectedIndex() const
{
    QComboBox *c = comboBox();
    if (!c)
        return 0;
    // In an editable box the index can still point to an item whose text has since been typed
    // over; that counts as no selection.
    if (m_allowEdit && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex()))
        return 0;
    return c->currentIndex() + 1;
}

// Acts as a person's choice from the list: a disabled box or an index outside the list does
// nothing.
void DropDownListBox::choose(int index)
{
    QComboBox *c = comboBox();
    if (!c || index < 1 || index > c->count() || !isEnabled())
        return;
    {
        // The flag must be released before userSelected() below, which returns at once while it is
        // set.
        ScriptScope s(m_settingByScript);
        m_freeText.clear();
        c->setPlaceholderText(QString());
        c->setCurrentIndex(index - 1);
    }
    userSelected(index - 1);
}

void DropDownListBox::userSelected(int row)
{
    if (m_settingByScript)
        return;
    // A script of selectionchanged may destroy this control, so it is checked before any field is
    // touched again.
    QPointer<DropDownListBox> self(this);
    const int index = row + 1;
    m_freeText.clear();
    if (comboBox())
        comboBox()->setPlaceholderText(QString());
    // Choosing the row that is already current raises no selectionchanged but still finishes the
    // edit below. The index is stored before the event, so its script may select another row and
    // have that one remembered.
    if (index != m_lastIndex) {
        m_lastIndex = index;
        Args a{index};
        detail::raiseEvent(this, QStringLiteral("selectionchanged"), a);
    }
    if (!self)
        return;
    // A choice from the list is a finished change.
    m_pendingModified = true;
    finishEditing();
}

// Reached by Enter, by loss of focus and by a choice from the list; m_pendingModified tells
// whether there is a change to finish.
void DropDownListBox::finishEditing()
{
    detail::finishPendingEdit(this, m_pendingModified);
}

// ---- scroll bars -----------------------------------------------------------

ScrollBarBase::ScrollBarBase(Object *parent, const QString &name, Qt::Orientation o) : DragObject(parent, name)
{
    auto *s = new QScrollBar(o);
    s->setRange(m_min, m_max);
    s->setValue(m_pos);
    s->setPageStep(10);
    // Clicking the bar leaves the focus where it is, so it does not end an edit in another
    // control.
    s->setFocusPolicy(Qt::NoFocus);
    setWidget(s);
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value, which is the moment to cancel or accept the move.
    QObject::connect(s, &QScrollBar::actionTriggered, this, [this, s](int action) {
        if (m_syncing)
            return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepAdd:
        case QAbstractSlider::SliderPageStepSub: {
            // Position stays: the scripts of the events move it.
            s->setSliderPosition(m_pos);
            const bool forward = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
            const bool page = action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
            const QString ev = page ? pageEvent(forward) : lineEvent(forward);
            detail::raiseEvent(this, ev);
            break;
        }
        case QAbstractSlider::SliderMove:
            // Dragging does move the bar, unlike the steps above, and raises moved.
            userMove(s->sliderPosition());
            break;
        default:
            break;
        }
    });
}

QScrollBar *ScrollBarBase::scrollBar() const { return static_cast<QScrollBar *>(widget()); }

void ScrollBarBase::setMinPosition(int v)
{
    m_min = v;
    if (scrollBar()) {
        m_syncing = true;
        // Minimum and maximum are set one at a time and may cross for a while. A minimum of 200
        // with a maximum of 100 gives the bar 200 to 200; setting the maximum to 500 then gives
        // 200 to 500.
        scrollBar()->setRange(m_min, qMax(m_min, m_max));
        m_syncing = false;
    }
}

void ScrollBarBase::setMaxPosition(int v)
{
    m_max = v;
    if (scrollBar()) {
        m_syncing = true;
        scrollBar()->setRange(qMin(m_min, m_max), m_max);
        m_syncing = false;
    }
}

void ScrollBarBase::setPosition(int v)
{
    // The bounds are put in order first, since qBound needs the lower one on the left and the
    // stored pair may be crossed.
    m_pos = qBound(qMin(m_min, m_max), v, qMax(m_min, m_max));
    if (scrollBar()) {
        m_syncing = true;
        scrollBar()->setValue(m_pos);
        m_syncing = false;
    }
}

// Steps the bar as a person would: the sign of lines gives the direction and its size the number
// of events, so -3 raises the backward event three times. The position is left to the scripts, and
// the loop stops if one of them destroys the bar.
void ScrollBarBase::userStep(int lines, bool page)
{
    if (!isEnabled() || lines == 0)
        return;
    const bool forward = lines > 0;
    const QString ev = page ? pageEvent(forward) : lineEvent(forward);
    QPointer<ScrollBarBase> self(this);
    for (int i = 0; i < std::abs(lines) && self; ++i)
        detail::raiseEvent(this, ev);
}

void ScrollBarBase::userMove(int position)
{
    if (!isEnabled())
        return;
    // Stores the clamped position first, so the script of moved receives and reads the same value.
    setPosition(position);
    Args a{m_pos};
    detail::raiseEvent(this, QStringLiteral("moved"), a);
}

VScrollBar::VScrollBar(Object *parent, const QString &name) : ScrollBarBase(parent, name, Qt::Vertical) {}

HScrollBar::HScrollBar(Object *parent, const QString &name) : ScrollBarBase(parent, name, Qt::Horizontal) {}

// ---- ProgressBar -----------------------------------------------------------

ProgressBar::ProgressBar(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *p = new QProgressBar;
    p->setRange(m_min, m_max);
    p->setValue(m_pos);
    p->setTextVisible(false);
    setWidget(p);
}

QProgressBar *ProgressBar::progressBar() const { return static_cast<QProgressBar *>(widget()); }

// Refuses a reversed range with -1 and changes nothing. Otherwise the position is pulled into the
// range: 80 becomes 50 when the range shrinks to 0 to 50.
int ProgressBar::setRange(int min, int max)
{
    if (max < min)
        return -1;
    m_min = min;
    m_max = max;
    m_pos = qBound(m_min, m_pos, m_max);
    if (progressBar()) {
        progressBar()->setRange(min, max);
        // Set after the range, because QProgressBar resets itself when its value falls outside a
        // new range.
        progressBar()->setValue(m_pos);
    }
    return 1;
}

void ProgressBar::setPosition(int v)
{
    m_pos = qBound(m_min, v, m_max);
    if (progressBar())
        progressBar()->setValue(m_pos);
}

} // namespace rt
