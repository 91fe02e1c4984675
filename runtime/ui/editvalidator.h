#pragma once
// The check of what is typed or pasted into a line of text: the line keeps
// only a text that fits (within a byte limit, within its width) and never
// takes a line break or a tab; a keystroke or a paste that would not fit
// leaves the text as it was, with a beep, and never cuts another part of the
// text to make room; a display-only line takes nothing the user types. A
// text the program put there that is already too long
// (stored by another client) can be shortened, never lengthened.

#include <QPointer>
#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

namespace rt {

class EditValidator : public QValidator {
public:
    using Fits = std::function<bool(const QString &)>;
    using ProgramSets = std::function<bool()>;
    // Gives `edit` a validator (owned by the edit) that keeps what `fits`
    // takes, and the beep on what the user tried that it refused. While
    // `programSets` answers true the text is the program's own and is kept
    // as it is.
    static EditValidator *install(QLineEdit *edit, Fits fits, ProgramSets programSets = {});
    State validate(QString &input, int &) const override;
    // A display-only (read-only) line takes no input-method commit, as it
    // takes no key: installed on every line the user types into.
    static void refuseCommitsWhileReadOnly(QLineEdit *edit);

    // A line of text holds no line break and no tab: pasted into a one-line
    // field they would be stored there and split every line-based export.
    static bool isOneLine(const QString &text);

private:
    EditValidator(Fits fits, ProgramSets programSets, QObject *parent);
    Fits m_fits;
    ProgramSets m_programSets;
    QString m_before;   // the text before the change being judged
};

} // namespace rt
