#include "runtime/ui/editvalidator.h"

#include "runtime/sys/files.h"

#include <QLineEdit>

namespace rt {

EditValidator::EditValidator(Fits fits, QObject *parent) : QValidator(parent), m_fits(std::move(fits)) {}

EditValidator *EditValidator::install(QLineEdit *edit, Fits fits)
{
    auto *v = new EditValidator(std::move(fits), edit);
    edit->setValidator(v);
    // Only input of the user is refused (a text set by the program is kept
    // as it is), and the refusal is told as a length-limited field tells it.
    QObject::connect(edit, &QLineEdit::inputRejected, v, [] { rt::beep(1); });
    return v;
}

QValidator::State EditValidator::validate(QString &input, int &) const
{
    return !m_fits || m_fits(input) ? Acceptable : Invalid;
}

} // namespace rt
