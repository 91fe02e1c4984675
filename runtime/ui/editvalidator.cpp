#include "runtime/ui/editvalidator.h"

#include "runtime/core/strings.h"
#include "runtime/sys/files.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace rt {

namespace {

qsizetype breaksIn(const QString &text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x2028) || c == QChar(0x2029))
            ++n;
    return n;
}

} // namespace

EditValidator::EditValidator(Fits fits, ProgramSets programSets, QObject *parent)
    : QValidator(parent), m_fits(std::move(fits)), m_programSets(std::move(programSets))
{
}

EditValidator *EditValidator::install(QLineEdit *edit, Fits fits, ProgramSets programSets)
{
    auto *v = new EditValidator(std::move(fits), std::move(programSets), edit);
    v->m_before = edit->text();
    edit->setValidator(v);
    refuseCommitsWhileReadOnly(edit);
    // Only input of the user is refused (a text set by the program is kept
    // as it is), and the refusal is told as a length-limited field tells it.
    QObject::connect(edit, &QLineEdit::inputRejected, v, [] { rt::beep(1); });
    QObject::connect(edit, &QLineEdit::textChanged, v, [v](const QString &t) { v->m_before = t; });
    return v;
}

namespace {

class ReadOnlyCommits : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod && watched == parent()
            && static_cast<QLineEdit *>(watched)->isReadOnly()
            && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
            return true;
        return false;
    }
};

} // namespace

void EditValidator::refuseCommitsWhileReadOnly(QLineEdit *edit)
{
    if (edit)
        edit->installEventFilter(new ReadOnlyCommits(edit));
}

bool EditValidator::isOneLine(const QString &text) { return breaksIn(text) == 0; }

QValidator::State EditValidator::validate(QString &input, int &) const
{
    if ((m_programSets && m_programSets()) || input == m_before)
        return Acceptable;
    // A change that brings a line break or a tab in is refused; one that
    // takes some out of a text the program put there is taken.
    if (breaksIn(input) > breaksIn(m_before))
        return Invalid;
    if (!m_fits || m_fits(input))
        return Acceptable;
    // Already too long before the change: a change that does not lengthen
    // the text (Backspace, Delete, a shorter text over a selection) is taken.
    if (!m_fits(m_before) && rt::len(input) <= rt::len(m_before) && input.size() <= m_before.size())
        return Acceptable;
    return Invalid;
}

} // namespace rt
