#pragma once
// The check of what is typed or pasted into a line of text: the line keeps
// only a text that fits (within a byte limit, within its width); a keystroke
// or a paste that would not fit leaves the text as it was, with a beep, and
// never cuts another part of the text to make room.

#include <QValidator>

#include <functional>

class QLineEdit;

namespace rt {

class EditValidator : public QValidator {
public:
    using Fits = std::function<bool(const QString &)>;
    // Gives `edit` a validator (owned by the edit) that keeps what `fits`
    // takes, and the beep on what the user tried that it refused.
    static EditValidator *install(QLineEdit *edit, Fits fits);
    State validate(QString &input, int &) const override;

private:
    EditValidator(Fits fits, QObject *parent);
    Fits m_fits;
};

} // namespace rt
