// The multi-line edit and the edit mask.
#include "runtime/ui/controls.h"

#include "runtime/core/convert.h"
#include "runtime/sys/files.h"
#include "runtime/ui/composition.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/editvalidator.h"
#include "runtime/ui/window.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QValidator>
#include <cmath>

namespace rt {

namespace {
using detail::ScriptScope;
} // namespace

// ---- MultiLineEdit ---------------------------------------------------------

class MleWidget : public QPlainTextEdit {
public:
    explicit MleWidget(MultiLineEdit *owner) : m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && m_owner) {
            Window *w = m_owner->parentWindow();
            const bool hasDefault = w && w->defaultButton();
            if (hasDefault && !(e->modifiers() & Qt::ControlModifier)) {
                // Enter presses the window's default button.
                m_owner->finishEditing();
                e->ignore();
                return;
            }
            if (e->modifiers() & Qt::ControlModifier) {
                if (!isReadOnly())
                    textCursor().insertText(QStringLiteral("\n"));
                return;
            }
        }
        if (e->key() == Qt::Key_Escape) {
            e->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        if (m_owner)
            m_owner->finishEditing();
    }

private:
    QPointer<MultiLineEdit> m_owner;
};

MultiLineEdit::MultiLineEdit(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *e = new MleWidget(this);
    e->setTabChangesFocus(true);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWidget(e);
    QObject::connect(e, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingByScript)
            return;
        m_pendingModified = true;
        QPointer<MultiLineEdit> self(this);
        if (hasEvent(QStringLiteral("editchanged")))
            detail::raiseEvent(this, QStringLiteral("editchanged"));
        if (self)
            raise(Notify::Change, {});
    });
}

QPlainTextEdit *MultiLineEdit::textEdit() const { return static_cast<QPlainTextEdit *>(widget()); }

QString MultiLineEdit::text() const
{
    if (!textEdit())
        return QString();
    QString t = textEdit()->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

void MultiLineEdit::setText(const QString &text)
{
    if (!textEdit())
        return;
    // A text the program sets ends a composition open in the box.
    dropComposition(textEdit());
    ScriptScope s(m_settingByScript);
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    textEdit()->setPlainText(t);
    m_pendingModified = false;
}

void MultiLineEdit::finishEditing()
{
    detail::finishPendingEdit(this, m_pendingModified);
}

void MultiLineEdit::setDisplayOnly(bool on)
{
    m_displayOnly = on;
    if (textEdit())
        textEdit()->setReadOnly(on);
}

void MultiLineEdit::setVScrollBar(bool on)
{
    m_vScroll = on;
    if (textEdit())
        textEdit()->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void MultiLineEdit::setHScrollBar(bool on)
{
    m_hScroll = on;
    if (textEdit())
        textEdit()->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void MultiLineEdit::setAutoHScroll(bool on)
{
    m_autoHScroll = on;
    if (textEdit())
        textEdit()->setLineWrapMode(on ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

void MultiLineEdit::setBorder(bool on)
{
    m_border = on;
    if (textEdit())
        textEdit()->setFrameStyle(on ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

int MultiLineEdit::selectText(int start, int length)
{
    if (!textEdit())
        return -1;
    QTextCursor c = textEdit()->textCursor();
    const int from = qMax(0, start - 1);
    c.setPosition(from);
    c.setPosition(from + qMax(0, length), QTextCursor::KeepAnchor);
    textEdit()->setTextCursor(c);
    return int(c.selectedText().size());
}

QString MultiLineEdit::selectedText() const
{
    if (!textEdit())
        return QString();
    return textEdit()->textCursor().selectedText().replace(QChar(0x2029), QStringLiteral("\r\n"));
}

// ---- EditMask --------------------------------------------------------------

// The widget: a line edit with optional spin arrows. The arrows step the
// value through the EditMask; typing is checked against the mask.
class MaskSpinBox : public QAbstractSpinBox {
public:
    explicit MaskSpinBox(EditMask *owner) : m_owner(owner)
    {
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        setKeyboardTracking(true);
    }
    QLineEdit *edit() const { return lineEdit(); }
    void stepBy(int steps) override
    {
        if (m_owner)
            m_owner->stepBy(steps);
    }
    QValidator::State validate(QString &input, int &) const override
    {
        if (!m_owner || m_owner->m_settingByScript)
            return QValidator::Acceptable;
        return EditValidator::isOneLine(input) && m_owner->acceptsUserText(input) ? QValidator::Acceptable : QValidator::Invalid;
    }
    void fixup(QString &) const override {}
    void refresh()
    {
        update();
        updateGeometry();
    }

protected:
    StepEnabled stepEnabled() const override
    {
        if (!m_owner || !m_owner->spin() || !m_owner->isEnabled())
            return StepNone;
        if (!m_owner->m_hasRange)
            return StepUpEnabled | StepDownEnabled;
        StepEnabled s = StepNone;
        const double v = m_owner->value();
        if (v < m_owner->m_max)
            s |= StepUpEnabled;
        if (v > m_owner->m_min)
            s |= StepDownEnabled;
        return s;
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QAbstractSpinBox::focusOutEvent(e);
        if (m_owner)
            m_owner->finishEditing();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && m_owner) {
            // modified first, then the window's default button.
            m_owner->finishEditing();
            e->ignore();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            e->ignore();
            return;
        }
        QAbstractSpinBox::keyPressEvent(e);
    }

private:
    QPointer<EditMask> m_owner;
};

EditMask::EditMask(Object *parent, const QString &name) : DragObject(parent, name)
{
    auto *w = new MaskSpinBox(this);
    setWidget(w);
    // Display only, it takes no input-method commit, as it takes no key.
    EditValidator::refuseCommitsWhileReadOnly(w->edit());
    QObject::connect(w->edit(), &QLineEdit::textEdited, this, [this] {
        if (!m_settingByScript)
            userChanged();
    });
    // A keystroke or a paste the mask refuses is told, as in every edit.
    QObject::connect(w->edit(), &QLineEdit::inputRejected, this, [this] {
        if (!m_settingByScript)
            rt::beep(1);
    });
}

QLineEdit *EditMask::lineEdit() const
{
    auto *w = static_cast<MaskSpinBox *>(widget());
    return w ? w->edit() : nullptr;
}

void EditMask::setMask(const QString &mask)
{
    m_mask = mask;
    static const QRegularExpression numeric(QStringLiteral("^[#0,.\\-]*$"));
    m_numeric = numeric.match(mask).hasMatch();
    m_digits = 0;
    m_decimals = 0;
    m_grouping = mask.contains(QLatin1Char(','));
    if (m_numeric) {
        const int dot = int(mask.indexOf(QLatin1Char('.')));
        const QString whole = dot < 0 ? mask : mask.left(dot);
        const QString frac = dot < 0 ? QString() : mask.mid(dot + 1);
        for (QChar c : whole)
            if (c == QLatin1Char('#') || c == QLatin1Char('0'))
                ++m_digits;
        for (QChar c : frac)
            if (c == QLatin1Char('#') || c == QLatin1Char('0'))
                ++m_decimals;
        if (lineEdit())
            lineEdit()->setInputMask(QString());
    } else if (lineEdit()) {
        // String masks: "#" a digit, "a" a letter or digit, "X" any
        // character; everything else is a literal.
        QString qt;
        for (QChar c : mask) {
            if (c == QLatin1Char('#'))
                qt += QLatin1Char('9');
            else if (c == QLatin1Char('a'))
                qt += QLatin1Char('n');
            else if (c == QLatin1Char('X'))
                qt += QLatin1Char('x');
            else if (QStringLiteral("AaNnXx90Dd#HhBb<>!\\[]{}").contains(c))
                qt += QLatin1Char('\\') + c;
            else
                qt += c;
        }
        ScriptScope s(m_settingByScript);
        lineEdit()->setInputMask(qt + QStringLiteral(";_"));
    }
}

QString EditMask::text() const
{
    if (!lineEdit())
        return QString();
    if (!m_numeric && !lineEdit()->inputMask().isEmpty()) {
        // A string mask without any character typed is empty.
        const QString t = lineEdit()->text();
        bool any = false;
        const QString plain = lineEdit()->displayText();
        for (int i = 0; i < m_mask.size() && i < plain.size(); ++i)
            if ((m_mask[i] == QLatin1Char('#') || m_mask[i] == QLatin1Char('a') || m_mask[i] == QLatin1Char('X'))
                && plain[i] != QLatin1Char('_') && plain[i] != QLatin1Char(' '))
                any = true;
        return any ? t : QString();
    }
    // A number typed with full-width digits is read as the number it is,
    // whoever reads it; the field still shows it as typed.
    return m_numeric ? rt::numberText(lineEdit()->text()) : lineEdit()->text();
}

void EditMask::setText(const QString &text)
{
    if (!lineEdit())
        return;
    // A text the program sets ends a composition open in the box.
    dropComposition(widget());
    ScriptScope s(m_settingByScript);
    lineEdit()->setText(text);
    m_pendingModified = false;
    static_cast<MaskSpinBox *>(widget())->refresh();
}

void EditMask::setSpin(bool on)
{
    m_spin = on;
    if (auto *w = static_cast<MaskSpinBox *>(widget()))
        w->setButtonSymbols(on ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
}

void EditMask::setMinMax(const QString &range)
{
    m_minMax = range;
    m_hasRange = false;
    const int tilde = int(range.indexOf(QLatin1Char('~')));
    if (tilde < 0)
        return;
    bool ok1 = false, ok2 = false;
    const double lo = range.left(tilde).trimmed().toDouble(&ok1);
    const double hi = range.mid(tilde + 1).trimmed().toDouble(&ok2);
    if (ok1 && ok2) {
        m_min = qMin(lo, hi);
        m_max = qMax(lo, hi);
        m_hasRange = true;
    }
}

void EditMask::setDisplayOnly(bool on)
{
    m_displayOnly = on;
    // The arrows keep working: only typing stops.
    if (lineEdit())
        lineEdit()->setReadOnly(on);
}

void EditMask::setBorder(bool on)
{
    m_border = on;
    if (auto *w = static_cast<MaskSpinBox *>(widget()))
        w->setFrame(on);
}

int EditMask::selectText(int start, int length)
{
    if (!lineEdit())
        return -1;
    lineEdit()->setSelection(qMax(0, start - 1), length);
    return int(lineEdit()->selectedText().size());
}

double EditMask::value() const
{
    QString t = text();
    t.remove(QLatin1Char(','));
    return rt::toDouble(t.trimmed());
}

QString EditMask::formatNumber(double v) const
{
    QString digits = QString::number(std::fabs(v), 'f', m_decimals);
    if (m_grouping) {
        const int dot = int(digits.indexOf(QLatin1Char('.')));
        QString whole = dot < 0 ? digits : digits.left(dot);
        const QString frac = dot < 0 ? QString() : digits.mid(dot);
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
        digits = whole + frac;
    }
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

bool EditMask::acceptsUserText(const QString &) const
{
    // A number box takes what is typed as it comes, key by key or as one
    // input-method commit alike: refusing a key would leave a remainder
    // (85.5 as 855, 1000 as 100, -3 as 3) that reads as another number.
    // The whole text is judged when it is read (holdsNumber), and the
    // window says what it refuses.
    return true;
}

bool EditMask::holdsNumber(double *value) const
{
    if (!m_numeric)
        return false;
    QString t = text();
    if (m_grouping)
        t.remove(QLatin1Char(','));
    // All of it one number, with no more decimals than the mask shows (a
    // fraction typed into a box of whole numbers is no number of it).
    return rt::isTypedNumber(t, m_decimals, value);
}

void EditMask::stepBy(int steps)
{
    if (!m_spin || steps == 0 || !isEnabled())
        return;
    const double cur = value();
    double v = cur + steps * m_increment;
    if (m_hasRange) {
        // A step ends inside the range; a step away from the range from a
        // value already beyond it does nothing.
        if ((steps > 0 && cur >= m_max) || (steps < 0 && cur <= m_min))
            return;
        v = qBound(m_min, v, m_max);
    }
    const QString next = formatNumber(v);
    if (next == text())
        return;
    {
        ScriptScope s(m_settingByScript);
        lineEdit()->setText(next);
    }
    static_cast<MaskSpinBox *>(widget())->refresh();
    userChanged();
}

void EditMask::userChanged()
{
    m_pendingModified = true;
    raise(Notify::Change, {});
}

void EditMask::finishEditing()
{
    detail::finishPendingEdit(this, m_pendingModified);
}

} // namespace rt
